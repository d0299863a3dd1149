// zoz7-preview --serve over HTTP, without a browser: what it answers, what
// it refuses and with which message, and what it writes.
#include "tools/preview/serve/serve.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tools/common/json_reader.h"
#include "tools/preview/image/png_encode.h"
#include "tools/preview/image/png_io.h"
#include "tools/preview/render/pick.h"
#include "tools/preview/render/text_chunks.h"
#include "tools/preview/render/world.h"
#include "tools/preview/scene/mtl.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/serve/request_policy.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace zoz7::preview;
using zoz7::tools::json;
namespace fs = std::filesystem;

std::string read_file(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What zoz7-preview writes for the scene file, with the picture's options.
std::string command_line_png(std::string const& path, int width = 0, int height = 0,
                             int samples = 0, Encoding encoding = Encoding::linear) {
    Scene_Setup scene = read_scene(path);
    if (width != 0) {
        scene.width = width;
        scene.height = height;
    }
    if (samples != 0) scene.samples = samples;
    World world(scene);
    world.set_encoding(encoding);
    std::vector<std::uint8_t> const png =
        encode_png(world.render(4), png_text_chunks(world), 4, encoding);
    return {png.begin(), png.end()};
}

// A server over a copy of small.json (and its image) in a folder of its own.
class Serve_Test : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zoz7_serve_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fs::path(ZOZ7_PREVIEW_SCENES) / "small.json", folder_ / "small.json");
        fs::copy_file(fs::path(ZOZ7_PREVIEW_SCENES) / "two_by_two.png", folder_ / "two_by_two.png");
        scene_path_ = (folder_ / "small.json").string();
        scene_text_ = read_file(scene_path_);
        start(scene_path_);
    }

    void start(std::optional<std::string> scene_file, bool allow_remote = false) {
        Serve_Setup setup;
        setup.scene_file = std::move(scene_file);
        setup.allow_remote = allow_remote;
        setup.threads = 2;
        server_ = std::make_unique<Editor_Server>(setup);
        port_ = server_->bind();
        thread_ = std::thread([this] { server_->run(); });
    }

    void stop() {
        if (!server_) return;
        server_->stop();
        thread_.join();
        server_.reset();
    }

    void TearDown() override {
        stop();
        fs::remove_all(folder_);
    }

    // A client of the page: with the server's token.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        c.set_default_headers({{token_header, server_->token()}});
        return c;
    }

    std::string token_line() const {
        return std::string(token_header) + ": " + server_->token() + "\r\n";
    }

    httplib::Result post(std::string const& path, std::string const& body,
                         httplib::Headers const& headers = {}) const {
        return client().Post(path.c_str(), headers, body, "application/json");
    }

    httplib::Result post(std::string const& path, json const& body,
                         httplib::Headers const& headers = {}) const {
        return post(path, body.dump(), headers);
    }

    static std::string error_of(httplib::Result const& r) {
        return zoz7::tools::parse_json(r->body).at("error").get<std::string>();
    }

    std::vector<std::string> folder_files() const {
        std::vector<std::string> names;
        for (auto const& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    std::string scene_path_;
    std::string scene_text_;
    std::unique_ptr<Editor_Server> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(Serve_Test, RenderIsTheCommandLinesPicture) {
    auto const r = post("/api/render", json{{"scene", scene_text_}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(r->body == command_line_png(scene_path_));

    auto const sized =
        post("/api/render", json{{"scene", scene_text_}, {"size", "30x10"}, {"samples", 2}});
    ASSERT_TRUE(sized);
    EXPECT_TRUE(sized->body == command_line_png(scene_path_, 30, 10, 2));

    // In sRGB, as --encoding srgb writes it; --serve --encoding sets where
    // pictures start, and the page is told.
    json const srgb{{"scene", scene_text_}, {"encoding", "srgb"}};
    std::string const expected = command_line_png(scene_path_, 0, 0, 0, Encoding::srgb);
    EXPECT_TRUE(post("/api/render", srgb)->body == expected);
    EXPECT_NE(expected, r->body);
    auto const bad = post("/api/render", json{{"scene", scene_text_}, {"encoding", "gamma"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(error_of(bad), "request: encoding: expected \"linear\" or \"srgb\"");
    EXPECT_EQ(zoz7::tools::parse_json(client().Get("/api/fields")->body).at("encoding"), "linear");
    stop();
    Serve_Setup setup;
    setup.scene_file = scene_path_;
    setup.encoding = Encoding::srgb;
    server_ = std::make_unique<Editor_Server>(setup);
    port_ = server_->bind();
    thread_ = std::thread([this] { server_->run(); });
    EXPECT_TRUE(post("/api/render", json{{"scene", scene_text_}})->body == expected);
    EXPECT_EQ(zoz7::tools::parse_json(client().Get("/api/fields")->body).at("encoding"), "srgb");
}

// The page is told what the command line warns of, in its words.
TEST_F(Serve_Test, RenderCarriesTheCommandLinesWarnings) {
    std::string const warned = R"({"image": {"width": 8, "height": 8},
      "materials": {"m": {"material": "complex"}, "spare": {"material": "complex"},
                    "ok": {"material": "basic_textured", "fields": {"diffuse_color": [1, 1, 1]}}},
      "objects": [{"kind": "sphere", "material": "m", "center": [0, 0, 0], "radius": 1},
                  {"kind": "sphere", "material": "ok", "center": [0, 0, 0], "radius": 1},
                  {"kind": "sphere", "material": {"material": "complex_textured"},
                   "center": [0, 0, 0], "radius": 1}]})";
    auto const message = [](std::string const& m) {
        return "warning: material " + m +
               " never sets diffuse_color and has no texture over it, so its base colour is 0, "
               "0, 0 and diffuse light adds nothing to it";
    };
    struct Case {
        std::string text;
        std::vector<std::string> materials;
    } const cases[] = {
        {scene_text_, {}},
        {warned, {"m", "objects[2].material"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        auto const r = post("/api/render", json{{"scene", c.text}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        json warnings = zoz7::tools::parse_json(r->get_header_value(warnings_header));
        // Then what --lint finds, by scene key.
        std::string linted;
        while (!warnings.empty() && warnings.back().contains("where")) {
            linted.insert(0, warnings.back().at("where").get<std::string>() + ": " +
                                 warnings.back().at("message").get<std::string>() + "\n");
            warnings.erase(warnings.size() - 1);
        }
        ASSERT_EQ(warnings.size(), c.materials.size()) << warnings.dump();
        std::string said;
        for (std::size_t i = 0; i < c.materials.size(); ++i) {
            EXPECT_EQ(warnings[i].at("material"), c.materials[i]);
            EXPECT_EQ(warnings[i].at("message"), message(c.materials[i]));
            said += "zoz7-preview: " + warnings[i].at("message").get<std::string>() + "\n";
        }
        // What zoz7-preview prints for the same file.
        fs::path const file = folder_ / "warned.json";
        std::ofstream(file, std::ios::binary) << c.text;
        auto const printed = [&](std::string const& options) {
            std::string const command =
                std::string(ZOZ7_PREVIEW_TOOL) + " '" + file.string() + "' " + options;
            std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
            std::string out;
            char buffer[512];
            while (pipe && std::fread(buffer, 1, 1, pipe.get()) == 1) out += buffer[0];
            return out;
        };
        EXPECT_EQ(printed("--quiet -o '" + (folder_ / "warned.png").string() + "' 2>&1 >/dev/null"),
                  said);
        // But for an unset base colour, which is the warning above.
        std::string const lint =
            printed("--lint 2>/dev/null | grep -v ': never set, and with no colour'");
        EXPECT_EQ(lint, linted);
    }
}

// However many materials warn, the header stays small: past its size the
// rest are counted.
TEST_F(Serve_Test, TheWarningsHeaderIsBounded) {
    json scene = zoz7::tools::parse_json(R"({"image": {"width": 4, "height": 4}})");
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        std::string const name = "m" + std::to_string(i) + std::string(40, 'x');
        scene["materials"][name] = {{"material", "complex"}};
        scene["objects"].push_back(
            {{"kind", "sphere"}, {"material", name}, {"center", {0, 0, 0}}, {"radius", 1}});
    }
    auto const r = post("/api/render", json{{"scene", scene.dump()}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    std::string const header = r->get_header_value(warnings_header);
    EXPECT_LE(header.size(), max_warnings_bytes);
    json const warnings = zoz7::tools::parse_json(header);
    ASSERT_GE(warnings.size(), 2u);
    std::size_t const shown = warnings.size() - 1;
    for (std::size_t i = 0; i < shown; ++i) EXPECT_TRUE(warnings[i].contains("material"));
    EXPECT_FALSE(warnings.back().contains("material"));
    // The unset base colours come first; what --lint finds of the scene
    // follows them.
    std::string const message = warnings.back().at("message");
    std::string const suffix =
        " more warnings not shown here (the command line and --lint print them all)";
    ASSERT_EQ(message.rfind("and ", 0), 0u) << message;
    ASSERT_GT(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    EXPECT_GE(std::stoi(message.substr(4)), count - static_cast<int>(shown)) << message;
}

// The scene the page is sent is bounded and is text.
TEST_F(Serve_Test, TheSceneFileIsReadWithinItsLimitAndAsText) {
    auto const version = zoz7::tools::parse_json(client().Get("/api/scene")->body).at("version");
    struct Case {
        char const* name;
        std::string text;
        std::string message;
    } const cases[] = {
        {"past the limit", std::string(max_scene_bytes + 1, ' '),
         scene_path_ + " is longer than 16777216 bytes, the most a scene may be here"},
        {"not UTF-8", scene_text_ + "\xff",
         scene_path_ + " is not UTF-8 text, which the editor cannot show"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(scene_path_, std::ios::binary | std::ios::trunc) << c.text;
        auto const r = client().Get("/api/scene");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        EXPECT_THAT(error_of(r), StartsWith(c.message));
    }
    // A save checks the file within the same limit; it is kept.
    std::ofstream(scene_path_, std::ios::binary | std::ios::trunc) << cases[0].text;
    auto const save = post("/api/save", json{{"scene", scene_text_}, {"version", version}});
    ASSERT_TRUE(save);
    EXPECT_EQ(save->status, 500);
    EXPECT_THAT(error_of(save), StartsWith(cases[0].message));
    EXPECT_EQ(fs::file_size(scene_path_), max_scene_bytes + 1);
}

// A scene file or an image that is a FIFO, or whose size is holes, is
// refused at once rather than holding a worker: each answer comes in
// seconds, and the server still serves.
TEST_F(Serve_Test, OnlyRegularFilesAreReadAndImagesAsFarAsTheirHeaderAllows) {
    auto const started = std::chrono::steady_clock::now();
    std::string const fifo = (folder_ / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path const holes = folder_ / "holes.png";
    fs::copy_file(folder_ / "two_by_two.png", holes);
    fs::resize_file(holes, std::uintmax_t{1} << 40);
    struct Case {
        char const* image;
        std::string message;
    } const images[] = {
        {"fifo.png", "cannot read " + fifo + ": not a regular file (a FIFO)"},
        {"holes.png", holes.string() + ": not a readable PNG (1099511627776 bytes, past the "},
    };
    for (Case const& c : images) {
        SCOPED_TRACE(c.image);
        std::string text = scene_text_;
        text.replace(text.find("two_by_two.png"), 14, c.image);
        for (char const* route : {"/api/render", "/api/pick"}) {
            json request{{"scene", text}, {"size", "48x16"}, {"samples", 1}};
            if (std::string_view(route) == "/api/pick") request.update({{"x", 1}, {"y", 1}});
            auto const r = post(route, request);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 400);
            EXPECT_THAT(error_of(r), HasSubstr("textures.picture.path: " + c.message));
        }
    }

    // The scene file itself, for the page and for a save's check of it.
    auto const version = zoz7::tools::parse_json(client().Get("/api/scene")->body).at("version");
    fs::remove(scene_path_);
    ASSERT_EQ(::mkfifo(scene_path_.c_str(), 0600), 0);
    for (int i = 0; i < 2; ++i) {
        auto const r = i == 0
                           ? client().Get("/api/scene")
                           : post("/api/save", json{{"scene", scene_text_}, {"version", version}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        EXPECT_EQ(error_of(r), "cannot read " + scene_path_ + ": not a regular file (a FIFO)");
    }
    EXPECT_TRUE(fs::is_fifo(scene_path_));
    fs::remove(scene_path_);
    std::ofstream(scene_path_) << scene_text_;
    fs::resize_file(scene_path_, std::uintmax_t{1} << 40);
    auto const sparse = client().Get("/api/scene");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->status, 500);
    EXPECT_THAT(error_of(sparse), StartsWith(scene_path_ + " is longer than 16777216 bytes"));

    auto const fields = client().Get("/api/fields");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->status, 200);
    // Generous for a loaded machine; a wait on the FIFO would be forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// The server keeps the scene's decoded images between renders, but a
// picture is always of the image as the file holds it now.
TEST_F(Serve_Test, RenderReadsAChangedImageAgain) {
    json const render{{"scene", scene_text_}, {"size", "48x16"}, {"samples", 1}};
    auto const first = post("/api/render", render);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->body == command_line_png(scene_path_, 48, 16, 1));
    auto const again = post("/api/render", render);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->body == first->body);

    // Another 2 x 2 image of the same size in bytes, its time set back.
    fs::path const image = folder_ / "two_by_two.png";
    auto const when = fs::last_write_time(image);
    Rgba8_Image other = read_png(image.string(), max_side);
    for (std::uint8_t& b : other.pixels) b = static_cast<std::uint8_t>(255 - b);
    other.pixels[3] = other.pixels[7] = other.pixels[11] = other.pixels[15] = 255;
    std::vector<std::uint8_t> const bytes = encode_png(other, {}, 1);
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    fs::last_write_time(image, when);
    auto const changed = post("/api/render", render);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    std::string const expected = command_line_png(scene_path_, 48, 16, 1);
    EXPECT_TRUE(changed->body == expected);
    EXPECT_FALSE(changed->body == first->body);
}

TEST_F(Serve_Test, PickIsTheCommandLinesAccount) {
    auto const r = post("/api/pick", json{{"scene", scene_text_}, {"x", 24}, {"y", 8}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    World const world(read_scene(scene_path_));
    EXPECT_EQ(r->body, pick_report(world, 24, 8));
}

// What the page's "Download MTL" gets: --export-mtl's file.
TEST_F(Serve_Test, MtlIsTheCommandLinesExport) {
    auto const r = post("/api/mtl", json{{"scene", scene_text_}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, export_mtl(read_scene(scene_path_)));
    auto const refused = post("/api/mtl", json{{"scene", "{\"objects\": 1}"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

TEST_F(Serve_Test, TheSceneAndTheFieldTable) {
    auto const scene = client().Get("/api/scene");
    ASSERT_TRUE(scene);
    json const s = zoz7::tools::parse_json(scene->body);
    EXPECT_EQ(s.at("text"), scene_text_);
    EXPECT_EQ(s.at("name"), scene_path_);
    EXPECT_EQ(s.at("file"), true);

    auto const fields = client().Get("/api/fields");
    ASSERT_TRUE(fields);
    json const f = zoz7::tools::parse_json(fields->body);
    ASSERT_EQ(f.at("materials").size(), 3u);
    json const& complex = f.at("materials").at(1);
    EXPECT_EQ(complex.at("name"), "complex");
    EXPECT_EQ(complex.at("rows").at(1).at("name"), "ambient_color");
    EXPECT_EQ(complex.at("rows").at(1).at("kind"), "color");
    EXPECT_EQ(complex.at("rows").at(1).at("default"), "0, 0, 0");

    auto const page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_THAT(page->body, HasSubstr("/editor.js"));
    EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html"));
}

// Bad input: a 4xx with the message the command line gives, and the server
// goes on.
TEST_F(Serve_Test, BadInputGetsTheCommandLinesMessage) {
    std::string const bad_field =
        R"({"materials": {"m": {"material": "complex", "fields": {"shininess": 1}}}})";
    struct Case {
        char const* path;
        std::string body;
        int status;
        std::string message;
    } const cases[] = {
        {"/api/render", "{bad", 400, "request: column 2: invalid JSON"},
        {"/api/render", "[1]", 400, "request: expected an object"},
        {"/api/render", json{{"scene", scene_text_}, {"colour", 1}}.dump(), 400,
         "request: unknown key \"colour\""},
        {"/api/render", "{}", 400, "request: scene is missing"},
        {"/api/render", json{{"scene", 5}}.dump(), 400, "request: scene: expected a string"},
        {"/api/render", json{{"scene", "{"}}.dump(), 400, scene_path_ + ": column 2: invalid JSON"},
        {"/api/render", json{{"scene", R"({"x": 1})"}}.dump(), 400,
         scene_path_ + ": x: unknown key"},
        {"/api/render", json{{"scene", bad_field}}.dump(), 400,
         scene_path_ + ": materials.m.fields.shininess: no field \"shininess\""},
        {"/api/render", json{{"scene", scene_text_}, {"size", "0x5"}}.dump(), 400,
         "--size 0 is out of range 1..8192"},
        {"/api/render", json{{"scene", scene_text_}, {"size", "10by10"}}.dump(), 400,
         "--size: expected two numbers separated by 'x', got \"10by10\""},
        {"/api/render", json{{"scene", scene_text_}, {"samples", 65}}.dump(), 400,
         "--samples 65 is out of range 1..64"},
        {"/api/pick", json{{"scene", scene_text_}, {"x", 48}, {"y", 0}}.dump(), 400,
         "--pick 48 is out of range 0..47"},
        {"/api/pick", json{{"scene", scene_text_}}.dump(), 400,
         "request: x and y are the pixel to pick"},
        {"/api/save", json{{"scene", bad_field}}.dump(), 400,
         scene_path_ + ": materials.m.fields.shininess: no field \"shininess\""},
        {"/api/nothing", "{}", 404, "no POST \"/api/nothing\" here"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 80));
        auto const r = post(c.path, c.body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_THAT(error_of(r), StartsWith(c.message));
    }
    auto const missing = client().Get("/nothing/here");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(error_of(missing), "no GET \"/nothing/here\" here");

    // Still serving, and nothing written.
    auto const after = post("/api/render", json{{"scene", scene_text_}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(read_file(scene_path_), scene_text_);
}

// Everything the server answers to one request written as is, up to its
// closing the connection (or 30 s).
std::string raw_exchange(int port, std::string const& request) {
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&to), sizeof to) == 0) {
        // The server may close before all of a refused body is sent.
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// A socket connected to the server, or -1.
int connect_to(int port) {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr const*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A render that takes minutes, as its whole request.
std::string long_render_request(int port, std::string const& token) {
    std::string const body = json{
        {"scene", std::string(default_scene_text())},
        {"size", "4096x4096"},
        {"samples", 64}}.dump();
    return "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
           token_header + ": " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

double cpu_seconds() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// A render whose client has gone is cancelled between rows, as a
// superseded one is: the server's threads are idle a moment later.
TEST_F(Serve_Test, ARenderWhoseClientHasGoneStops) {
    std::string const request = long_render_request(port_, server_->token());
    int const fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    double const before = cpu_seconds();
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double const rendering = cpu_seconds() - before;
    ::close(fd);
    // A row of the render takes well under a second, even under sanitizers.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double const after = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_GT(rendering, 0.1);              // it did start, on two threads
    EXPECT_LT(cpu_seconds() - after, 0.5);  // and stopped: 4 s were it running on
}

// Requests sent one behind another on a connection are each answered, in
// order; one that asks for the close is the last.
TEST_F(Serve_Test, PipelinedRequestsAreAnsweredInOrder) {
    std::string const host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    std::string const answer = raw_exchange(
        port_, "GET /api/fields HTTP/1.1\r\n" + host + token_line() + "\r\n" +
                   "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n" + "GET /nowhere HTTP/1.1\r\n" +
                   host + token_line() + "Connection: close\r\n\r\n" +
                   "GET /api/fields HTTP/1.1\r\n" + host + token_line() + "\r\n");
    std::vector<std::string> statuses;
    for (std::size_t at = answer.find("HTTP/1.1 "); at != std::string::npos;
         at = answer.find("HTTP/1.1 ", at + 1)) {
        statuses.push_back(answer.substr(at + 9, 3));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"200", "204", "404"}));
    EXPECT_THAT(answer, HasSubstr("\"max_side\""));
    EXPECT_THAT(answer, HasSubstr(R"(no GET \"/nowhere\" here)"));
}

// Clients that send slowly or not at all take no worker: a request is
// answered within a second beside 200 connections whose requests have not
// come whole and 500 that have sent nothing; the idle ones, past the limit
// of one client's connections, are closed first; a request that does not
// come whole in its time is answered 408.
TEST_F(Serve_Test, SlowAndIdleClientsHoldNoWorker) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 2000) GTEST_SKIP() << "only " << files.rlim_cur << " open files";
    std::string const partial =
        "GET /api/fields HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
        token_line() + "X-Slow: ";
    std::vector<int> slow, idle;
    auto const began = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        slow.push_back(connect_to(port_));
        ::send(slow.back(), partial.data(), partial.size(), MSG_NOSIGNAL);
    }
    for (int i = 0; i < 500; ++i) idle.push_back(connect_to(port_));
    EXPECT_EQ(std::count(slow.begin(), slow.end(), -1) + std::count(idle.begin(), idle.end(), -1),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 3; ++i) {
        auto const asked = std::chrono::steady_clock::now();
        auto const r = client().Get("/api/fields");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // Within a second, with a margin for a loaded machine (held
        // workers took 20 s and more).
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    }
    // Of one client (all of them here), 256 connections at once: the slow
    // ones are kept, the idle ones that came first are closed.
    auto const closed = [](int fd) {
        char byte;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(closed(idle.front()));
    EXPECT_FALSE(closed(idle.back()));
    EXPECT_FALSE(closed(slow.front()));
    // The slow ones are answered 408 at their time's end (10 s).
    timeval limit{20, 0};
    ::setsockopt(slow.front(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer[256] = "";
    ssize_t const n = ::recv(slow.front(), answer, sizeof answer - 1, 0);
    EXPECT_THAT(std::string(answer, n > 0 ? static_cast<std::size_t>(n) : 0),
                StartsWith("HTTP/1.1 408 Request Timeout\r\n"));
    EXPECT_GT(std::chrono::steady_clock::now() - began, std::chrono::seconds(9));
    for (int fd : slow) ::close(fd);
    for (int fd : idle) ::close(fd);
}

// A body is refused from the length its request gives, before any byte of
// it is read or the client is told to send it: the head alone is answered.
TEST_F(Serve_Test, BodiesPastTheLimitAreRefusedFromTheirLength) {
    std::string const head =
        "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
        token_line() + "Content-Type: application/json\r\n";
    std::string const limit = std::to_string(max_request_bytes);
    std::string const small = json{{"scene", scene_text_}}.dump();
    struct Case {
        char const* name;
        std::string request;
        std::string answer;   // how the answer starts
        std::string message;  // in it
    } const cases[] = {
        {"one byte past",
         head + "Content-Length: " + std::to_string(max_request_bytes + 1) + "\r\n\r\n",
         "HTTP/1.1 413",
         "request body of " + std::to_string(max_request_bytes + 1) + " bytes; at most " + limit},
        {"a terabyte", head + "Content-Length: 1000000000000\r\n\r\n", "HTTP/1.1 413",
         "request body of 1000000000000 bytes; at most " + limit},
        {"a terabyte, waiting for 100",
         head + "Content-Length: 1000000000000\r\nExpect: 100-continue\r\n\r\n", "HTTP/1.1 413",
         "request body of 1000000000000 bytes"},
        {"waiting for 100 without the token",
         "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
             "Expect: 100-continue\r\n\r\n",
         "HTTP/1.1 403", "needs the editor's token"},
        {"past 64 bits", head + "Content-Length: 99999999999999999999999\r\n\r\n", "HTTP/1.1 400",
         "request: Content-Length \\\"99999999999999999999999\\\" is not a number"},
        {"not UTF-8", head + "Content-Length: 99999999999\xff\xfe\r\n\r\n", "HTTP/1.1 400",
         "request: Content-Length \\\"99999999999\\\\xff\\\\xfe\\\" is not a number of bytes"},
        {"two lengths", head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "HTTP/1.1 400",
         "request: Content-Length given twice, differently"},
        {"on a GET",
         "GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
             token_line() + "Content-Length: 1000000000000\r\n\r\n",
         "HTTP/1.1 413", "request body of 1000000000000 bytes"},
        {"within the limit, waiting for 100",
         head + "Content-Length: " + std::to_string(small.size()) +
             "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n" + small,
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", "image/png"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const start = std::chrono::steady_clock::now();
        std::string const answer = raw_exchange(port_, c.request);
        EXPECT_THAT(answer, StartsWith(c.answer));
        EXPECT_THAT(answer, HasSubstr(c.message));
        if (c.answer != "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK") {
            EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
            EXPECT_THAT(answer, HasSubstr("Connection: close"));
            // The JSON of the answer reads, whatever bytes it quotes.
            EXPECT_NO_THROW(zoz7::tools::parse_json(answer.substr(answer.find("\r\n\r\n") + 4)));
        }
        // At once: not the time a terabyte, or a wait for more, would take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    }
    auto const after = post("/api/render", json{{"scene", scene_text_}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// A request as written, the status of its answer and what its message holds.
struct Raw_Case {
    char const* name;
    std::string request;
    char const* status;
    char const* message;
};

// Bytes of the request that go into a message are quoted (\xHH), so that
// the answer is JSON whatever they are, and the server goes on.
TEST_F(Serve_Test, OutsideBytesAreQuotedInTheAnswer) {
    std::string const host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    std::string const render = "POST /api/render HTTP/1.1\r\n" + host + token_line();
    std::string const json_body = "Content-Type: application/json\r\nContent-Length: 2\r\n";
    Raw_Case const cases[] = {
        {"Host", "GET /api/scene HTTP/1.1\r\nHost: \xff\xfe:1\r\n\r\n", "403",
         "Host \"\\xff\\xfe:1\" is not this server's name"},
        {"Origin", render + json_body + "Origin: http://\xc3\x28\r\n\r\n{}", "403",
         "request from another origin (http://\\xc3()"},
        {"Sec-Fetch-Site", render + json_body + "Sec-Fetch-Site: \x80\r\n\r\n{}", "403",
         "(Sec-Fetch-Site: \\x80)"},
        {"Transfer-Encoding",
         render + "Content-Type: application/json\r\nTransfer-Encoding: \xfe\r\n\r\n", "411",
         "not \"\\xfe\" transfer encoding"},
        {"Content-Encoding", render + json_body + "Content-Encoding: \xf0\x9f\r\n\r\n{}", "415",
         "not Content-Encoding \"\\xf0\\x9f\""},
        {"path", "GET /\xe2\x82 HTTP/1.1\r\n" + host + token_line() + "Connection: close\r\n\r\n",
         "404", "no GET \"/\\xe2\\x82\" here"},
    };
    for (Raw_Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const answer = raw_exchange(port_, c.request);
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status));
        std::size_t const body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << answer;
        json const error = zoz7::tools::parse_json(answer.substr(body + 4));
        EXPECT_THAT(error.at("error").get<std::string>(), HasSubstr(c.message));
    }
    auto const after = post("/api/render", json{{"scene", scene_text_}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// A request's head is bounded: at most 100 headers and 64 KiB in all here,
// and 8 KiB a line in httplib; a refusal closes the connection, so that
// nothing sent after it is taken for a request.
TEST_F(Serve_Test, HeadsPastTheirBoundsAreRefused) {
    std::string const start =
        "GET /api/fields HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
        token_line();
    auto const headers = [](int count, std::size_t size) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += "X-" + std::to_string(i) + ": " + std::string(size, 'v') + "\r\n";
        }
        return out;
    };
    std::string const then = "GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\n" + token_line() + "\r\n";
    Raw_Case const cases[] = {
        {"100 headers", start + headers(97, 8) + "Connection: close\r\n\r\n", "200", "materials"},
        {"101 headers", start + headers(99, 8) + "\r\n" + then, "431",
         "request header fields too large: 101 headers"},
        {"64 KiB in all", start + headers(9, 8000) + "\r\n" + then, "431",
         "bytes; at most 100 and 65536"},
        {"a header line past 8 KiB", start + headers(1, 8200) + "\r\n" + then, "400", ""},
        {"a request line past 8 KiB",
         "GET /" + std::string(8200, 'a') +
             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n" + then,
         "414", ""},
    };
    for (Raw_Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const began = std::chrono::steady_clock::now();
        std::string const answer = raw_exchange(port_, c.request);
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status));
        EXPECT_THAT(answer, HasSubstr(c.message));
        // One answer, not the request sent after; at once, or after
        // httplib's keep-alive (a second) for a line it refused itself.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer.substr(0, 400);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    }
}

// The body limit holds whatever the framing: a body is taken only with its
// length said up front and uncompressed, so a chunked or compressed one
// cannot grow past the limit as it is read.
TEST_F(Serve_Test, BodiesWithoutALengthOrCompressedAreRefused) {
    std::string const head =
        "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
        token_line();
    std::string chunked = head +
                          "Content-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 48; ++i) chunked += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    chunked += "0\r\n\r\n";
    Raw_Case const cases[] = {
        {"chunked, 3 MiB", chunked, "411", "not \\\"chunked\\\" transfer encoding"},
        {"gzip",
         head + "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"
                "Content-Length: 4\r\n\r\nabcd",
         "415", "not Content-Encoding \\\"gzip\\\""},
        {"no length", head + "Content-Type: application/json\r\nConnection: close\r\n\r\n{}", "411",
         "Content-Length expected"},
        {"another media type",
         head + "Content-Type: application/jsonx\r\nContent-Length: 2\r\n\r\n{}", "415",
         "expected Content-Type application/json"},
    };
    for (Raw_Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const answer = raw_exchange(port_, c.request);
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status));
        EXPECT_THAT(answer, HasSubstr(c.message));
    }
    auto const after = post("/api/render", json{{"scene", scene_text_}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// text with the first from made to: a value edited in the file's own form.
std::string with(std::string text, std::string const& from, std::string const& to) {
    std::size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The page sends the scene laid out its own way, with typed numbers as
// strings; the file keeps its layout, and only the values edited change.
TEST_F(Serve_Test, SaveChangesTheValuesEditedAndNothingElse) {
    json page = zoz7::tools::parse_json(scene_text_);
    page["view"]["width"] = "7.25";
    page["materials"]["floor"]["fields"]["diffuse_color"][1] = "0.5";
    page["lights"][1]["color"][2] = "bits:3f000000";
    page["objects"][1]["radius"] = "0x1p-1";
    auto const r = post("/api/save", json{{"scene", page.dump(4)}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    std::string expected = with(scene_text_, "\"width\": 7.5", "\"width\": 7.25");
    expected = with(expected, "[0.8, 0.8, 0.8]", "[0.8, 0.5, 0.8]");
    expected = with(expected, "[0.8, 0.8, 0.7]", "[0.8, 0.8, \"bits:3f000000\"]");
    expected = with(expected, "\"radius\": 1, \"material\": \"pictured\"",
                    "\"radius\": \"0x1p-1\", \"material\": \"pictured\"");
    EXPECT_EQ(read_file(scene_path_), expected);
    EXPECT_EQ(folder_files(), (std::vector<std::string>{"small.json", "two_by_two.png"}));

    // A field added gets a line of the file's style; one removed goes
    // with its separator; "-0" stays a string, as a number would lose its sign.
    page["materials"]["pictured"]["fields"]["specular_exponent"] = "45";
    page["objects"][2]["material"]["fields"].erase("ambient_color");
    page["objects"][2]["center"][0] = "-0";
    auto const again = post("/api/save", json{{"scene", page.dump()}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    expected = with(expected, "\"fields\": {\"diffuse_color\": [1, 1, 1]},\n",
                    "\"fields\": {\"diffuse_color\": [1, 1, 1], \"specular_exponent\": 45},\n");
    expected = with(expected,
                    "[0.8, 0.5, 0.2],\n                                                   "
                    "\"ambient_color\": [0.2, 0.1, 0]}",
                    "[0.8, 0.5, 0.2]}");
    expected = with(expected, "\"center\": [0, 0, 0]", "\"center\": [\"-0\", 0, 0]");
    EXPECT_EQ(read_file(scene_path_), expected);
    // Saved with numbers, it renders as the page's strings do.
    EXPECT_EQ(command_line_png(scene_path_),
              post("/api/render", json{{"scene", page.dump()}})->body);

    // A scene written with numbers as strings reads as before, and a save
    // that changes nothing leaves it so.
    std::string const strings = with(scene_text_, "\"width\": 7.5", "\"width\": \"7.5\"");
    { std::ofstream(scene_path_, std::ios::binary) << strings; }
    EXPECT_EQ(command_line_png(scene_path_),
              post("/api/render", json{{"scene", scene_text_}})->body);
    ASSERT_EQ(post("/api/save", json{{"scene", strings}})->status, 200);
    EXPECT_EQ(read_file(scene_path_), strings);
}

// Save replaces only the file the page was given, unless told to: another
// program's change, or another tab's save, is not lost without a word.
TEST_F(Serve_Test, SaveKeepsAFileChangedSinceItWasRead) {
    auto const version_of = [](httplib::Result const& r) {
        return zoz7::tools::parse_json(r->body).at("version").get<std::string>();
    };
    auto const loaded = client().Get("/api/scene");
    ASSERT_TRUE(loaded);
    std::string const first = version_of(loaded);

    // Two tabs over the same version: the first saves, the second is told.
    std::string const tab_one = with(scene_text_, "7.5", "7.25");
    auto const one = post("/api/save", json{{"scene", tab_one}, {"version", first}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->status, 200);
    std::string const after_one = version_of(one);
    EXPECT_NE(after_one, first);
    std::string const tab_two = with(scene_text_, "7.5", "7");
    auto const two = post("/api/save", json{{"scene", tab_two}, {"version", first}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->status, 409);
    EXPECT_EQ(error_of(two), scene_path_ +
                                 " changed on disk since the page loaded it: reload it, or save "
                                 "again to replace it");
    EXPECT_EQ(zoz7::tools::parse_json(two->body).at("conflict"), true);
    EXPECT_EQ(read_file(scene_path_), tab_one);

    // The version a save gives is the next save's.
    auto const again = post(
        "/api/save",
        json{{"scene", with(tab_one, "\"samples\": 4", "\"samples\": 2")}, {"version", after_one}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    std::string const current = version_of(again);
    EXPECT_EQ(version_of(client().Get("/api/scene")), current);

    // Another program's change: the same size, written in place, is seen;
    // then an explicit force replaces it.
    std::string const theirs = with(read_file(scene_path_), "7.25", "7.75");
    {
        std::ofstream out(scene_path_, std::ios::binary | std::ios::in);
        out << theirs;
    }
    auto const refused = post("/api/save", json{{"scene", scene_text_}, {"version", current}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(read_file(scene_path_), theirs);
    auto const forced =
        post("/api/save", json{{"scene", scene_text_}, {"version", current}, {"force", true}});
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->status, 200);
    EXPECT_EQ(read_file(scene_path_), scene_text_);

    // Two tabs saving over one version at the same moment: one wins, the
    // other is told, and the file is the winner's whole.
    std::string const shared = version_of(forced);
    std::vector<std::optional<httplib::Result>> tabs(2);
    std::vector<std::string> const texts{with(scene_text_, "7.5", "7.0"),
                                         with(scene_text_, "7.5", "8")};
    std::vector<std::thread> savers;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        savers.emplace_back([&, i] {
            tabs[i].emplace(post("/api/save", json{{"scene", texts[i]}, {"version", shared}}));
        });
    }
    for (std::thread& t : savers) t.join();
    ASSERT_TRUE(tabs[0] && *tabs[0] && tabs[1] && *tabs[1]);
    int const statuses[] = {(*tabs[0])->status, (*tabs[1])->status};
    EXPECT_TRUE((statuses[0] == 200 && statuses[1] == 409) ||
                (statuses[0] == 409 && statuses[1] == 200))
        << statuses[0] << " " << statuses[1];
    std::size_t const winner = statuses[0] == 200 ? 0 : 1;
    EXPECT_EQ(read_file(scene_path_), texts[winner]);

    // A file removed since is a change too.
    std::string const last = version_of(*tabs[winner]);
    fs::remove(scene_path_);
    auto const gone = post("/api/save", json{{"scene", scene_text_}, {"version", last}});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 409);
    EXPECT_FALSE(fs::exists(scene_path_));

    auto const bad = post("/api/save", json{{"scene", scene_text_}, {"force", "yes"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(error_of(bad), "request: force: expected true or false");
    EXPECT_EQ(folder_files(), (std::vector<std::string>{"two_by_two.png"}));
}

// A page elsewhere (a form or script of another site, or a name made to
// point at loopback) can neither save nor render.
TEST_F(Serve_Test, RequestsFromElsewhereAreRefused) {
    std::string const here = "127.0.0.1:" + std::to_string(port_);
    json const save{{"scene", scene_text_ + " "}};
    struct Case {
        httplib::Headers headers;
        int status;
        char const* message;
    } const cases[] = {
        {{{"Origin", "http://evil.example"}},
         403,
         "request from another origin (http://evil.example)"},
        {{{"Origin", "http://127.0.0.1:1"}}, 403, "request from another origin"},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403, "request from another site"},
        {{{"Host", "evil.example:" + std::to_string(port_)},
          {"Origin", "http://evil.example:" + std::to_string(port_)}},
         403,
         "Host \"evil.example:"},
        {{{"Host", "127.0.0.1:1"}}, 403, "Host \"127.0.0.1:1\" is not this server's name"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        auto const r = post("/api/save", save, c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_THAT(error_of(r), StartsWith(c.message));
    }
    // A form can only send a few content types.
    auto const form = client().Post("/api/save", save.dump(), "text/plain");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
    EXPECT_EQ(read_file(scene_path_), scene_text_);

    // This server's own page, by any loopback name.
    for (std::string const& host : {here, "localhost:" + std::to_string(port_)}) {
        auto const r =
            post("/api/save", save,
                 {{"Host", host}, {"Origin", "http://" + host}, {"Sec-Fetch-Site", "same-origin"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << host;
    }
}

// Another user's program on this machine can reach the port but has not
// the token: it is given the page's files, which hold nothing of the
// user's, and nothing else.
TEST_F(Serve_Test, EveryRequestButThePagesFilesNeedsTheToken) {
    std::string const token = server_->token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
    std::string off_by_one = token;
    off_by_one.back() = off_by_one.back() == '0' ? '1' : '0';
    std::string const upper = [&] {
        std::string u = token;
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }();
    std::optional<std::string> const wrong[] = {
        std::nullopt, "", off_by_one, token.substr(0, 63), token + "0", upper, token.substr(0, 1),
    };
    json const save{{"scene", scene_text_ + " "}};
    std::string const expected =
        "this request needs the editor's token: open the editor by the URL that zoz7-preview "
        "printed when it started, http://127.0.0.1:" +
        std::to_string(port_) + "/?token=...";
    for (std::optional<std::string> const& given : wrong) {
        SCOPED_TRACE(given ? "\"" + *given + "\"" : "none");
        httplib::Headers headers;
        if (given) headers.emplace(token_header, *given);
        httplib::Client c("127.0.0.1", port_);
        std::vector<httplib::Result> answers;
        for (char const* path : {"/api/fields", "/api/scene", "/nothing/here"}) {
            answers.push_back(c.Get(path, headers));
        }
        for (char const* path : {"/api/render", "/api/pick", "/api/save", "/api/nothing"}) {
            answers.push_back(c.Post(path, headers, save.dump(), "application/json"));
        }
        for (httplib::Result const& r : answers) {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 403);
            EXPECT_EQ(error_of(r), expected);
            EXPECT_EQ(r->body.find(token), std::string::npos);
        }
    }
    EXPECT_EQ(read_file(scene_path_), scene_text_);

    // The page's own files, with or without a token in the address.
    httplib::Client c("127.0.0.1", port_);
    for (char const* path : {"/", "/?token=wrong", "/index.html", "/editor.js", "/editor.css"}) {
        auto const r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->body.find(token), std::string::npos) << path;
        EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    }
    auto const icon = c.Get("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 204);
    // But only as files to read.
    auto const posted = c.Post("/", save.dump(), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 403);

    // With the token, the same server answers.
    auto const r = post("/api/save", save);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // Serving beyond loopback asks for it all the same.
    stop();
    start(scene_path_, true);
    httplib::Client remote("127.0.0.1", port_);
    auto const without = remote.Get("/api/scene");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status, 403);
    auto const with = client().Get("/api/scene");
    ASSERT_TRUE(with);
    EXPECT_EQ(with->status, 200);
}

// Each server makes its own; a script gives one with --token-file.
TEST(Serve_Token, RandomTokensDifferAndTokenFilesAreChecked) {
    std::string const a = random_token(), b = random_token();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);

    fs::path const folder =
        fs::temp_directory_path() / ("zoz7_token_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto const write = [&](std::string const& name, std::string const& text,
                           fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
        fs::path const p = folder / name;
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, mode);
        return p.string();
    };
    std::string const good(40, 'k');
    EXPECT_EQ(read_token_file(write("plain", good)), good);
    EXPECT_EQ(read_token_file(write("line", good + "\n")), good);
    EXPECT_EQ(read_token_file(write("crlf", good + "\r\n")), good);
    EXPECT_EQ(read_token_file(write("all", "Az09-._~" + std::string(24, 'x'))),
              "Az09-._~" + std::string(24, 'x'));
    EXPECT_EQ(read_token_file(write("owner_only", good, fs::perms::owner_read)), good);

    std::string const fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Bad {
        std::string path;
        std::string message;
    } const bad[] = {
        {write("empty", ""), ": the file is empty; it must have at least 32"},
        {write("newline", "\n"), ": the file is empty"},
        {write("short", std::string(31, 'k')), ": the token has only 31 characters; it must have"},
        {write("space", good + " "), ": the token may hold only letters, digits and - . _ ~"},
        {write("two_lines", good + "\n" + good), "not \"\\x0a\""},
        {write("binary", good + "\xff"), "not \"\\xff\""},
        {write("long", std::string(1025, 'k')), ": the token is longer than 1024 characters"},
        {write("huge", std::string(1 << 20, 'k')), ": the token is longer than 1024 characters"},
        {write("group", good, fs::perms::owner_read | fs::perms::group_read),
         ": other users may read or write it (mode 0440)"},
        {write("world", good,
               fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read),
         ": other users may read or write it (mode 0604), and with the token they could use the "
         "editor as you: chmod 600 it"},
        {write("group_write", good, fs::perms::owner_read | fs::perms::group_write), "(mode 0420)"},
        {folder.string(), ": not a regular file"},
        {fifo, ": not a regular file"},
        {(folder / "missing").string(), ": No such file or directory"},
    };
    for (Bad const& c : bad) {
        SCOPED_TRACE(c.path);
        try {
            read_token_file(c.path);
            ADD_FAILURE() << "taken";
        } catch (File_Error const& e) {
            EXPECT_THAT(e.what(), StartsWith("--token-file " + c.path));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    fs::remove_all(folder);
}

TEST_F(Serve_Test, SaveWithoutASceneFileIsRefused) {
    stop();
    start(std::nullopt);
    auto const scene = client().Get("/api/scene");
    ASSERT_TRUE(scene);
    EXPECT_EQ(zoz7::tools::parse_json(scene->body).at("text"), default_scene_text());
    auto const r = post("/api/save", json{{"scene", std::string(default_scene_text())}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);
    EXPECT_THAT(error_of(r), StartsWith("no scene file to save to"));
    EXPECT_EQ(read_file(scene_path_), scene_text_);
}

// A render that a newer one of the same tab and lane replaces stops between
// rows; other tabs' renders go on side by side.
TEST_F(Serve_Test, ANewerRenderOfTheSameLaneCancelsTheOlder) {
    // Far longer than the test would wait, unless cancelled.
    json const slow{{"scene", scene_text_},
                    {"size", "4000x4000"},
                    {"samples", 64},
                    {"tab", "t"},
                    {"lane", "A"}};
    std::optional<httplib::Result> first;
    std::atomic<bool> older_done{false};
    auto const start = std::chrono::steady_clock::now();
    std::thread older([&] {
        first.emplace(post("/api/render", slow));
        older_done = true;
    });
    // Under load the newer request can reach the server before the older
    // one, which then runs on; each newer one sent after it cancels it.
    std::optional<httplib::Result> newer;
    for (int tries = 0; tries < 60 && !older_done; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        newer.emplace(
            post("/api/render", json{{"scene", scene_text_}, {"tab", "t"}, {"lane", "A"}}));
        for (int i = 0; i < 10 && !older_done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    older.join();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->status, 409);
    EXPECT_EQ(error_of(*first), "superseded by a newer render");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(newer && *newer);
    EXPECT_EQ((*newer)->status, 200);

    std::string const expected = command_line_png(scene_path_);
    std::vector<std::optional<httplib::Result>> results(4);
    std::vector<std::thread> tabs;
    for (std::size_t i = 0; i < results.size(); ++i) {
        tabs.emplace_back([&, i] {
            results[i].emplace(
                post("/api/render",
                     json{{"scene", scene_text_}, {"tab", std::to_string(i)}, {"lane", "A"}}));
        });
    }
    for (std::thread& t : tabs) t.join();
    for (auto const& r : results) {
        ASSERT_TRUE(r && *r);
        EXPECT_EQ((*r)->status, 200);
        EXPECT_TRUE((*r)->body == expected);
    }
}

// With the page's order of its requests, newer is by that order, not by
// arrival: an older request arriving last neither cancels the newer nor
// runs, whichever of the two reached the server first.
TEST_F(Serve_Test, ANewerRenderByThePagesOrderIsNotCancelledByAnOlder) {
    auto const slow = [&](int seq) {
        return json{{"scene", scene_text_}, {"size", "4000x4000"}, {"samples", 64},
                    {"tab", "t"},           {"lane", "A"},         {"seq", seq}};
    };
    std::optional<httplib::Result> ten, nine;
    std::thread newer([&] { ten.emplace(post("/api/render", slow(10))); });
    std::thread older([&] { nine.emplace(post("/api/render", slow(9))); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const last =
        post("/api/render", json{{"scene", scene_text_}, {"tab", "t"}, {"lane", "A"}, {"seq", 11}});
    newer.join();
    older.join();
    ASSERT_TRUE(ten && *ten && nine && *nine && last);
    EXPECT_EQ((*nine)->status, 409);
    EXPECT_EQ((*ten)->status, 409);
    EXPECT_EQ(last->status, 200);
    EXPECT_EQ(last->body, command_line_png(scene_path_));
    // Done, the newest order stays: an older one is refused at once.
    auto const late =
        post("/api/render", json{{"scene", scene_text_}, {"tab", "t"}, {"lane", "A"}, {"seq", 10}});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 409);
    EXPECT_EQ(error_of(late), "superseded by a newer render");
    auto const bad =
        post("/api/render", json{{"scene", scene_text_}, {"tab", "t"}, {"lane", "A"}, {"seq", -1}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(error_of(bad), "request: seq: expected a whole number");
}

TEST(Render_Cancel, ACancelledRenderStopsAndAnUncancelledOneIsTheSame) {
    Scene_Setup scene = default_scene();
    scene.width = 64;
    scene.height = 32;
    World const world(scene);
    std::atomic<bool> cancel{false};
    EXPECT_EQ(world.render(3, {}, &cancel).pixels, world.render(3).pixels);
    cancel = true;
    Rgba8_Image const stopped = world.render(3, {}, &cancel);
    EXPECT_EQ(stopped.width, 64);  // no row begun: left as allocated
    EXPECT_TRUE(std::all_of(stopped.pixels.begin(), stopped.pixels.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(Serve_Address, ParsedAsTheCommandLineWritesIt) {
    EXPECT_EQ(parse_serve_address("8080"), (std::pair<std::string, int>{"127.0.0.1", 8080}));
    EXPECT_EQ(parse_serve_address("0"), (std::pair<std::string, int>{"127.0.0.1", 0}));
    EXPECT_EQ(parse_serve_address("localhost:9"), (std::pair<std::string, int>{"localhost", 9}));
    EXPECT_EQ(parse_serve_address("[::1]:65535"), (std::pair<std::string, int>{"::1", 65535}));
    struct Bad {
        char const* text;
        char const* message;
    } const bad[] = {
        {"", "--serve: expected a port number, got \"\""},
        {"80a", "--serve: expected a port number, got \"80a\""},
        {"65536", "--serve: port 65536 is out of range 0..65535"},
        {":80", "--serve: no host before the port in \":80\""},
        {"::1:80", "--serve: an IPv6 address goes in brackets"},
        {"[::1]80", "--serve: expected [HOST:]PORT"},
    };
    for (Bad const& b : bad) {
        try {
            parse_serve_address(b.text);
            ADD_FAILURE() << b.text << " was taken";
        } catch (Usage_Error const& e) {
            EXPECT_THAT(e.what(), StartsWith(b.message)) << b.text;
        }
    }
}

TEST(Serve_Address, OnlyLoopbackWithoutAllowRemote) {
    for (char const* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "LocalHost"}) {
        EXPECT_TRUE(is_loopback(host)) << host;
    }
    for (char const* host : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "example.com", "::2", ""}) {
        EXPECT_FALSE(is_loopback(host)) << host;
    }
    Serve_Setup setup;
    setup.host = "0.0.0.0";
    try {
        Editor_Server const server(setup);
        ADD_FAILURE() << "0.0.0.0 was taken";
    } catch (Usage_Error const& e) {
        EXPECT_THAT(e.what(), HasSubstr("needs --allow-remote"));
    }
}

// zoz7-preview --serve ARGS started in the background, and the line it
// printed first.
struct Started_Server {
    pid_t pid = -1;
    std::string said;
    int port = 0;
    std::string token;  // of the printed URL
};

Started_Server start_server(std::vector<std::string> args,
                            std::vector<std::string> const& before = {}) {
    args.insert(args.begin(), {ZOZ7_PREVIEW_TOOL, "--serve", "127.0.0.1:0"});
    args.insert(args.begin(), before.begin(), before.end());
    Started_Server s;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return s;
    s.pid = zoz7::test::start_program(args, out[1], -1);
    ::close(out[1]);
    char buffer[256];
    while (s.said.find('\n') == std::string::npos) {
        ssize_t const n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        s.said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    std::size_t const colon = s.said.find(':', s.said.find("127.0.0.1"));
    if (colon != std::string::npos) s.port = std::atoi(s.said.c_str() + colon + 1);
    std::size_t const at = s.said.find("/?token=");
    if (at != std::string::npos) {
        s.token = s.said.substr(at + 8, s.said.find(' ', at) - at - 8);
    }
    return s;
}

int stop_server(Started_Server const& s, int signal = SIGTERM) {
    ::kill(s.pid, signal);
    int status = 0;
    if (::waitpid(s.pid, &status, 0) != s.pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program's status and standard error, for a run that ends by itself.
std::pair<int, std::string> run_program(std::vector<std::string> const& args) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return {-1, "pipe"};
    pid_t const pid = zoz7::test::start_program(args, -1, err[1]);
    ::close(err[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, said};
    return {WEXITSTATUS(status), said};
}

// A second server on a port would get some of the page's requests (and its
// saves): refused, however the address is written and whichever loopback
// address the first listens on.
TEST(Serve_Command, APortSomethingListensOnIsRefused) {
    Serve_Setup setup;
    auto first = std::make_unique<Editor_Server>(setup);
    int const port = first->bind();
    std::string const p = std::to_string(port);
    std::thread running([&] { first->run(); });
    std::string const message = ": another program (another editor?) is listening on port " + p +
                                "; stop it, or choose another port (0: any free one)\n";
    for (std::string const& form : {p, "127.0.0.1:" + p, "[::1]:" + p, "localhost:" + p}) {
        auto const [status, said] = run_program({ZOZ7_PREVIEW_TOOL, "--serve", form});
        EXPECT_EQ(status, 2) << form;
        EXPECT_THAT(said, ::testing::EndsWith(message)) << form;
    }
    setup.port = port;
    Editor_Server second(setup);
    EXPECT_THROW(second.bind(), File_Error);
    first->stop();
    running.join();

    // Another program, on ::1 alone.
    int const v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(v6, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (::bind(v6, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(v6, 4) != 0) {
        ::close(v6);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t size = sizeof address;
    ::getsockname(v6, reinterpret_cast<sockaddr*>(&address), &size);
    std::string const q = std::to_string(ntohs(address.sin6_port));
    auto const [status, said] = run_program({ZOZ7_PREVIEW_TOOL, "--serve", q});
    EXPECT_EQ(status, 2);
    EXPECT_THAT(said, HasSubstr("is listening on port " + q));
    ::close(v6);
}

// The program itself: the URL with its token on standard output, then
// SIGINT or SIGTERM ends it with status 0.
TEST(Serve_Command, ASignalEndsItCleanly) {
    std::string first_token;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Started_Server const s = start_server({});
        ASSERT_GE(s.pid, 0);
        EXPECT_THAT(
            s.said,
            StartsWith("zoz7-preview: editing the default scene at http://127.0.0.1:" +
                       std::to_string(s.port) + "/?token=" + s.token + " (Ctrl-C stops)\n"));
        EXPECT_EQ(s.token.size(), 64u);
        EXPECT_NE(s.token, first_token);  // a new one each run
        first_token = s.token;
        httplib::Client c("127.0.0.1", s.port);
        auto const r = c.Get("/api/fields", {{token_header, s.token}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(stop_server(s, signal), 0);
    }
}

// A signal ends the server within a second whatever its workers are doing:
// a render under way is cancelled, a client trickling its request is not
// waited for.
TEST(Serve_Command, ASignalEndsItWhateverItsWorkersDo) {
    Started_Server const s = start_server({});
    ASSERT_NE(s.port, 0) << s.said;
    int const rendering = connect_to(s.port);
    int const trickling = connect_to(s.port);
    ASSERT_GE(rendering, 0);
    ASSERT_GE(trickling, 0);
    std::string const request = long_render_request(s.port, s.token);
    ::send(rendering, request.data(), request.size(), MSG_NOSIGNAL);
    ::send(trickling, "GET /api/fi", 11, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto const signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_server(s), 0);
    // A second, and a margin for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2500));
    ::close(rendering);
    ::close(trickling);
}

// A script's token, and the server's refusal told to the process that has
// it not.
TEST(Serve_Command, TheTokenFileIsTheOnlyWayIn) {
    fs::path const file =
        fs::temp_directory_path() / ("zoz7_token_file_" + std::to_string(::getpid()));
    std::string const token = "script-token_0123456789.abcdefghij~";
    {
        std::ofstream(file, std::ios::binary) << token << "\n";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    Started_Server const s = start_server({"--token-file", file.string()});
    fs::remove(file);
    ASSERT_GE(s.pid, 0);
    EXPECT_EQ(s.token, token);
    httplib::Client c("127.0.0.1", s.port);
    auto const in = c.Get("/api/scene", {{token_header, token}});
    ASSERT_TRUE(in);
    EXPECT_EQ(in->status, 200);
    for (std::string const& wrong : {std::string(), token.substr(1), "x" + token.substr(1)}) {
        auto const out = c.Get("/api/scene", {{token_header, wrong}});
        ASSERT_TRUE(out);
        EXPECT_EQ(out->status, 403);
        EXPECT_THAT(out->body, HasSubstr("printed when it started, http://127.0.0.1:" +
                                         std::to_string(s.port) + "/?token=..."));
    }
    EXPECT_EQ(stop_server(s), 0);

    // A token file that would let others in is refused before the server starts.
    {
        std::ofstream(file, std::ios::binary) << token;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    }
    std::string const command = std::string(ZOZ7_PREVIEW_TOOL) +
                                " --serve 127.0.0.1:0 --token-file '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string printed;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        printed.append(buffer, n);
    int const status = ::pclose(pipe.release());
    fs::remove(file);
    EXPECT_EQ(printed, "zoz7-preview: --token-file " + file.string() +
                           ": other users may read or write it (mode 0644), and with the token "
                           "they could use the editor as you: chmod 600 it\n");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A sweep in the request is the command line's --sweep: the same picture
// (panels, labels and text chunks), byte for byte, a colour swept as
// [r,g,b] included, and the same refusals.
TEST_F(Serve_Test, ASweepIsTheCommandLinesSweep) {
    std::vector<std::vector<std::string>> const sweeps = {
        {"floor.diffuse_color=[1,0,0],[0,0,1]"},
        {"specular_exponent=2,20", "floor.diffuse_color=0.2:0.2:0.2,[1, 1, 1]"},
    };
    std::string const out = (folder_ / "sweep.png").string();
    std::string first;  // the command line's picture of the first sweep
    for (std::vector<std::string> const& s : sweeps) {
        std::vector<std::string> args = {ZOZ7_PREVIEW_TOOL, scene_path_, "--size",
                                         "30x10",           "--samples", "2",
                                         "--quiet",         "-o",        out};
        for (std::string const& one : s) args.insert(args.end(), {"--sweep", one});
        ASSERT_EQ(run_program(args).first, 0) << s[0];
        auto const r =
            post("/api/render",
                 json{{"scene", scene_text_}, {"size", "30x10"}, {"samples", 2}, {"sweep", s}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_TRUE(r->body == read_file(out)) << s[0];
        if (first.empty()) first = r->body;
    }
    // One sweep may be given as its text alone.
    auto const one = post(
        "/api/render",
        json{{"scene", scene_text_}, {"size", "30x10"}, {"samples", 2}, {"sweep", sweeps[0][0]}});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->body == first);

    struct Refusal {
        json sweep;
        std::vector<std::string> command_line;  // empty: the server's own message
        std::string message;
    };
    std::vector<Refusal> const refusals = {
        {"nothing=1,2", {"--sweep", "nothing=1,2"}, ""},
        {json::array({"floor.diffuse_color=[1,0]"}), {"--sweep", "floor.diffuse_color=[1,0]"}, ""},
        {json::array({"a=1", "b=2", "c=3"}),
         {},
         "--sweep given 3 times; at most twice: the "
         "first for rows, the second for columns"},
        {5, {}, "request: sweep: expected --sweep's text, or an array of them"},
        {json::array({"specular_exponent=1", 2}),
         {},
         "request: sweep: expected --sweep's text, or an array of them"},
    };
    for (Refusal const& f : refusals) {
        auto const r = post("/api/render", json{{"scene", scene_text_}, {"sweep", f.sweep}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << f.sweep.dump();
        std::string expected = f.message;
        if (!f.command_line.empty()) {
            std::vector<std::string> args = {ZOZ7_PREVIEW_TOOL, scene_path_, "-o", out};
            args.insert(args.end(), f.command_line.begin(), f.command_line.end());
            auto const [status, said] = run_program(args);
            EXPECT_EQ(status, 2);
            expected = said.substr(std::string("zoz7-preview: ").size());
            expected.pop_back();  // its newline
        }
        EXPECT_EQ(error_of(r), expected);
    }
}

// However many renders the server runs at once, they share one pool of
// threads made once: sixteen at once (a 16-value sweep of the page's old
// way) add no thread of their own.
TEST(Serve_Command, ConcurrentRendersShareOnePool) {
    Started_Server const s = start_server({});
    ASSERT_NE(s.port, 0) << s.said;
    auto const threads = [&s] {
        std::ifstream status("/proc/" + std::to_string(s.pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
        }
        return 0;
    };
    auto const render = [&s](std::string const& lane) {
        httplib::Client c("127.0.0.1", s.port);
        c.set_read_timeout(60, 0);
        auto const r = c.Post("/api/render", {{token_header, s.token}},
                              json{{"scene", std::string(default_scene_text())},
                                   {"size", "240x100"},
                                   {"samples", 4},
                                   {"lane", lane}}
                                  .dump(),
                              "application/json");
        return r && r->status == 200;
    };
    ASSERT_TRUE(render("first"));  // the pool made
    int const idle = threads();
    std::atomic<int> peak{0}, done{0}, rendered{0};
    std::thread watch([&] {
        while (done == 0) {
            peak = std::max(peak.load(), threads());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&, i] { rendered += render("panel" + std::to_string(i)) ? 1 : 0; });
    }
    for (std::thread& t : clients) t.join();
    done = 1;
    watch.join();
    EXPECT_EQ(rendered, 16);
    EXPECT_LE(peak, idle) << "threads before the renders: " << idle;
    EXPECT_EQ(stop_server(s), 0);
}

// Threads the system will not make (here: no address space for their
// stacks) leave the work to those it does: the command line writes its
// picture, the server serves and renders. AddressSanitizer's shadow memory
// does not fit the limit.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(Serve_Command, FewerThreadsThanAskedForStillRender) {
    std::string const limited = "ulimit -v 120000 && exec \"$0\" \"$@\"";
    fs::path const folder =
        fs::temp_directory_path() / ("zoz7_thread_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string const free_run = (folder / "free.png").string();
    std::string const tight_run = (folder / "tight.png").string();
    std::string const args = " --size 96x64 --samples 2 --quiet --threads 64 -o ";
    ASSERT_EQ(std::system((std::string(ZOZ7_PREVIEW_TOOL) + args + free_run).c_str()), 0);
    int const status =
        std::system(("sh -c '" + limited + "' " + ZOZ7_PREVIEW_TOOL + args + tight_run).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(read_file(free_run) == read_file(tight_run));

    fs::path const token_file = folder / "token";
    std::string const token(40, 't');
    std::ofstream(token_file) << token;
    fs::permissions(token_file, fs::perms::owner_read | fs::perms::owner_write);
    Started_Server const s = start_server({"--threads", "64", "--token-file", token_file.string()},
                                          {"/bin/sh", "-c", limited});
    ASSERT_GE(s.pid, 0);
    ASSERT_NE(s.port, 0) << s.said;
    httplib::Client c("127.0.0.1", s.port);
    c.set_read_timeout(60, 0);
    for (int i = 0; i < 3; ++i) {
        auto const r =
            c.Post("/api/render", {{token_header, token}},
                   json{{"scene", std::string(default_scene_text())}, {"size", "96x64"}}.dump(),
                   "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    }
    EXPECT_EQ(stop_server(s), 0);
    fs::remove_all(folder);
}
#endif

}  // namespace
