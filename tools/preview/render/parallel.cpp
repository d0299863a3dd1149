#include "tools/preview/render/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zoz7::preview {
namespace {

struct Job {
    std::size_t count;
    int threads;
    Priority priority;
    std::function<void(std::size_t)> const* task;
    std::atomic<std::size_t> next{0};
    int sharing = 0;  // threads in it now, the caller's included; under the pool's lock
    std::exception_ptr failure;

    bool open() const { return sharing < threads && next.load() < count; }
};

class Pool {
public:
    static Pool& instance() {
        // Never destroyed: its threads wait for work until the process ends,
        // and a job may still run in a thread that outlives main's statics.
        static Pool* const pool = new Pool();
        return *pool;
    }

    std::size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_;
    }

    void run(Job& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            start_threads();
            job.sharing = 1;  // the caller
            queue(job.priority).push_back(&job);
            if (job.priority == Priority::quick) ++quick_jobs_;
        }
        wake_.notify_all();
        share(job, true);
        std::unique_lock<std::mutex> lock(mutex_);
        auto& q = queue(job.priority);
        q.erase(std::find(q.begin(), q.end(), &job));
        if (job.priority == Priority::quick) --quick_jobs_;
        --job.sharing;
        left_.wait(lock, [&] { return job.sharing == 0; });
    }

private:
    Pool() = default;

    std::deque<Job*>& queue(Priority p) { return p == Priority::quick ? quick_ : full_; }

    // The first job with a task to begin and room for another thread, quick first.
    Job* open_job() {
        for (auto* q : {&quick_, &full_}) {
            for (Job* j : *q) {
                if (j->open()) return j;
            }
        }
        return nullptr;
    }

    bool quick_waiting() {
        if (quick_jobs_.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(quick_.begin(), quick_.end(), [](Job* j) { return j->open(); });
    }

    // Runs job's tasks until none is left. A thread of full work does quick
    // work first whenever there is some: the caller, which must see its own
    // job through, comes back to it; a pool thread leaves for good.
    void share(Job& job, bool caller) {
        for (;;) {
            if (job.priority == Priority::full && quick_waiting()) {
                if (!caller) return;
                help_quick();
            }
            std::size_t const i = job.next++;
            if (i >= job.count) return;
            try {
                (*job.task)(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job.failure) job.failure = std::current_exception();
                job.next = job.count;
            }
        }
    }

    void help_quick() {
        Job* quick = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Job* j : quick_) {
                if (j->open()) {
                    quick = j;
                    ++quick->sharing;
                    break;
                }
            }
        }
        if (quick == nullptr) return;
        share(*quick, false);
        leave(*quick);
    }

    void leave(Job& job) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--job.sharing == 0) left_.notify_all();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            wake_.wait(lock, [&] { return (job = open_job()) != nullptr; });
            ++job->sharing;
            lock.unlock();
            share(*job, false);
            leave(*job);
            lock.lock();
        }
    }

    // One a core, the callers' own thread being one of them; made under the
    // lock, on the first job. A thread that cannot be made ends the making.
    void start_threads() {
        if (started_) return;
        started_ = true;
        unsigned const cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < cores; ++i) {
            try {
                std::thread(&Pool::work, this).detach();
            } catch (...) {
                break;
            }
            ++made_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // a job to share
    std::condition_variable left_;  // a thread left a job
    std::deque<Job*> quick_, full_;
    std::atomic<int> quick_jobs_{0};  // quick_'s size, read without the lock
    bool started_ = false;
    std::size_t made_ = 0;
};

}  // namespace

void parallel_for(std::size_t count, int threads, Priority priority,
                  std::function<void(std::size_t)> const& task) {
    if (count == 0) return;
    Job job;
    job.count = count;
    job.threads = std::max(threads, 1);
    job.priority = priority;
    job.task = &task;
    if (job.threads == 1 || count == 1) {
        // Nothing to share: no pool, no lock.
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    Pool::instance().run(job);
    if (job.failure) std::rethrow_exception(job.failure);
}

std::size_t pool_threads() { return Pool::instance().size(); }

}  // namespace zoz7::preview
