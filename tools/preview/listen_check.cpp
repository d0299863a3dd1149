/*
 * Probes the loopback addresses by connecting to them, so that a server can learn before it binds
 * whether its port is taken. accepts makes one TCP connection attempt and closes the socket again;
 * loopback_port_taken tries IPv4 first, then IPv6.
 */
#include "tools/preview/serve/listen_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace zoz7::preview {

namespace {

bool accepts(sockaddr const* address, socklen_t size) {
    int const fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;  // no such family here: nothing listens on it
    // Loopback answers at once: a listener accepts, anything else resets.
    bool const connected = ::connect(fd, address, size) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

void exclusive_listen_options(int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool loopback_port_taken(int port) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    return accepts(reinterpret_cast<sockaddr const*>(&v4), sizeof v4) ||
           accepts(reinterpret_cast<sockaddr const*>(&v6), sizeof v6);
}

}  // namespace zoz7::preview
