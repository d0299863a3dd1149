#include "tools/preview/files/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "tools/preview/files/file_version.h"
#include "tools/preview/files/paths.h"
#include "tools/preview/files/stop_signals.h"

namespace zoz7::preview {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto quiet = 100ms;          // a burst of changes ends once this passes without one
constexpr auto longest_burst = 1s;     // or this long after its first
constexpr auto poll_interval = 250ms;  // without inotify

// The names a file is reached by: its own, and the one its symbolic links
// lead to, whose changes the link's folder never sees.
std::vector<std::string> names_of(std::string const& path) {
    std::vector<std::string> names{path};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        if (path != real) names.emplace_back(real);
        std::free(real);
    }
    return names;
}

// ---- inotify ------------------------------------------------------------------

class Inotify {
public:
    Inotify() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Inotify() {
        if (fd_ >= 0) ::close(fd_);
    }
    Inotify(Inotify const&) = delete;
    Inotify& operator=(Inotify const&) = delete;

    bool usable() const { return fd_ >= 0; }

    // The folders of files watched for their names, and no others; false
    // once the system has no more watches to give.
    bool watch(std::vector<std::string> const& files) {
        std::map<int, std::set<std::string>> names;
        for (std::string const& file : files) {
            for (std::string const& name : names_of(file)) {
                if (!add(name, names, 0)) return false;
            }
        }
        for (auto const& [wd, old] : names_) {
            if (names.count(wd) == 0) ::inotify_rm_watch(fd_, wd);
        }
        names_ = std::move(names);
        return true;
    }

    // Until a watched name changes, then until the burst of changes ends.
    void wait() {
        while (!changes(-1)) {
        }
        Clock::time_point const first = Clock::now();
        Clock::time_point last = first;
        for (;;) {
            auto const left = std::min(last + quiet, first + longest_burst) - Clock::now();
            if (left <= Clock::duration::zero()) return;
            if (changes(
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()))) {
                last = Clock::now();
            }
        }
    }

private:
    static constexpr std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;

    // A folder that is missing is waited for in its own folder, by name,
    // up to one that is there.
    bool add(std::string const& path, std::map<int, std::set<std::string>>& names, int depth) {
        std::string const folder = folder_of(path);
        int const wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
        if (wd >= 0) {
            names[wd].insert(name_of(path));
            return true;
        }
        if (errno == ENOSPC || errno == ENOMEM) return false;
        if ((errno == ENOENT || errno == ENOTDIR) && depth < 64 && folder != "/" && folder != ".") {
            return add(folder, names, depth + 1);
        }
        return true;  // a folder it may not read holds nothing it could render from
    }

    // Whether the events that come within timeout_ms (-1: however long
    // the first takes) change a watched name.
    bool changes(int timeout_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        bool changed = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t const n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;  // EAGAIN: every event read
            for (char const* at = buffer; at < buffer + n;) {
                auto const* e = reinterpret_cast<inotify_event const*>(at);
                at += sizeof(inotify_event) + e->len;
                // Events lost: anything may have changed.
                if ((e->mask & IN_Q_OVERFLOW) != 0) changed = true;
                auto const found = names_.find(e->wd);
                if (found == names_.end()) continue;  // a folder no longer watched
                // The folder itself gone or moved: its files with it.
                if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                    changed = true;
                } else if (e->len > 0 && found->second.count(e->name) != 0) {
                    changed = true;
                }
            }
        }
        return changed;
    }

    int fd_;
    std::map<int, std::set<std::string>> names_;  // by watch descriptor
};

// ---- Looking every so often ---------------------------------------------------------

// What a change to a file changes: which file a name means, its size,
// times and mode, for the name and for where its links lead.
struct Stamp {
    bool exists = false;
    mode_t mode = 0;
    File_Version version;

    bool operator==(Stamp const& o) const {
        return exists == o.exists && mode == o.mode && version == o.version;
    }
};

Stamp stamp_of(struct stat const& st) { return {true, st.st_mode, File_Version::of(st)}; }

std::pair<Stamp, Stamp> stamps(std::string const& path) {
    std::pair<Stamp, Stamp> s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) s.first = stamp_of(st);
    if (::stat(path.c_str(), &st) == 0) s.second = stamp_of(st);
    return s;
}

class Poller {
public:
    // The files looked at; each keeps the state it had when last looked at,
    // so that a change while the render ran is still seen.
    void watch(std::vector<std::string> const& files) {
        std::map<std::string, std::pair<Stamp, Stamp>> kept;
        for (std::string const& file : files) {
            auto const known = seen_.find(file);
            kept[file] = known != seen_.end() ? known->second : stamps(file);
        }
        seen_ = std::move(kept);
    }

    void wait() {
        while (!changed()) std::this_thread::sleep_for(poll_interval);
        Clock::time_point const first = Clock::now();
        do {
            std::this_thread::sleep_for(quiet);
        } while (changed() && Clock::now() - first < longest_burst);
    }

private:
    // Whether any file differs from when it was last looked at; each is
    // then as it is now.
    bool changed() {
        bool any = false;
        for (auto& [file, before] : seen_) {
            auto const now = stamps(file);
            if (!(now == before)) any = true;
            before = now;
        }
        return any;
    }

    std::map<std::string, std::pair<Stamp, Stamp>> seen_;
};

}  // namespace

int watch(std::string const& scene, Watched_Render const& render) {
    exit_on_stop_signals();
    Inotify inotify;
    Poller poller;
    bool notified = inotify.usable();
    std::vector<std::string> files{scene};
    // Files are watched before they are read, so that a change while a
    // render runs makes another render.
    auto const watch_files = [&](std::vector<std::string> const& read) {
        if (!read.empty()) files = read;
        if (notified) notified = inotify.watch(files);
        if (!notified) poller.watch(files);
    };
    watch_files(files);
    for (;;) {
        std::vector<std::string> read;
        if (!render(read, watch_files)) return 1;
        // Again for a render that failed before it had read everything.
        watch_files(read);
        if (notified) {
            inotify.wait();
        } else {
            poller.wait();
        }
    }
}

}  // namespace zoz7::preview
