#include "tools/preview/serve/hangup_watch.h"

#include <poll.h>

#include <cerrno>

namespace zoz7::preview {

bool hung_up(int socket) {
    if (socket < 0) return false;
    // Not POLLIN: a request sent on behind this one is no hangup.
    pollfd fd{socket, POLLRDHUP, 0};
    int n = 0;
    do {
        n = ::poll(&fd, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace zoz7::preview
