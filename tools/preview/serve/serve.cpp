#include "tools/preview/serve/serve.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/common/excerpt.h"
#include "tools/common/fields.h"
#include "tools/common/json_reader.h"
#include "tools/preview/files/paths.h"
#include "tools/preview/image/image_cache.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/pipeline.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/mtl.h"
#include "tools/preview/scene/scene_lint.h"
#include "tools/preview/serve/connections.h"
#include "tools/preview/serve/editor_assets.h"
#include "tools/preview/serve/hangup_watch.h"
#include "tools/preview/serve/listen_check.h"
#include "tools/preview/serve/presets_api.h"
#include "tools/preview/serve/render_jobs.h"
#include "tools/preview/serve/request_policy.h"
#include "tools/preview/serve/requests.h"
#include "tools/preview/serve/scene_save.h"
#include "tools/preview/serve/worker_pool.h"

namespace zoz7::preview {

using zoz7::tools::json;

struct Editor_Server::State {
    Serve_Setup setup;
    Connection_Server server;
    int port = 0;
    // httplib's stop does nothing before its loop runs: a stop that comes
    // first is kept for run to see.
    std::atomic<bool> started{false}, stop_asked{false}, finished{false};

    Render_Jobs jobs;

    std::mutex save_mutex;

    std::string failure;  // why run() failed, when it can tell

    // The server's address, without the token: what a refusal may show.
    std::string url() const { return policy().url(); }

    // What a request is taken by: the setup, and the port bound.
    Request_Policy policy() const {
        return {setup.host, port, setup.token, setup.body_limit, setup.allow_remote};
    }

    std::string scene_name() const { return setup.scene_file ? *setup.scene_file : "the scene"; }

    // The page's scene as the command line would read it from SCENE.json
    // (its images beside that file), with the messages it would print.
    Scene_Setup scene(std::string const& text) const {
        std::string const base = setup.scene_file ? folder_of(*setup.scene_file) : ".";
        try {
            return parse_scene(text, base, scene_name(), setup.texture_budget, setup.images.get(),
                               setup.mesh_budget);
        } catch (Description_Error const& e) {
            refuse(400, zoz7::tools::file_name(scene_name()) + ": " + e.what());
        } catch (File_Error const& e) {
            refuse(400, zoz7::tools::file_name(scene_name()) + ": " + e.what());
        }
    }

    // --size and --samples as the command line reads them.
    void apply_options(json const& body, Scene_Setup& scene,
                       std::optional<std::pair<int, int>>* pick = nullptr) const {
        std::optional<std::string> x, y;
        if (pick != nullptr) {
            x = option_text(body, "x");
            y = option_text(body, "y");
            if (!x || !y) refuse(400, "request: x and y are the pixel to pick");
        }
        try {
            if (auto const size = option_text(body, "size")) {
                std::tie(scene.width, scene.height) = parse_size(*size);
            }
            if (auto const samples = option_text(body, "samples")) {
                scene.samples = parse_samples(*samples);
            }
            if (pick != nullptr) *pick = {parse_pick_coordinate(*x), parse_pick_coordinate(*y)};
        } catch (Usage_Error const& e) {
            refuse(400, e.what());
        }
    }

