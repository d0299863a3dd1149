// A render nobody waits for any more is cancelled as a superseded one is:
// this watches the client's connection while the render runs.
#pragma once

#include <atomic>
#include <thread>

namespace zoz7::preview {

class Hangup_Watch {
public:
    // Sets *cancel once the client of socket ends its side of the connection
    // (or it fails), until this is destroyed. Bytes the client sends on (a
    // pipelined request) are left for the server to read. Without a thread
    // or a socket to watch, it watches nothing: the render just runs on.
    Hangup_Watch(int socket, std::atomic<bool>& cancel);
    ~Hangup_Watch();
    Hangup_Watch(Hangup_Watch const&) = delete;
    Hangup_Watch& operator=(Hangup_Watch const&) = delete;

private:
    int wake_ = -1;  // an eventfd that ends the watch
    std::thread thread_;
};

}  // namespace zoz7::preview
