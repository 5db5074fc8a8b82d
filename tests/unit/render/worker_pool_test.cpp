// WorkerPool: every lane runs each job once, the caller waits for all of
// them, and a lane's exception reaches the caller without stopping the pool.
#include "swf/render/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace swf::render {
namespace {

TEST(WorkerPool, EveryLaneRunsEachJobOnceAndTheCallerWaitsForAll) {
    for (int helpers : {0, 1, 3}) {
        WorkerPool pool(helpers);
        ASSERT_EQ(pool.lanes(), helpers + 1);
        std::vector<int> runs(size_t(pool.lanes()), 0);  // each lane writes its own slot
        std::atomic<int> finished{0};
        for (int job = 0; job < 500; ++job) {
            pool.run([&](int lane) {
                ++runs[size_t(lane)];
                finished.fetch_add(1);
            });
            ASSERT_EQ(finished.load(), (job + 1) * pool.lanes()) << "run returned before every lane was done";
        }
        for (int lane = 0; lane < pool.lanes(); ++lane) EXPECT_EQ(runs[size_t(lane)], 500) << "lane " << lane;
    }
}

TEST(WorkerPool, ALanesExceptionReachesTheCallerAndThePoolGoesOn) {
    WorkerPool pool(3);
    for (int thrower : {0, 2}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(pool.run([&](int lane) {
            ran.fetch_add(1);
            if (lane == thrower) throw std::runtime_error("lane failed");
        }),
                     std::runtime_error);
        EXPECT_EQ(ran.load(), 4) << "the other lanes still ran";
    }
    std::atomic<int> ran{0};
    pool.run([&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace swf::render