    void render(httplib::Request const& req, httplib::Response& res) {
        json const body = request_body(
            req, {"scene", "size", "samples", "tab", "lane", "seq", "encoding", "sweep"});
        std::string key;
        if (body.contains("tab") || body.contains("lane")) {
            key = id_member(body, "tab") + "\n" + id_member(body, "lane");
        }
        std::optional<std::uint64_t> seq;
        if (auto const s = body.find("seq"); s != body.end()) {
            if (!s->is_number_unsigned()) refuse(400, "request: seq: expected a whole number");
            seq = s->get<std::uint64_t>();
        }
        std::shared_ptr<std::atomic<bool>> job =
            key.empty() ? std::make_shared<std::atomic<bool>>(false) : jobs.start(key, seq);
        struct Ender {
            Render_Jobs& jobs;
            std::string const& key;
            Render_Jobs::Cancel const& job;
            ~Ender() { jobs.end(key, job); }
        } const ender{jobs, key, job};
        jobs.add(*job, stop_asked);

        Scene_Setup scene = this->scene(string_member(body, "scene"));
        apply_options(body, scene);
        std::vector<Sweep> const sweeps = parse_sweeps(sweep_texts(body), scene);
        Render_Request request;
        request.threads = setup.threads;
        request.encoding = encoding_of(body);
        request.cancel = job.get();
        // The page's quick passes, which a designer waits for as a control moves.
        if (scene.samples == 1) request.priority = Priority::quick;
        // A client that has gone wants the picture no more than one superseded.
        request.progress = [&job, socket = serving_socket()](int, int) {
            if (hung_up(socket)) job->store(true);
        };
        Picture const picture = render_picture(scene, sweeps, request);
        if (picture.cancelled || job->load()) refuse(409, "superseded by a newer render");
        res.set_header(warnings_header, warnings(scene, picture.notes));
        res.set_content(reinterpret_cast<char const*>(picture.png.data()), picture.png.size(),
                        "image/png");
    }

    // What the command line warns of for the scene, and what --lint finds
    // for beside the field it names, as JSON in ASCII, which a header can
    // carry: [{"material", "message"}] and [{"where", "message"}]. Past
    // max_warnings_bytes, a last entry without either says how many more
    // there are.
    static std::string warnings(Scene_Setup const& scene, std::vector<Note> const& notes) {
        auto const ascii = [](json const& j) {
            return j.dump(-1, ' ', true, json::error_handler_t::replace);
        };
        std::vector<json> all;
        for (Note const& n : notes) {
            if (n.kind == Note::Kind::unset_base_color) {
                all.push_back({{"material", n.material}, {"message", n.text}});
            } else {
                all.push_back({{"message", n.text}});
            }
        }
        // An unset base colour is the warning above.
        for (Scene_Finding const& f : lint_scene(scene)) {
            if (f.kind == zoz7::tools::Finding_Kind::unset_base_color) continue;
            all.push_back({{"where", f.where}, {"message", f.text}});
        }
        constexpr std::size_t room_for_count = 80;
        json out = json::array();
        std::size_t size = 2;
        for (json& one : all) {
            std::size_t const more = ascii(one).size() + 1;
            if (size + more > max_warnings_bytes - room_for_count) break;
            size += more;
            out.push_back(std::move(one));
        }
        if (out.size() < all.size()) {
            std::size_t const left = all.size() - out.size();
            out.push_back({{"message", "and " + std::to_string(left) + " more warning" +
                                           (left == 1 ? "" : "s") +
                                           " not shown here (the command line and --lint "
                                           "print them all)"}});
        }
        return ascii(out);
    }

    // The request's "sweep": --sweep's texts, one (a row of panels) or two
    // (rows, then columns), as a string or an array of them.
    static std::vector<std::string> sweep_texts(json const& body) {
        auto const it = body.find("sweep");
        if (it == body.end() || it->is_null()) return {};
        if (it->is_string()) return {it->get<std::string>()};
        std::vector<std::string> texts;
        if (it->is_array()) {
            for (json const& one : *it) {
                if (!one.is_string()) break;
                texts.push_back(one.get<std::string>());
            }
            if (texts.size() == it->size()) return texts;
        }
        refuse(400, "request: sweep: expected --sweep's text, or an array of them");
    }

    // The request's "encoding", as --encoding takes it; the server's own
    // (--serve --encoding) when it names none.
    Encoding encoding_of(json const& body) const {
        auto const e = body.find("encoding");
        if (e == body.end()) return setup.encoding;
        if (*e == "linear") return Encoding::linear;
        if (*e == "srgb") return Encoding::srgb;
        refuse(400, "request: encoding: expected \"linear\" or \"srgb\"");
    }

    static std::string id_member(json const& body, char const* key) {
        std::string const text = body.contains(key) ? string_member(body, key) : std::string();
        if (text.size() > 200) refuse(400, std::string("request: ") + key + " is too long");
        return text;
    }

