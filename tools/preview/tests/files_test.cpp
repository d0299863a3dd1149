// files/: a picture put in place whole or not at all, never into what is
// not a regular file, with the mode it should have, and what a killed run
// left removed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/preview/image/png_io.h"
#include "tools/preview/image/png_write.h"
#include "tools/preview/scene/scene.h"
#include "tools/preview/tests/preview_fixtures.h"

namespace {

using ::testing::HasSubstr;
using namespace zoz7::preview;
using namespace zoz7::preview::tests;

namespace fs = std::filesystem;

class Replacement_Files : public Png_Files {};

TEST_F(Replacement_Files, FailedWritesLeaveNoFileBehind) {
    Rgba8_Image image{1, 1, {1, 2, 3, 4}};
    EXPECT_THROW(write_png_atomically((dir / "missing" / "out.png").string(), image, {}),
                 File_Error);
    // A directory is refused, and nothing is made beside it.
    fs::create_directory(dir / "taken.png");
    fs::create_directory(dir / "taken.png" / "inside");
    EXPECT_THROW(write_png_atomically((dir / "taken.png").string(), image, {}), File_Error);
    EXPECT_EQ(listing(), std::vector<std::string>{"taken.png"});

    // A write that succeeds replaces what was there, whole.
    std::string const path = (dir / "old.png").string();
    write_png_atomically(path, Rgba8_Image{2, 1, {0, 0, 0, 0, 9, 9, 9, 9}}, {});
    write_png_atomically(path, image, {});
    EXPECT_EQ(read_png(path, max_side).pixels, image.pixels);
}

TEST_F(Replacement_Files, ASocketIsNoPlaceForAPicture) {
    std::string const path = (dir / "socket.png").string();
    int const s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    try {
        write_png_atomically(path, Rgba8_Image{1, 1, {1, 2, 3, 4}}, {});
        ADD_FAILURE();
    } catch (File_Error const& e) {
        EXPECT_THAT(e.what(), HasSubstr("socket.png: is a socket;"));
    }
    ::close(s);
    EXPECT_TRUE(fs::is_socket(path));
    EXPECT_EQ(listing(), std::vector<std::string>{"socket.png"});
}

// A new picture gets the mode any new file gets; a replaced one keeps its own.
TEST_F(Replacement_Files, PicturesGetTheModeOfANewFileOrOfTheFileTheyReplace) {
    Rgba8_Image const image{1, 1, {1, 2, 3, 4}};
    auto mode = [&](char const* name) {
        return fs::status(dir / name).permissions() & fs::perms::mask;
    };
    mode_t const old_mask = ::umask(027);
    write_png_atomically((dir / "new.png").string(), image, {});
    ::umask(old_mask);
    EXPECT_EQ(mode("new.png"),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    std::ofstream(dir / "old.png") << "an earlier picture";
    fs::permissions(dir / "old.png", fs::perms::owner_read | fs::perms::owner_write);
    write_png_atomically((dir / "old.png").string(), image, {});
    EXPECT_EQ(mode("old.png"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_png((dir / "old.png").string(), max_side).pixels, image.pixels);
}

// What a killed run left beside the picture goes with the next write of the
// same picture; a file still being written (locked), another picture's, a
// name not of ours and a link stay.
TEST_F(Replacement_Files, TheNextWriteRemovesOnlyTheTemporaryFilesOfRunsThatAreGone) {
    auto make = [&](std::string const& name) { std::ofstream(dir / name) << "left"; };
    make(".out.png.zoz7-Ab12Cd");    // a killed run's
    make(".out.png.zoz7-live00");    // a running one's: locked below
    make(".other.png.zoz7-Ab12Cd");  // another picture's
    make(".out.png.zoz7-toolong7");  // not our name: seven letters
    make(".out.png.Ab12Cd");         // another program's temporary file
    fs::create_symlink(dir / ".out.png.Ab12Cd", dir / ".out.png.zoz7-link00");
    int const live = ::open((dir / ".out.png.zoz7-live00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    write_png_atomically((dir / "out.png").string(), Rgba8_Image{1, 1, {1, 2, 3, 4}}, {});
    ::close(live);
    EXPECT_EQ(listing(), (std::vector<std::string>{".other.png.zoz7-Ab12Cd", ".out.png.Ab12Cd",
                                                   ".out.png.zoz7-link00", ".out.png.zoz7-live00",
                                                   ".out.png.zoz7-toolong7", "out.png"}));

    // Unlocked now, it is taken by the next write.
    write_png_atomically((dir / "out.png").string(), Rgba8_Image{1, 1, {1, 2, 3, 4}}, {});
    EXPECT_FALSE(fs::exists(dir / ".out.png.zoz7-live00"));
}

}  // namespace
