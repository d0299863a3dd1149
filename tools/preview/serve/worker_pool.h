// The threads the editor's server answers requests on.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/preview/image/png_io.h"

namespace zoz7::preview {

// httplib's own pool makes its threads in its constructor, where one that
// cannot be made ends the program, and lets a task's exception end it too.
// This one serves on the threads it could make, and a request that throws
// past every handler loses its connection, not the server.
class Worker_Pool : public httplib::TaskQueue {
public:
    // before_shutdown: what must stop giving it work first.
    Worker_Pool(std::size_t size, std::function<void()> before_shutdown)
        : before_shutdown_(std::move(before_shutdown)) {
        try {
            for (std::size_t i = 0; i < size; ++i) threads_.emplace_back([this] { work(); });
        } catch (std::exception const& e) {
            if (threads_.empty()) {
                throw File_Error(std::string("cannot start the server's threads: ") + e.what());
            }
        }
    }
    ~Worker_Pool() override {
        if (!threads_.empty() && threads_.front().joinable()) Worker_Pool::shutdown();
    }

    std::size_t size() const { return threads_.size(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(fn));
        }
        wake_.notify_one();
    }

    void shutdown() override {
        before_shutdown_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                fn();
            } catch (...) {
            }
        }
    }

    std::function<void()> before_shutdown_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace zoz7::preview
