// zoz7-preview killed while it writes its picture: the file it replaces is
// either the old one or the whole new picture, and nothing is left beside
// it once the next run has written the same picture, whatever the signal
// and whenever it lands. A caught signal leaves nothing at all; SIGKILL can
// leave the picture's temporary name (between the link of the finished
// file and its rename over the old one, or anywhere on a file system
// without unnamed files), which the next write removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tools/preview/image/png_io.h"
#include "tools/preview/scene/scene.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string const old_picture = "the picture of an earlier run";

// The run, its output sent to /dev/null; its process id.
pid_t start(std::vector<std::string> args) {
    int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t const pid = zoz7::test::start_program(std::move(args), null, null);
    ::close(null);
    return pid;
}

std::string contents(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the process has a file open in dir: the picture being written,
// named or not.
bool writes_in(pid_t pid, std::string const& dir) {
    std::error_code error;
    for (auto const& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::string const target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.rfind(dir + "/", 0) == 0) return true;
    }
    return false;
}

struct Kill {
    int signal;
    std::chrono::microseconds after;  // from the moment the write shows
};

class Killed_While_Writing : public testing::TestWithParam<Kill> {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(ZOZ7_KILL_WORK) / "killed.XXXXXX").string();
        fs::create_directories(ZOZ7_KILL_WORK);
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        picture = dir / "picture.png";
        std::ofstream(picture, std::ios::binary) << old_picture;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path picture;
};

TEST_P(Killed_While_Writing, LeavesTheOldPictureOrTheNewOneAndNothingElse) {
    Kill const kill = GetParam();
    // The write is a few milliseconds after a render of seconds, and a busy
    // machine may run the whole of it while this process waits for the CPU:
    // a run that finishes unseen is a whole run (checked), and the next
    // attempt tries again to catch one writing.
    int status = 0;
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << old_picture;
        // Large enough that the render takes a while; few threads, as the
        // machine is shared.
        pid_t const pid = start({ZOZ7_PREVIEW_TOOL, "--size", "3000x3000", "--samples", "1",
                                 "--threads", "2", "--quiet", "-o", picture.string()});
        ASSERT_GE(pid, 0);
        bool finished = false;
        auto const give_up = std::chrono::steady_clock::now() + 120s;
        while (!seen && !finished && std::chrono::steady_clock::now() < give_up) {
            finished = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!finished) seen = writes_in(pid, dir.string());
        }
        if (finished) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ASSERT_NE(contents(picture), old_picture);
            continue;
        }
        if (!seen) {  // neither written nor finished in two minutes
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kill.after);
        ::kill(pid, kill.signal);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(seen) << "no write was seen";

    auto names = [&] {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(dir)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::string> const left = names();
    if (kill.signal == SIGKILL && left.size() == 2) {
        EXPECT_EQ(left[0].rfind(".picture.png.zoz7-", 0), 0u) << left[0];
        EXPECT_EQ(left[1], "picture.png");
    } else {
        EXPECT_EQ(left, std::vector<std::string>{"picture.png"});
    }
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), kill.signal);
    } else {
        // Finished before the signal came: it must have written all of it.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    if (contents(picture) != old_picture) {
        EXPECT_NO_THROW(zoz7::preview::read_png(picture.string(), zoz7::preview::max_side));
    }

    // The next write of the picture takes what the killed one left.
    pid_t const next =
        start({ZOZ7_PREVIEW_TOOL, "--size", "4x4", "--quiet", "-o", picture.string()});
    ASSERT_GE(next, 0);
    ::waitpid(next, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(names(), std::vector<std::string>{"picture.png"});
}

// SIGKILL at several moments of the write; SIGTERM and SIGINT, which the
// tool may catch, at one.
INSTANTIATE_TEST_SUITE_P(Signals, Killed_While_Writing,
                         testing::Values(Kill{SIGKILL, 0us}, Kill{SIGKILL, 1ms}, Kill{SIGKILL, 5ms},
                                         Kill{SIGKILL, 20ms}, Kill{SIGKILL, 60ms},
                                         Kill{SIGTERM, 5ms}, Kill{SIGINT, 5ms}),
                         [](testing::TestParamInfo<Kill> const& param_info) {
                             return std::string(param_info.param.signal == SIGKILL   ? "kill"
                                                : param_info.param.signal == SIGTERM ? "term"
                                                                                     : "int") +
                                    "_after_" + std::to_string(param_info.param.after.count()) +
                                    "us";
                         });

}  // namespace