    void pick(httplib::Request const& req, httplib::Response& res) const {
        json const body = request_body(req, {"scene", "size", "samples", "x", "y", "encoding"});
        Scene_Setup scene = this->scene(string_member(body, "scene"));
        std::optional<std::pair<int, int>> at;
        apply_options(body, scene, &at);
        World world(scene, {}, setup.threads);
        world.set_encoding(encoding_of(body));
        try {
            check_pick(*at, world.width(), world.height());
            check_pick_on_panel(world, at->first, at->second);
        } catch (Usage_Error const& e) {
            refuse(400, e.what());
        }
        res.set_content(pick_report(world, at->first, at->second), "text/plain; charset=utf-8");
    }

    // The page's materials as MTL, as --export-mtl writes them.
    void mtl(httplib::Request const& req, httplib::Response& res) const {
        json const body = request_body(req, {"scene"});
        Scene_Setup const scene = this->scene(string_member(body, "scene"));
        try {
            res.set_content(export_mtl(scene), "text/plain; charset=utf-8");
        } catch (Description_Error const& e) {
            refuse(400, e.what());
        }
    }

    void save(httplib::Request const& req, httplib::Response& res) {
        json const body = request_body(req, {"scene", "version", "force"});
        std::string const text = string_member(body, "scene");
        std::optional<std::string> version;
        if (body.contains("version")) version = string_member(body, "version");
        bool force = false;
        if (auto const f = body.find("force"); f != body.end()) {
            if (!f->is_boolean()) refuse(400, "request: force: expected true or false");
            force = f->get<bool>();
        }
        if (!setup.scene_file) {
            refuse(409,
                   "no scene file to save to: the editor was started without SCENE.json "
                   "(download the scene instead)");
        }
        std::string const written = save_scene(
            *setup.scene_file, text, version, force,
            [this](std::string const& t) { return this->scene(t); }, save_mutex);
        res.set_content(
            json{{"saved", *setup.scene_file}, {"version", text_version(written)}}.dump(),
            "application/json");
    }

    void scene_text(httplib::Response& res) const {
        std::string text;
        try {
            text = setup.scene_file ? read_scene_text(*setup.scene_file, max_scene_bytes)
                                    : std::string(default_scene_text());
        } catch (File_Error const& e) {
            refuse(500, e.what());
        }
        json const out{{"name", setup.scene_file ? *setup.scene_file : "the default scene"},
                       {"text", text},
                       {"file", setup.scene_file.has_value()},
                       {"version", text_version(text)}};
        std::string answer;
        try {
            answer = out.dump();
        } catch (json::type_error const&) {
            // The page edits text; bytes it cannot be sent would be lost in a save.
            refuse(500, zoz7::tools::file_name(*setup.scene_file) +
                            " is not UTF-8 text, which the editor cannot show (the command line "
                            "reads it as it is)");
        }
        res.set_content(answer, "application/json");
    }

