// Fuzz target: the editor's server's request path, any bytes on one
// connection: request lines, heads, bodies and their framing, several
// requests in a row. The bytes are sent to a server in this process, the
// connection shut for writing, and every answer read: each must be an
// HTTP/1.1 status line and head with a length its body has, a JSON body
// must parse, and the server must go on answering.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tools/common/json_reader.h"
#include "tools/preview/serve/serve.h"

namespace {

// The token the seeds carry.
constexpr char const* token = "fuzz-token-0123456789abcdefghijklmnopqrstuvwxyz";

[[noreturn]] void fail(char const* what, std::string_view answer) {
    std::fprintf(stderr, "zoz7 fuzz: %s\n%.*s\n", what, static_cast<int>(answer.size()),
                 answer.data());
    std::abort();
}

int server_port() {
    static int const port = [] {
        zoz7::preview::Serve_Setup setup;
        setup.token = token;
        setup.threads = 1;
        static zoz7::preview::Editor_Server server(setup);
        int const bound = server.bind();
        static std::thread serving([] { server.run(); });
        serving.detach();
        return bound;
    }();
    return port;
}

// libFuzzer's timer interrupts system calls once a second, so each call
// here is carried on through EINTR. A connect so interrupted goes on in the
// background; a port the loopback has not freed yet is waited for.
int connect_to_server() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(server_port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0;; ++attempt) {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail("no socket", std::strerror(errno));
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr const*>(&to), sizeof to) != 0) {
            error = errno;
            if (error == EINTR) {
                pollfd wait{fd, POLLOUT, 0};
                while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
                }
                socklen_t size = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            }
        }
        if (error == 0) return fd;
        ::close(fd);
        if ((error != EADDRNOTAVAIL && error != EAGAIN) || attempt == 200) {
            fail("the server takes no connection", std::strerror(error));
        }
        ::usleep(50000);
    }
}

std::string exchange(std::string_view request) {
    int const fd = connect_to_server();
    timeval limit{8, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The server may close before all is sent: a refusal.
    while (!request.empty()) {
        ssize_t const n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[65536];
    for (;;) {
        ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Each answer in turn: a status line, a head, and a body of its length.
// An answer to HEAD has the length of a GET's and no body; which request
// an answer is to is not told, so after any HEAD a body may be missing.
void check_answers(std::string_view all, bool head_asked) {
    while (!all.empty()) {
        if (all.rfind("HTTP/1.1 ", 0) != 0 || all.size() < 12 || all[9] < '1' || all[9] > '5') {
            fail("not an HTTP/1.1 answer", all);
        }
        std::size_t const end = all.find("\r\n\r\n");
        if (end == std::string_view::npos) fail("an answer without the end of its head", all);
        std::string_view const head = all.substr(0, end + 2);
        // Without a length, a body runs to the connection's end (an answer
        // that closes it), but for those that have none.
        std::string_view const status = all.substr(9, 3);
        bool const bodiless = status[0] == '1' || status == "204" || status == "304";
        std::size_t length = bodiless ? 0 : all.size() - end - 4;
        std::size_t const at = head.find("\r\nContent-Length: ");
        if (at != std::string_view::npos) {
            length = std::strtoull(std::string(head.substr(at + 18, 20)).c_str(), nullptr, 10);
        } else if (!bodiless && head.find("\r\nConnection: close\r\n") == std::string_view::npos) {
            fail("an answer of no length that does not close the connection", all);
        }
        std::string_view const rest = all.substr(end + 4);
        if (head_asked && (rest.empty() || rest.rfind("HTTP/1.1 ", 0) == 0)) length = 0;
        if (all.size() - end - 4 < length) fail("an answer shorter than its length", all);
        std::string_view const body = all.substr(end + 4, length);
        if (head.find("\r\nContent-Type: application/json\r\n") != std::string_view::npos &&
            (!body.empty() || !head_asked)) {
            try {
                static_cast<void>(zoz7::tools::parse_json(body));
            } catch (std::exception const&) {
                fail("an answer whose JSON does not parse", all);
            }
        }
        all.remove_prefix(end + 4 + length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // The seeds name the server without its port, which is new each run.
    std::string request(reinterpret_cast<char const*>(data), size);
    std::string const host = "\r\nHost: 127.0.0.1\r\n";
    std::string const here = "\r\nHost: 127.0.0.1:" + std::to_string(server_port()) + "\r\n";
    for (std::size_t at = 0; (at = request.find(host, at)) != std::string::npos;
         at += here.size()) {
        request.replace(at, host.size(), here);
    }
    check_answers(exchange(request), request.find("HEAD") != std::string::npos);
    return 0;
}
