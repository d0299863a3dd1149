// Which requests the editor's server takes at all, judged from a request's
// head before any byte of its body is read: the size of the head, a Host
// that names this server (against DNS rebinding), the token, the body's
// length and framing, and for a request that changes or costs something,
// that it comes from the server's own page. Apart from the handlers, so
// that each of them is reached only by what this lets through.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/common/json_reader.h"

namespace zoz7::preview {

using zoz7::tools::json;

// 127.0.0.0/8, ::1 and "localhost": the names a page elsewhere on the
// network cannot reach.
bool is_loopback(std::string_view host);

// An error's answer, {"error": MESSAGE} beside extra's keys.
void send_error(httplib::Response& res, int status, std::string const& message,
                json extra = json::object());

// What a request is judged against, of the server's setup (Serve_Setup)
// and the port it listens on; it keeps views of the host and token.
class Request_Policy {
public:
    Request_Policy(std::string_view host, int port, std::string_view token, std::size_t body_limit,
                   bool allow_remote);

    // The server's address, without the token: what a refusal may show.
    std::string url() const;

    // Whether a request is taken at all, from its head, before any byte of
    // its body is read; throws Request_Error if not.
    void admit(httplib::Request const& req) const;

private:
    static void check_head_size(httplib::Request const& req);
    void check_body_length(httplib::Request const& req) const;
    static bool open_to_all(httplib::Request const& req);
    bool host_allowed(std::string const& header) const;
    void check_body_framing(httplib::Request const& req) const;
    void check_same_origin(httplib::Request const& req) const;

    std::string_view host_;
    int port_;
    std::string_view token_;
    std::size_t body_limit_;
    bool allow_remote_;
};

}  // namespace zoz7::preview
