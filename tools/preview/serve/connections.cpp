#include "tools/preview/serve/connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zoz7::preview {

using Clock = std::chrono::steady_clock;

namespace {

// A socket's address as httplib gives a request's ends: its text and port.
std::pair<std::string, int> socket_address(sockaddr_storage const& a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        auto const& v4 = reinterpret_cast<sockaddr_in const&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, ntohs(v4.sin_port)};
    }
    if (a.ss_family == AF_INET6) {
        auto const& v6 = reinterpret_cast<sockaddr_in6 const&>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return {text, ntohs(v6.sin6_port)};
    }
    return {"", -1};
}

}  // namespace

struct Connection_Server::Connection {
    int fd = -1;
    std::string peer;
    std::string bytes;  // read and not yet taken by a request, from taken on
    std::size_t taken = 0;
    Clock::time_point deadline;  // of the request under way, or of the wait for one
    std::size_t served = 0;

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }

    bool idle() const { return taken == bytes.size(); }

    void wait_for_next(Connection_Limits const& limits) {
        bytes.erase(0, taken);
        taken = 0;
        deadline = Clock::now() + (idle() ? limits.idle_time : limits.request_time);
    }

    // Reads what the socket holds now; false at its end or a fault.
    bool read_ready(std::size_t room) {
        char buffer[16384];
        while (bytes.size() - taken < room) {
            ssize_t const n = ::recv(fd, buffer, std::min(sizeof buffer, room), MSG_DONTWAIT);
            if (n > 0) {
                bytes.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        return true;
    }

    // Whether the request under way can be given to a worker: its head is
    // here, and its body, unless the worker is to read it (the client waits
    // for 100 Continue, the length is not a number the body may have, or the
    // body comes in chunks, which httplib refuses from the head), or the
    // head has run past its bound, which the worker refuses.
    bool request_ready(Connection_Limits const& limits) const {
        std::string_view const have(bytes.data() + taken, bytes.size() - taken);
        std::size_t const end = have.find("\r\n\r\n");
        if (end == std::string_view::npos || end + 4 > limits.head_bytes) {
            return have.size() >= limits.head_bytes;
        }
        std::string_view const head = have.substr(0, end + 2);
        std::size_t length = 0;
        bool length_given = false;
        for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
             at = head.find("\r\n", at + 2)) {
            std::string_view const line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
            auto const named = [&line](std::string_view name) {
                return line.size() > name.size() && line[name.size()] == ':' &&
                       std::equal(name.begin(), name.end(), line.begin(),
                                  [](char a, char b) { return (a | 0x20) == (b | 0x20); });
            };
            if (named("expect") || named("transfer-encoding")) return true;
            if (named("content-length")) {
                if (std::exchange(length_given, true)) return true;  // the worker refuses two
                std::string_view value = line.substr(15);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                    value.remove_prefix(1);
                }
                length = 0;
                for (char c : value) {
                    if (c < '0' || c > '9' || length > limits.body_bytes) return true;
                    length = length * 10 + static_cast<std::size_t>(c - '0');
                }
                if (length > limits.body_bytes) return true;
            }
        }
        return have.size() - end - 4 >= length;
    }
};

