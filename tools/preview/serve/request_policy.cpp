#include "tools/preview/serve/request_policy.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/common/excerpt.h"
#include "tools/preview/serve/editor_assets.h"
#include "tools/preview/serve/requests.h"
#include "tools/preview/serve/serve.h"
#include "tools/preview/serve/token.h"

namespace zoz7::preview {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool ip_literal(std::string const& host) {
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

bool is_loopback(std::string_view host) {
    std::string const name = lower(host);
    if (name == "localhost") return true;
    unsigned char address[16];
    if (::inet_pton(AF_INET, name.c_str(), address) == 1) return address[0] == 127;
    if (::inet_pton(AF_INET6, name.c_str(), address) == 1) {
        static unsigned char const one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(address, one, sizeof one) == 0;
    }
    return false;
}

// Messages quote outside bytes through excerpt (\xHH); whatever slips past
// that is replaced rather than thrown, which would end the worker.
void send_error(httplib::Response& res, int status, std::string const& message, json extra) {
    res.status = status;
    extra["error"] = message;
    res.set_content(extra.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

Request_Policy::Request_Policy(std::string_view host, int port, std::string_view token,
                               std::size_t body_limit, bool allow_remote)
    : host_(host),
      port_(port),
      token_(token),
      body_limit_(body_limit),
      allow_remote_(allow_remote) {}

std::string Request_Policy::url() const {
    std::string const host(host_);
    bool const v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port_) + "/";
}

void Request_Policy::admit(httplib::Request const& req) const {
    check_head_size(req);
    if (!host_allowed(req.get_header_value("Host"))) {
        refuse(403, "Host " + zoz7::tools::quote(req.get_header_value("Host")) +
                        " is not this server's name: open it by address (" + url() + ")");
    }
    if (!open_to_all(req) && !same_token(req.get_header_value(token_header), token_)) {
        refuse(403,
               "this request needs the editor's token: open the editor by the URL that "
               "zoz7-preview printed when it started, " +
                   url() + "?token=...");
    }
    check_body_length(req);
    if (req.method == "POST") {
        check_body_framing(req);
        check_same_origin(req);
    }
}

// httplib refuses a request line or a header line past 8 KiB by itself
// (414, 400), but takes any number of them.
void Request_Policy::check_head_size(httplib::Request const& req) {
    std::size_t count = 0;
    std::size_t bytes = req.method.size() + req.target.size() + req.version.size() + 4;
    for (auto const& [name, value] : req.headers) {
        // What httplib adds itself.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
            continue;
        }
        ++count;
        bytes += name.size() + value.size() + 4;
    }
    if (count > max_header_count || bytes > max_head_bytes) {
        refuse(431, "request header fields too large: " + std::to_string(count) + " headers, " +
                        std::to_string(bytes) + " bytes; at most " +
                        std::to_string(max_header_count) + " and " +
                        std::to_string(max_head_bytes));
    }
}

// A body is refused from the length its request gives, whatever the
// method: httplib would read one past its limit before refusing it.
void Request_Policy::check_body_length(httplib::Request const& req) const {
    std::size_t const given = req.get_header_value_count("Content-Length");
    if (given == 0) return;
    std::string const length = req.get_header_value("Content-Length");
    for (std::size_t i = 1; i < given; ++i) {
        if (req.get_header_value("Content-Length", i) != length) {
            refuse(400, "request: Content-Length given twice, differently");
        }
    }
    bool const digits =
        !length.empty() && length.size() <= 19 &&
        std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        refuse(400, "request: Content-Length " + zoz7::tools::quote(length) +
                        " is not a number of bytes");
    }
    if (std::stoull(length) > body_limit_) {
        refuse(413, "request body of " + length + " bytes; at most " + std::to_string(body_limit_));
    }
}

// The page's own files, which hold no data: all that a request without
// the token is given.
bool Request_Policy::open_to_all(httplib::Request const& req) {
    if (req.method != "GET" && req.method != "HEAD") return false;
    if (req.path == "/" || req.path == "/favicon.ico") return true;
    for (std::size_t i = 0; i < editor_asset_count; ++i) {
        if (req.path == editor_assets[i].path) return true;
    }
    return false;
}

// Host must name this server, so that a page whose name has been made to
// point here (DNS rebinding) is refused; the port must be ours.
bool Request_Policy::host_allowed(std::string const& header) const {
    std::string name;
    std::string given_port;
    if (!header.empty() && header[0] == '[') {
        std::size_t const close = header.find(']');
        if (close == std::string::npos) return false;
        name = header.substr(1, close - 1);
        std::string const rest = header.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        if (!rest.empty()) given_port = rest.substr(1);
    } else {
        std::size_t const colon = header.find(':');
        name = header.substr(0, colon);
        if (colon != std::string::npos) given_port = header.substr(colon + 1);
    }
    if (given_port.empty() ? port_ != 80 : given_port != std::to_string(port_)) return false;
    if (is_loopback(name)) return true;
    if (!allow_remote_) return false;
    return ip_literal(name) || lower(name) == lower(host_);
}

// The body limit holds only for a body whose length is said up front:
// a chunked body is read past it, and a compressed one is inflated
// whole before anyone looks at it. This runs before the body is read;
// the connection closes after a refusal, as the unread body would
// otherwise be taken for the next request.
void Request_Policy::check_body_framing(httplib::Request const& req) const {
    if (req.has_header("Transfer-Encoding")) {
        refuse(411, "request: a body with Content-Length expected, not " +
                        zoz7::tools::quote(req.get_header_value("Transfer-Encoding")) +
                        " transfer encoding");
    }
    std::string const coding = lower(req.get_header_value("Content-Encoding"));
    if (!coding.empty() && coding != "identity") {
        refuse(415, "request: an uncompressed body expected, not Content-Encoding " +
                        zoz7::tools::quote(coding));
    }
    if (!req.has_header("Content-Length")) refuse(411, "request: Content-Length expected");
}

// A request that changes or costs something must come from this
// server's own page: not from a form or script of another site.
void Request_Policy::check_same_origin(httplib::Request const& req) const {
    std::string type = lower(req.get_header_value("Content-Type"));
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    if (type != "application/json") {
        refuse(415, "request: expected Content-Type application/json");
    }
    if (req.has_header("Origin")) {
        std::string const origin = lower(req.get_header_value("Origin"));
        if (origin != "http://" + lower(req.get_header_value("Host"))) {
            refuse(403, "request from another origin (" + zoz7::tools::excerpt(origin) +
                            "): only this server's own page may send it");
        }
    }
    if (req.has_header("Sec-Fetch-Site")) {
        std::string const site = req.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none") {
            refuse(403, "request from another site (Sec-Fetch-Site: " + zoz7::tools::excerpt(site) +
                            "): only this server's own page may send it");
        }
    }
}

}  // namespace zoz7::preview
