/*
 * A thread sleeps in poll on the client's socket and an eventfd: a hangup on the first sets the
 * caller's flag, while the destructor's write to the second just ends the thread.
 */
#include "tools/preview/serve/hangup_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>

namespace zoz7::preview {

Hangup_Watch::Hangup_Watch(int socket, std::atomic<bool>& cancel) {
    if (socket < 0) return;
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) return;
    try {
        // cancel is captured by reference, so the flag has to outlive this object.
        thread_ = std::thread([socket, &cancel, wake = wake_] {
            // Not POLLIN: a request sent on behind this one is no hangup.
            pollfd fds[2] = {{socket, POLLRDHUP, 0}, {wake, POLLIN, 0}};
            for (;;) {
                int const n = ::poll(fds, 2, -1);
                if (n < 0 && errno == EINTR) continue;
                if (n > 0 && (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    cancel.store(true);
                }
                return;
            }
        });
    } catch (std::exception const&) {
        ::close(wake_);
        wake_ = -1;
    }
}

Hangup_Watch::~Hangup_Watch() {
    if (!thread_.joinable()) return;
    std::uint64_t const one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Joining before the close keeps the thread from polling a closed descriptor, and cancel is
    // not touched after it.
    thread_.join();
    ::close(wake_);
}

}  // namespace zoz7::preview
