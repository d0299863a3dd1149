#include "tools/preview/files/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace zoz7::preview {
namespace {

// The named temporary file a signal should take with it, if any. Written
// only while pending is 0, so that the handler never reads it half changed.
char pending_path[removable_path_size];
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t stop_exits = 0;  // see exit_on_stop_signals

extern "C" void remove_pending_and_die(int signal) {
    if (pending != 0) {
        ::unlink(pending_path);
    }
    if (stop_exits != 0 && (signal == SIGINT || signal == SIGTERM)) {
        // The picture is the old one or the new one whole: nothing is left
        // to finish, and every line printed was flushed with its render.
        ::_exit(0);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catch_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the tool was started to ignore (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(s, remove_pending_and_die);
    }
}

}  // namespace

void exit_on_stop_signals() {
    stop_exits = 1;
    catch_signals();
}

void remove_on_stop(std::string const& path) {
    catch_signals();
    keep_on_stop();
    std::memcpy(pending_path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending = 1;
}

void keep_on_stop() {
    pending = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace zoz7::preview