namespace {

thread_local int serving = -1;

int remaining_ms(Clock::time_point deadline) {
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// A refusal leaves what the client sent behind it unread, and a socket
// closed over unread bytes is reset: the reset can reach the client before
// it has read the refusal, which it then never sees. So the answer is
// followed by the end of this side, and what the client goes on sending is
// read and dropped, for as long as it comes within half a second.
void drain_before_close(int fd) {
    ::shutdown(fd, SHUT_WR);
    Clock::time_point const until = Clock::now() + std::chrono::milliseconds(500);
    std::size_t dropped = 0;
    char buffer[16384];
    while (dropped < (16u << 20)) {
        pollfd p{fd, POLLIN, 0};
        int const ready = ::poll(&p, 1, remaining_ms(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t const n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        dropped += static_cast<std::size_t>(n);
    }
}

// A request's bytes for httplib: those read ahead first, then the socket's
// until the request's deadline, never more than a request may take.
class Connection_Stream : public httplib::Stream {
public:
    Connection_Stream(Connection_Server::Connection& c, Connection_Limits const& limits)
        : c_(c), limits_(limits), room_(limits.head_bytes + limits.body_bytes) {}

    bool is_readable() const override { return !c_.idle() || wait(POLLIN, c_.deadline); }
    bool is_writable() const override { return wait(POLLOUT, write_deadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (c_.idle()) {
            if (read_ == room_ || !wait(POLLIN, c_.deadline)) return -1;
            c_.bytes.erase(0, c_.taken);
            c_.taken = 0;
            char buffer[4096];
            ssize_t const n = ::recv(c_.fd, buffer, std::min(sizeof buffer, room_ - read_), 0);
            if (n <= 0) return n;
            c_.bytes.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t const n = std::min(size, c_.bytes.size() - c_.taken);
        std::memcpy(ptr, c_.bytes.data() + c_.taken, n);
        c_.taken += n;
        read_ = std::min(room_, read_ + n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(char const* ptr, size_t size) override {
        // httplib writes an answer's head in one piece; one that says
        // Connection: close (a refusal) ends the connection, as httplib
        // itself would not.
        std::string_view const head(ptr, size);
        if (head.rfind("HTTP/1.", 0) == 0 &&
            head.substr(0, head.find("\r\n\r\n")).find("\r\nConnection: close\r\n") !=
                std::string_view::npos) {
            close_after_ = true;
        }
        Clock::time_point const deadline = write_deadline();
        std::size_t sent = 0;
        while (sent < size) {
            if (!wait(POLLOUT, deadline)) return -1;
            ssize_t const n = ::send(c_.fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        end(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        end(::getsockname, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

    bool close_after() const { return close_after_; }

private:
    Clock::time_point write_deadline() const { return Clock::now() + limits_.request_time; }

    bool wait(short events, Clock::time_point deadline) const {
        for (;;) {
            pollfd p{c_.fd, events, 0};
            int const n = ::poll(&p, 1, remaining_ms(deadline));
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && (p.revents & events) != 0;
        }
    }

    template <class Name>
    void end(Name name, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t size = sizeof a;
        if (name(c_.fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
            std::tie(ip, port) = socket_address(a);
        }
    }

    Connection_Server::Connection& c_;
    Connection_Limits const& limits_;
    std::size_t room_;
    std::size_t read_ = 0;
    bool close_after_ = false;
};

// What a connection is told when it is closed before its request is
// answered: past the limits, or its request not whole in its time.
void tell_and_close(int fd, int status, char const* reason, std::string_view message) {
    std::string const body = "{\"error\":\"" + std::string(message) + "\"}";
    std::string const answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nConnection: close\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

Connection_Server::Connection_Server(Connection_Limits limits) : limits_(limits) {
    // What httplib tells the client in Keep-Alive; it keeps no connection itself.
    set_keep_alive_max_count(limits_.requests);
    set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(limits_.idle_time).count());
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0) return;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
    try {
        waiter_ = std::thread([this] { wait_for_requests(); });
    } catch (std::exception const&) {
        // Without it, each worker waits on its own connections.
    }
}

Connection_Server::~Connection_Server() {
    close_connections();
    if (waiter_.joinable()) waiter_.join();
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
}

void Connection_Server::widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

void Connection_Server::set_queue(httplib::TaskQueue* queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = queue;
}

void Connection_Server::close_connections() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    std::uint64_t const one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

bool Connection_Server::admit(std::string const& peer) {
    auto const client_full = [&] {
        auto const it = per_client_.find(peer);
        return it != per_client_.end() && it->second >= limits_.per_client;
    };
    // The connection idle the longest goes first, of this client if it is
    // the client that is past its limit.
    while (open_ >= limits_.connections || client_full()) {
        bool const only_client = client_full();
        auto oldest = waiting_.end();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            Connection const& c = *it->second;
            if (c.idle() && (!only_client || c.peer == peer) &&
                (oldest == waiting_.end() || c.deadline < oldest->second->deadline)) {
                oldest = it;
            }
        }
        if (oldest == waiting_.end()) return false;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, oldest->first, nullptr);
        forget(*oldest->second);
        waiting_.erase(oldest);
    }
    ++open_;
    ++per_client_[peer];
    return true;
}

void Connection_Server::forget(Connection const& c) {
    --open_;
    auto const it = per_client_.find(c.peer);
    if (it != per_client_.end() && --it->second == 0) per_client_.erase(it);
}

bool Connection_Server::process_and_close_socket(socket_t sock) {
    auto c = std::make_unique<Connection>();
    c->fd = sock;
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
        c->peer = socket_address(a).first;
    }
    c->deadline = Clock::now() + limits_.idle_time;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return true;
        if (!admit(c->peer)) {
            tell_and_close(sock, 503, "Service Unavailable",
                           "too many connections, none of them idle; try again later");
            return true;
        }
    }
    if (!waiter_.joinable()) {
        serve(std::move(c));
        return true;
    }
    give_back(c);
    return true;
}

bool Connection_Server::give_back(std::unique_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) {
        forget(*c);
        c.reset();
        return false;
    }
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP;
    e.data.fd = c->fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &e) != 0) {
        forget(*c);
        c.reset();
        return false;
    }
    int const fd = c->fd;
    waiting_.emplace(fd, std::move(c));
    return true;
}

int serving_socket() { return serving; }

void Connection_Server::serve(std::unique_ptr<Connection> c) {
    bool const inline_wait = !waiter_.joinable();
    for (;;) {
        Connection_Stream stream(*c, limits_);
        bool closed = false;
        c->served += 1;
        bool const last = c->served >= limits_.requests;
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = !closing_;
        }
        bool const stopping = !ok;
        serving = c->fd;
        try {
            if (ok) ok = process_request(stream, last, closed, nullptr);
        } catch (...) {
            ok = false;  // out of memory outside any handler: this connection only
        }
        serving = -1;
        // After a refusal, what was sent behind it is not taken as requests.
        if ((!ok && !stopping) || stream.close_after()) {
            drain_before_close(c->fd);
            break;
        }
        if (!ok || closed || last) break;
        c->wait_for_next(limits_);
        if (!c->request_ready(limits_) && !inline_wait) {
            give_back(c);
            return;
        }
        if (inline_wait && c->idle()) {
            pollfd q{c->fd, POLLIN, 0};
            if (::poll(&q, 1, remaining_ms(c->deadline)) <= 0) break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    forget(*c);
}

void Connection_Server::wait_for_requests() {
    std::vector<epoll_event> events(64);
    for (;;) {
        int const n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
        std::vector<std::unique_ptr<Connection>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closing_) break;
            auto const drop = [this](std::map<int, std::unique_ptr<Connection>>::iterator it) {
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                forget(*it->second);
                waiting_.erase(it);
            };
            for (int i = 0; i < n; ++i) {
                auto const it = waiting_.find(events[static_cast<std::size_t>(i)].data.fd);
                if (it == waiting_.end()) continue;
                Connection& c = *it->second;
                bool const was_idle = c.idle();
                bool const open = c.read_ready(limits_.head_bytes + limits_.body_bytes);
                if (was_idle && !c.idle()) c.deadline = Clock::now() + limits_.request_time;
                if (!c.idle() && c.request_ready(limits_)) {
                    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
                    ready.push_back(std::move(it->second));
                    waiting_.erase(it);
                } else if (!open) {
                    drop(it);
                }
            }
            // A request that has not come whole in its time, or a wait for
            // one past the idle time, ends its connection.
            Clock::time_point const now = Clock::now();
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                auto const next = std::next(it);
                if (it->second->deadline <= now) {
                    if (!it->second->idle()) {
                        tell_and_close(it->first, 408, "Request Timeout",
                                       "request not sent whole within " +
                                           std::to_string(limits_.request_time.count() / 1000) +
                                           " s");
                    }
                    drop(it);
                }
                it = next;
            }
            if (queue_ == nullptr) {
                for (auto& c : ready) forget(*c);
                ready.clear();
            }
            for (auto& c : ready) {
                auto* const taken = c.release();
                try {
                    queue_->enqueue([this, taken] { serve(std::unique_ptr<Connection>(taken)); });
                } catch (std::exception const&) {
                    forget(*taken);
                    delete taken;
                }
            }
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [fd, c] : waiting_) forget(*c);
    waiting_.clear();
}

}  // namespace zoz7::preview
