// zoz7-preview --watch as a user runs it: in the background, over a scene
// that is edited in place, replaced by a rename, given a new texture image
// and broken, then told to stop. Every wait polls with short sleeps up to a
// generous limit, so that a loaded machine only makes it slower.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tools/preview/image/png_write.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(fs::path const& path, std::string const& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t lines_of(std::string const& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Whether done() came true within the limit.
bool wait_for(std::function<bool()> const& done, std::chrono::seconds limit = 60s) {
    auto const give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string scene_text(int samples, char const* background) {
    return R"({"image": {"width": 24, "height": 12, "samples": )" + std::to_string(samples) +
           R"(}, "background": )" + background + R"(,
  "view": {"width": 3},
  "textures": {"picture": {"kind": "image", "path": "texture.png"}},
  "materials": {"m": {"material": "basic_textured", "fields": {"diffuse_color": [1, 1, 1]},
                      "textures": {"texture": "picture"}}},
  "lights": [{"kind": "ambient", "color": [1, 1, 1]}],
  "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})";
}

class Watch : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(ZOZ7_WATCH_WORK) / "watch.XXXXXX").string();
        fs::create_directories(ZOZ7_WATCH_WORK);
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        scene = dir / "scene.json";
        picture = dir / "out.png";
        write_texture(0, 200);
        write_file(scene, scene_text(2, "[0, 0, 0.5]"));
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }

    void write_texture(std::uint8_t red, std::uint8_t green) {
        zoz7::preview::Rgba8_Image image{2, 2, {}};
        for (int i = 0; i < 4; ++i) image.pixels.insert(image.pixels.end(), {red, green, 9, 255});
        zoz7::preview::write_png_atomically((dir / "texture.png").string(), image, {});
    }

    // The tool in the background, its output in files beside the scene
    // (whose changes it must tell from the scene's).
    void start() {
        auto output = [&](char const* name) {
            return ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        };
        int const out = output("stdout.txt");
        int const err = output("stderr.txt");
        pid = zoz7::test::start_program({ZOZ7_PREVIEW_TOOL, scene.string(), "--watch", "-o",
                                         picture.string(), "--threads", "2"},
                                        out, err);
        ::close(out);
        ::close(err);
        ASSERT_GE(pid, 0);
    }

    std::string said() const { return contents(dir / "stdout.txt"); }
    std::string complained() const { return contents(dir / "stderr.txt"); }
    std::string both() const { return "stdout:\n" + said() + "stderr:\n" + complained(); }

    // Waits for the n-th "wrote" line and a picture other than before.
    void rendered(std::size_t n, std::string const& before) {
        bool const seen = wait_for([&] { return lines_of(said()) >= n; });
        ASSERT_TRUE(seen) << "no render " << n << "\n" << both();
        std::string const last = said().substr(said().rfind('\n', said().size() - 2) + 1);
        EXPECT_EQ(last.rfind("zoz7-preview: wrote ", 0), 0u) << last;
        EXPECT_NE(contents(picture), before) << "render " << n << " left the picture as it was";
    }

    // Ends it with sig and gives its exit status, or -1 if it would not end.
    int stop(int sig) {
        ::kill(pid, sig);
        int status = 0;
        bool const ended = wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir, scene, picture;
    pid_t pid = -1;
};

TEST_F(Watch, EachChangeRendersOnceAndABadEditKeepsThePicture) {
    start();
    rendered(1, "");
    std::string picture_was = contents(picture);

    // Saved in place: truncated, then written in pieces, one render for all.
    {
        std::ofstream out(scene, std::ios::binary | std::ios::trunc);
        std::string const text = scene_text(1, "[0, 0, 0.5]");
        for (std::size_t at = 0; at < text.size(); at += 64) {
            out << text.substr(at, 64) << std::flush;
        }
    }
    rendered(2, picture_was);
    EXPECT_NE(said().find("1 samples a pixel"), std::string::npos) << both();
    picture_was = contents(picture);

    // Saved as editors do: a new file renamed over the scene.
    write_file(dir / ".scene.json.swp", scene_text(1, "[0.5, 0, 0]"));
    fs::rename(dir / ".scene.json.swp", scene);
    rendered(3, picture_was);
    picture_was = contents(picture);

    // The texture image changes: the scene is read again with it.
    write_texture(250, 0);
    rendered(4, picture_was);
    picture_was = contents(picture);

    // A broken scene: its error, the picture as it was, and the watch goes on.
    write_file(scene, "{\"image\": oops}");
    ASSERT_TRUE(wait_for([&] { return complained().find("invalid JSON") != std::string::npos; }))
        << both();
    EXPECT_NE(complained().find("scene.json: column 11: invalid JSON"), std::string::npos)
        << both();
    EXPECT_EQ(contents(picture), picture_was);
    EXPECT_EQ(lines_of(said()), 4u) << both();
    write_file(scene, scene_text(3, "[0.5, 0, 0]"));
    rendered(5, picture_was);

    EXPECT_EQ(stop(SIGTERM), 0) << both();
    // One line a render, each change one render, and nothing left beside
    // the picture.
    EXPECT_EQ(lines_of(said()), 5u) << both();
    EXPECT_EQ(lines_of(complained()), 1u) << both();
    EXPECT_EQ(listing(), (std::vector<std::string>{"out.png", "scene.json", "stderr.txt",
                                                   "stdout.txt", "texture.png"}));
}

// A scene broken from the start is reported and waited on; SIGINT ends the
// watch as SIGTERM does.
TEST_F(Watch, ABrokenSceneIsWaitedOnAndSigintEndsIt) {
    fs::remove(dir / "texture.png");
    start();
    ASSERT_TRUE(wait_for([&] { return complained().find("texture.png") != std::string::npos; }))
        << both();
    EXPECT_NE(complained().find("textures.picture.path: cannot open"), std::string::npos) << both();
    EXPECT_FALSE(fs::exists(picture));
    // The missing image, once there, is what the scene lacked.
    write_texture(1, 2);
    rendered(1, "");
    EXPECT_EQ(stop(SIGINT), 0) << both();
}

// A texture replaced by a FIFO is refused, not waited on: the watch says
// so, keeps the picture and renders again once the image is back.
TEST_F(Watch, ATextureThatIsAFifoIsRefusedAndTheWatchGoesOn) {
    start();
    rendered(1, "");
    std::string const picture_was = contents(picture);
    fs::remove(dir / "texture.png");
    ASSERT_EQ(::mkfifo((dir / "texture.png").c_str(), 0600), 0);
    ASSERT_TRUE(wait_for([&] { return complained().find("(a FIFO)") != std::string::npos; }))
        << both();
    EXPECT_NE(complained().find("texture.png: not a regular file (a FIFO)"), std::string::npos)
        << both();
    EXPECT_EQ(contents(picture), picture_was);
    fs::remove(dir / "texture.png");
    write_texture(250, 0);
    rendered(2, picture_was);
    EXPECT_EQ(stop(SIGTERM), 0) << both();
}

}  // namespace
