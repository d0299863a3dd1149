#include "tools/preview/serve/render_jobs.h"

#include "tools/preview/serve/requests.h"

namespace zoz7::preview {

Render_Jobs::Cancel Render_Jobs::start(std::string const& key, std::optional<std::uint64_t> seq) {
    auto job = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = newest_.try_emplace(key, Job{seq, job});
    if (!added) {
        Job& newest = it->second;
        if (seq && newest.seq && *seq < *newest.seq) refuse(409, "superseded by a newer render");
        if (newest.cancel) newest.cancel->store(true);
        newest = {seq, job};
    }
    return job;
}

void Render_Jobs::end(std::string const& key, Cancel const& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(job.get());
    auto const it = newest_.find(key);
    if (key.empty() || it == newest_.end() || it->second.cancel != job) return;
    if (it->second.seq) {
        it->second.cancel = nullptr;
    } else {
        newest_.erase(it);
    }
}

void Render_Jobs::add(std::atomic<bool>& job, std::atomic<bool> const& stopping) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.insert(&job);
    if (stopping) job = true;
}

void Render_Jobs::cancel_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::atomic<bool>* job : running_) job->store(true);
}

}  // namespace zoz7::preview
