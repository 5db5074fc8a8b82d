// Threads that help the calling thread with one job at a time: the renderer
// hands them bands of large or heavy frames. The threads start with the pool
// and wait, taking no CPU, between jobs.
#pragma once

#include <condition_variable>
#include <exception>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace swf::render {

class WorkerPool {
public:
    // Throws what starting a thread throws (std::system_error).
    explicit WorkerPool(int helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The caller's thread and the helpers.
    int lanes() const { return int(threads_.size()) + 1; }

    // Runs job(lane) once on every lane, the caller's thread being lane 0,
    // and returns when every lane has returned; then throws the first
    // exception a lane threw, if any.
    void run(const std::function<void(int lane)>& job);

private:
    void serve(int lane);
    void stop();

    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    uint64_t generation_ = 0;  // counts jobs handed out
    int busy_ = 0;             // helpers still in the current job
    std::exception_ptr failure_;
    bool quit_ = false;
};

}  // namespace swf::render