    void fields(httplib::Response& res) const {
        json materials = json::array();
        for (zoz7::tools::Material_Info const* m : zoz7::tools::all_materials()) {
            json rows = json::array();
            for (zoz7::tools::Field_Row const& r : zoz7::tools::field_rows(*m)) {
                json row{{"name", r.name},   {"type", r.type},       {"default", r.start},
                         {"range", r.range}, {"read_by", r.read_by}, {"owner_sets", r.owner_sets}};
                if (zoz7::tools::Field_Info const* f = m->field(r.name)) {
                    row["kind"] = f->kind == zoz7::tools::Field_Kind::color    ? "color"
                                  : f->kind == zoz7::tools::Field_Kind::scalar ? "scalar"
                                                                               : "index";
                    row["read_in_shading"] = f->read_by_shading;
                } else if (zoz7::tools::Texture_Slot const* t = m->texture(r.name)) {
                    row["kind"] = "texture";
                    row["read_in_shading"] = t->read_by_shading;
                    row["index_field"] = t->index_field;
                }
                rows.push_back(std::move(row));
            }
            materials.push_back({{"name", m->name}, {"rows", std::move(rows)}});
        }
        json const out{{"materials", std::move(materials)},
                       {"uv_sets", uv_sets},
                       {"max_side", max_side},
                       {"max_samples", max_samples},
                       {"encoding", setup.encoding == Encoding::srgb ? "srgb" : "linear"}};
        res.set_content(out.dump(), "application/json");
    }
};

Editor_Server::Editor_Server(Serve_Setup setup) : state_(std::make_unique<State>()) {
    if (!setup.allow_remote && !is_loopback(setup.host)) {
        throw Usage_Error("--serve " + zoz7::tools::excerpt(setup.host) +
                          ": not a loopback address; anyone who can reach it could render, "
                          "read and write the scene, so serving beyond this machine needs "
                          "--allow-remote");
    }
    if (setup.token.empty()) setup.token = random_token();
    state_->setup = std::move(setup);
    // The scene's images, decoded once for all the renders and picks that
    // read the same version of each file; bounded by the texture budget.
    if (!state_->setup.images) {
        state_->setup.images = std::make_shared<Image_Cache>(state_->setup.texture_budget);
    }
    State& s = *state_;
    Connection_Server& server = s.server;
    server.set_payload_max_length(s.setup.body_limit);
    // Connections wait for their requests off the workers (Connection_Server),
    // which take them only with a request to answer.
    server.new_task_queue = [&server] {
        auto* const pool = new Worker_Pool(32, [&server] { server.set_queue(nullptr); });
        server.set_queue(pool);
        return pool;
    };
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-store"},
                                // The page's first address holds the token.
                                {"Referrer-Policy", "no-referrer"},
                                {"Content-Security-Policy",
                                 "default-src 'self'; img-src 'self' blob: data:; "
                                 "frame-ancestors 'none'"}});

    // 0 for a request taken, else the status it was refused with. A refusal
    // closes the connection once it is written (Connection_Server sees to
    // it), as a body left unread would otherwise be taken for the next request.
    auto admitted = [&s](httplib::Request const& req, httplib::Response& res) {
        try {
            s.policy().admit(req);
            return 0;
        } catch (Request_Error const& e) {
            send_error(res, e.status, e.message, e.extra);
            res.set_header("Connection", "close");
            return e.status;
        }
    };
    server.set_pre_routing_handler([admitted](httplib::Request const& req, httplib::Response& res) {
        return admitted(req, res) == 0 ? httplib::Server::HandlerResponse::Unhandled
                                       : httplib::Server::HandlerResponse::Handled;
    });
    // A client that waits to be told to send its body is told only if the
    // request would be taken; otherwise it is given the refusal, not 100.
    server.set_expect_100_continue_handler(
        [admitted](httplib::Request const& req, httplib::Response& res) {
            int const status = admitted(req, res);
            return status == 0 ? 100 : status;
        });

    // Each handler's faults become their status and message.
    auto guarded = [](auto handler) {
        return [handler](httplib::Request const& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (Request_Error const& e) {
                send_error(res, e.status, e.message, e.extra);
            } catch (Description_Error const& e) {
                send_error(res, 400, e.what());
            } catch (std::bad_alloc const&) {
                send_error(res, 500, "out of memory");
            }
        };
    };

    for (std::size_t i = 0; i < editor_asset_count; ++i) {
        Editor_Asset const& a = editor_assets[i];
        auto serve_asset = [&a](httplib::Request const&, httplib::Response& res) {
            res.set_content(reinterpret_cast<char const*>(a.bytes), a.size, a.type);
        };
        server.Get(a.path, serve_asset);
        if (std::string_view(a.path) == "/index.html") server.Get("/", serve_asset);
    }
    // No icon: an empty answer rather than a 404 in the browser's console.
    server.Get("/favicon.ico",
               [](httplib::Request const&, httplib::Response& res) { res.status = 204; });
    server.Get("/api/fields",
               guarded([&s](httplib::Request const&, httplib::Response& res) { s.fields(res); }));
    server.Get("/api/scene", guarded([&s](httplib::Request const&, httplib::Response& res) {
                   s.scene_text(res);
               }));
    server.Post("/api/render", guarded([&s](httplib::Request const& req, httplib::Response& res) {
                    s.render(req, res);
                }));
    server.Post("/api/pick", guarded([&s](httplib::Request const& req, httplib::Response& res) {
                    s.pick(req, res);
                }));
    server.Post("/api/mtl", guarded([&s](httplib::Request const& req, httplib::Response& res) {
                    s.mtl(req, res);
                }));
    server.Get("/api/presets", guarded(serve_presets));
    server.Post("/api/save", guarded([&s](httplib::Request const& req, httplib::Response& res) {
                    s.save(req, res);
                }));

    // What httplib answers by itself (no route, a body past the limit, a
    // request it cannot read) gets a message too.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [&s](httplib::Request const& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            try {
                std::string message;
                switch (res.status) {
                    case 404:
                        message = "no " + zoz7::tools::excerpt(req.method) + " " +
                                  zoz7::tools::quote(req.path) + " here";
                        break;
                    case 413:
                        message = "request body of " +
                                  zoz7::tools::excerpt(req.get_header_value("Content-Length")) +
                                  " bytes; at most " + std::to_string(s.setup.body_limit);
                        break;
                    case 414:
                        message = "request line longer than 8192 bytes";
                        break;
                    default:
                        message = "bad request (HTTP " + std::to_string(res.status) + ")";
                        break;
                }
                send_error(res, res.status, message);
                // A request httplib could not read leaves the rest of the
                // connection unreadable too.
                if (res.status != 404) res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            } catch (std::exception const&) {
                // Out of memory: the status alone.
                return httplib::Server::HandlerResponse::Unhandled;
            }
        }));
    server.set_exception_handler([](httplib::Request const&, httplib::Response& res,
                                    std::exception_ptr e) {
        std::string message = "internal error";
        try {
            std::rethrow_exception(e);
        } catch (std::exception const& x) {
            message =
                "internal error: " + zoz7::tools::excerpt(x.what(), zoz7::tools::file_name_limit);
        } catch (...) {
        }
        send_error(res, 500, message);
    });
}

