// The editor's server's connections, kept off its workers until a request
// has come whole: httplib 0.11 gives each connection a worker from its
// accept to its close, so that clients which send slowly or not at all take
// every worker, and it drops what it has read past a request (a pipelined
// one). Here one thread waits on every connection; a worker is given a
// connection once its request's head, and its body if it is sent without
// being asked for, is in memory, and gives it back once answered.
#pragma once

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zoz7::preview {

// The socket of the connection whose request this thread serves, or -1.
int serving_socket();

struct Connection_Limits {
    std::size_t head_bytes = 80 << 10;              // read in all before the head's end
    std::size_t body_bytes = 1 << 20;               // read ahead of the worker
    std::chrono::milliseconds request_time{10000};  // from a request's first byte to its end
    std::chrono::milliseconds idle_time{5000};      // between requests
    std::size_t connections = 1024;                 // at once, in all
    std::size_t per_client = 256;                   // at once, from one address
    std::size_t requests = 100;                     // on one connection
};

class Connection_Server : public httplib::Server {
public:
    explicit Connection_Server(Connection_Limits limits = {});
    ~Connection_Server() override;

    // Closes every connection waiting for a request, and each that a worker
    // has once it is answered; from any thread, before httplib's stop.
    void close_connections();

    // httplib 0.11 listens with a backlog of 5: a burst of connections past
    // it waits on the client's SYN retries, for a minute. Once bound, the
    // socket is listened on again with the system's largest.
    void widen_backlog();

    // The queue httplib made, which workers take connections from.
    void set_queue(httplib::TaskQueue* queue);

    struct Connection;

private:
    bool process_and_close_socket(socket_t sock) override;
    void wait_for_requests();
    void serve(std::unique_ptr<Connection> c);
    bool give_back(std::unique_ptr<Connection>& c);  // false: closed instead
    bool admit(std::string const& peer);             // under mutex_
    void forget(Connection const& c);                // under mutex_

    Connection_Limits limits_;
    std::mutex mutex_;
    bool closing_ = false;
    httplib::TaskQueue* queue_ = nullptr;
    int epoll_ = -1, wake_ = -1;
    std::map<int, std::unique_ptr<Connection>> waiting_;
    std::map<std::string, std::size_t> per_client_;
    std::size_t open_ = 0;
    std::thread waiter_;
};

}  // namespace zoz7::preview
