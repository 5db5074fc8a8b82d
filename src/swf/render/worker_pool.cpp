#include "swf/render/worker_pool.h"

namespace swf::render {

WorkerPool::WorkerPool(int helpers) {
    try {
        for (int k = 0; k < helpers; ++k) threads_.emplace_back([this, k] { serve(k + 1); });
    } catch (...) {
        stop();  // the threads already started go before the error does
        throw;
    }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::run(const std::function<void(int)>& job) {
    {
        std::lock_guard<std::mutex> g(lock_);
        job_ = &job;
        busy_ = int(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr own;
    try {
        job(0);
    } catch (...) {
        own = std::current_exception();
    }
    std::unique_lock<std::mutex> g(lock_);
    done_.wait(g, [this] { return busy_ == 0; });
    job_ = nullptr;
    std::exception_ptr failure = own ? own : failure_;
    failure_ = nullptr;
    g.unlock();
    if (failure) std::rethrow_exception(failure);
}

void WorkerPool::serve(int lane) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            job = job_;
        }
        std::exception_ptr failure;
        try {
            (*job)(lane);
        } catch (...) {
            failure = std::current_exception();
        }
        bool last;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (failure && !failure_) failure_ = failure;
            last = --busy_ == 0;
        }
        if (last) done_.notify_one();
    }
}

}  // namespace swf::render