Editor_Server::~Editor_Server() = default;

int Editor_Server::bind() {
    State& s = *state_;
    std::string const taken =
        "--serve " + zoz7::tools::excerpt(s.setup.host) + " port " + std::to_string(s.setup.port) +
        ": another program (another editor?) is listening on port " + std::to_string(s.setup.port) +
        "; stop it, or choose another port (0: any free one)";
    s.server.set_socket_options([](socket_t socket) { exclusive_listen_options(socket); });
    if (s.setup.port != 0 && is_loopback(s.setup.host) && loopback_port_taken(s.setup.port)) {
        throw File_Error(taken);
    }
    errno = 0;
    int const port = s.setup.port == 0
                         ? s.server.bind_to_any_port(s.setup.host)
                         : (s.server.bind_to_port(s.setup.host, s.setup.port) ? s.setup.port : -1);
    if (port <= 0) {
        if (errno == EADDRINUSE) throw File_Error(taken);
        std::string const why = errno != 0 ? std::strerror(errno) : "cannot bind";
        throw File_Error("--serve: cannot listen on " + zoz7::tools::excerpt(s.setup.host) +
                         " port " + std::to_string(s.setup.port) + ": " + why);
    }
    s.port = port;
    s.server.widen_backlog();
    return port;
}

bool Editor_Server::run() {
    State& s = *state_;
    s.started = true;
    bool ok = true;
    try {
        if (!s.stop_asked) ok = s.server.listen_after_bind();
    } catch (std::exception const& e) {
        // Its threads, or memory for its loop.
        s.failure = zoz7::tools::excerpt(e.what(), zoz7::tools::file_name_limit);
        ok = false;
    }
    s.finished = true;
    return ok;
}

void Editor_Server::stop() {
    State& s = *state_;
    s.stop_asked = true;
    s.jobs.cancel_all();
    s.server.close_connections();
    if (s.started) {
        while (!s.finished && !s.server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    s.server.stop();
}

void Editor_Server::end_now() {
    // A save under way is let finish, so the scene is not cut off mid-write.
    std::lock_guard<std::mutex> lock(state_->save_mutex);
    std::fflush(nullptr);
    std::_Exit(0);
}

std::string Editor_Server::url() const { return state_->url(); }

std::string Editor_Server::page_url() const { return url() + "?token=" + state_->setup.token; }

std::string const& Editor_Server::token() const { return state_->setup.token; }

std::string const& Editor_Server::failure() const { return state_->failure; }

}  // namespace zoz7::preview
