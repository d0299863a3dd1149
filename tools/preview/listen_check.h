// Whether a port is already someone's, checked before the editor listens on
// it: two servers sharing a port would each get some of the page's requests,
// and saves would land in the other's file.
#pragma once

namespace zoz7::preview {

// SO_REUSEADDR alone, for a socket about to listen: a port another socket
// listens on is refused by bind (httplib's own default, SO_REUSEPORT, has
// the kernel share it), while one left in TIME_WAIT by a server just stopped
// can be taken again at once.
void exclusive_listen_options(int socket);

// True when something accepts connections on port at 127.0.0.1 or ::1. A
// name such as localhost reaches either, and a listener on one of them does
// not stop a bind on the other, so a loopback server checks both.
bool loopback_port_taken(int port);

}  // namespace zoz7::preview
