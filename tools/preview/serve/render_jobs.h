// The editor's renders under way: which one of each tab and lane is the
// newest, so that a newer one cancels it, and all of them, which a stop
// cancels.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace zoz7::preview {

class Render_Jobs {
public:
    using Cancel = std::shared_ptr<std::atomic<bool>>;

    // Registers a render as the newest of its tab and lane (key), cancelling
    // the one before it. Newer by the page's own order (seq) when it gives
    // one, as requests sent in order can arrive in any; by arrival
    // otherwise. A render older by seq than one already seen is refused
    // (Request_Error, 409) before it starts, cancelling nothing.
    Cancel start(std::string const& key, std::optional<std::uint64_t> seq);
    // The render is done. The newest order stays, so that an older request
    // arriving late is refused rather than rendered.
    void end(std::string const& key, Cancel const& job);

    // A render under way, which cancel_all cancels; one added once stopping
    // is true is cancelled as it starts.
    void add(std::atomic<bool>& job, std::atomic<bool> const& stopping);
    void cancel_all();

private:
    struct Job {
        std::optional<std::uint64_t> seq;
        Cancel cancel;  // null once done
    };
    std::mutex mutex_;
    std::map<std::string, Job> newest_;
    std::set<std::atomic<bool>*> running_;
};

}  // namespace zoz7::preview
