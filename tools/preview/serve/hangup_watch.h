// A render nobody waits for any more is cancelled as a superseded one is:
// the render's own thread looks at the client's connection between rows.
#pragma once

namespace zoz7::preview {

// Whether the client of socket has ended its side of the connection (or it
// has failed), without waiting. Bytes the client sends on (a pipelined
// request) are no hangup, and are left for the server to read. A socket
// below 0 has none.
bool hung_up(int socket);

}  // namespace zoz7::preview
