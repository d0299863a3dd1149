// zoz7-preview --serve: the material editor, a page in the browser over a
// small HTTP server on this machine that renders, picks and saves scenes
// with the same code as the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tools/preview/commands/options.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/serve/token.h"

namespace zoz7::preview {

// The render answer's header that carries the command line's warnings.
constexpr char const* warnings_header = "X-Zoz7-Warnings";

// What a request body may take: a scene is text of a few kilobytes, so a
// megabyte is plenty and keeps a runaway client from filling memory.
constexpr std::size_t max_request_bytes = std::size_t{1} << 20;

// A request's head: its headers, and all of it in bytes.
constexpr std::size_t max_header_count = 100;
constexpr std::size_t max_head_bytes = std::size_t{64} << 10;

// What GET /api/scene and a save's check of the file read of it at most.
constexpr std::size_t max_scene_bytes = std::size_t{16} << 20;

// What the warnings header may take; warnings past it are counted in a last
// entry instead.
constexpr std::size_t max_warnings_bytes = 4096;

struct Serve_Setup {
    std::string host = "127.0.0.1";
    int port = 0;
    bool allow_remote = false;
    std::optional<std::string> scene_file;  // what save writes; none: the default scene
    int threads = 0;                        // a render's; 0: every core
    std::uint64_t texture_budget = default_texture_budget;
    std::uint64_t mesh_budget = default_mesh_budget;
    std::size_t body_limit = max_request_bytes;
    // What every request but the page's own files must carry in token_header;
    // empty: the server makes one (random_token).
    std::string token;
    Encoding encoding = Encoding::linear;  // a picture's, unless the request names one
    // The decoded images kept between requests; none: the server makes its
    // own, within texture_budget.
    std::shared_ptr<Image_Cache> images;
};

// The server, apart from the command line so that tests can run it in
// process. Every request but for the page's own files (/, /editor.css,
// /editor.js, /favicon.ico), which hold no data, must carry the token in
// token_header, or is answered 403. The scene's decoded images are kept between requests
// (Image_Cache, within the texture budget). Routes (JSON in and out; an error is {"error": MESSAGE}
// with the message the command line would print, less "zoz7-preview: "):
//   GET  /, /editor.css, /editor.js   the page, built into the program
//   GET  /api/fields                  each material's rows of --fields, and the
//                                     encoding pictures start in
//   GET  /api/scene                   {"name", "text", "file", "version"}: the scene as
//                                     on disk, and a version of its bytes for save
//   POST /api/render  {"scene": TEXT, "size": "WxH", "samples": N, "tab", "lane", "seq",
//                      "encoding": "linear" | "srgb", "sweep": TEXT or [TEXT, TEXT]}
//                     (sweep: --sweep's text, "[MATERIAL.]FIELD=V1,V2,...", with its
//                     limits; two make rows and columns; size is then a panel's)
//                     (seq: the tab's order of its requests of the lane; one older
//                     than the newest seen is 409 at once and cancels nothing)
//                     -> the PNG zoz7-preview writes for that scene, size and samples
//                     and, in the header X-Zoz7-Warnings, what it warns of:
//                     [{"material", "message"}] as JSON in ASCII, then what
//                     --lint finds, [{"where": SCENE KEY, "message"}]. A render of
//                     one sample a pixel (the page's quick pass) goes ahead of
//                     the others under way (Priority::quick)
//   POST /api/pick    {"scene", "size", "samples", "x", "y", "encoding"} -> --pick's text
//   POST /api/save    {"scene": TEXT, "version", "force"} -> the text, checked, put in
//                     SCENE.json's place as the file edited in place: its bytes
//                     kept but for the values that differ (scene_text.h);
//                     {"saved", "version"}. With a version
//                     (of /api/scene or the last save) and no "force": true, a
//                     file that is no longer that version is kept and the answer
//                     is 409 with "conflict": true. Without one it is replaced.
class Editor_Server {
public:
    // Throws Usage_Error for a host beyond loopback without allow_remote.
    explicit Editor_Server(Serve_Setup setup);
    ~Editor_Server();
    Editor_Server(Editor_Server const&) = delete;
    Editor_Server& operator=(Editor_Server const&) = delete;

    // Binds the socket and gives the port; throws File_Error when it cannot,
    // and for a port something already listens on (at 127.0.0.1 or ::1 for a
    // loopback host, whichever the host names).
    int bind();
    // Serves until stop(); false when the server failed rather than stopped,
    // and then failure() says why when it can.
    bool run();
    std::string const& failure() const;
    void stop();  // from any thread; cancels the renders under way
    // Ends the process with status 0 at once, once no save is under way:
    // for a stop that its workers would hold up.
    [[noreturn]] void end_now();

    // The server's address, without the token: what a refusal may show.
    std::string url() const;
    // The page's address with the token, which only the console is given.
    std::string page_url() const;
    std::string const& token() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zoz7::preview
