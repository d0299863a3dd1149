// The decoded images the editor's server keeps between scene reads: shared
// while the file stays the same version, decoded again once it changes in
// any way, bounded by the budget, and the same pixels as a fresh decode.
#include "tools/preview/image/image_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/preview/image/png_encode.h"
#include "tools/preview/scene/scene.h"

namespace {

using namespace zoz7::preview;
namespace fs = std::filesystem;

// An image no two pixels of which are alike, seeded so that two differ.
Rgba8_Image pattern(int width, int height, unsigned seed) {
    Rgba8_Image image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    unsigned x = seed * 2654435761u + 1u;
    for (std::uint8_t& b : image.pixels) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return image;
}

void write_bytes(fs::path const& path, std::vector<std::uint8_t> const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_image(fs::path const& path, Rgba8_Image const& image) {
    write_bytes(path, encode_png(image, {}, 1));
}

class Image_Cache_Test : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zoz7_image_cache_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A scene of one sphere, one texture a name (each an image file).
    static std::string scene_of(std::vector<std::string> const& files) {
        std::string textures;
        for (std::size_t i = 0; i < files.size(); ++i) {
            textures += (i == 0 ? "" : ", ") + std::string("\"t") + std::to_string(i) +
                        "\": {\"kind\": \"image\", \"path\": \"" + files[i] + "\"}";
        }
        return R"({"image": {"width": 4, "height": 4}, "textures": {)" + textures +
               R"(}, "materials": {"m": {"material": "basic_textured",
                 "fields": {"diffuse_color": [1, 1, 1]}, "textures": {"texture": "t0"}}},
               "objects": [{"kind": "sphere", "center": [0, 0, 0], "radius": 1, "material": "m"}]})";
    }

    Scene_Setup read(std::string const& text, Image_Cache* cache) const {
        return parse_scene(text, folder_.string(), "scene.json", default_texture_budget, cache);
    }

    fs::path folder_;
};

TEST_F(Image_Cache_Test, ReadsOfTheSameFileShareOneDecodeOfTheSamePixels) {
    write_image(folder_ / "a.png", pattern(64, 32, 1));
    std::string const text = scene_of({"a.png", "./a.png"});
    Image_Cache cache(default_texture_budget);
    Scene_Setup const first = read(text, &cache);
    Scene_Setup const second = read(text, &cache);
    Scene_Setup const fresh = read(text, nullptr);
    EXPECT_EQ(first.textures[0].image, second.textures[1].image);
    EXPECT_EQ(first.textures[0].image->pixels, fresh.textures[0].image->pixels);
    EXPECT_EQ(first.textures[0].image->width, 64);
    Image_Cache::Counts const c = cache.counts();
    EXPECT_EQ(c.decodes, 1u);
    EXPECT_EQ(c.entries, 1u);
    EXPECT_EQ(c.bytes, 64u * 32u * 4u);
}

// Whatever way the file changes, the next read decodes it again and gives
// the new pixels; the old version is not kept.
TEST_F(Image_Cache_Test, AFileChangedInAnyWayIsDecodedAgain) {
    fs::path const file = folder_ / "a.png";
    struct Case {
        char const* change;
        void (*apply)(fs::path const& file, Rgba8_Image const& next);
    } const cases[] = {
        {"rewritten in place, the same size, its mtime set back",
         [](fs::path const& f, Rgba8_Image const& next) {
             auto const when = fs::last_write_time(f);
             std::vector<std::uint8_t> const bytes = encode_png(next, {}, 1);
             ASSERT_EQ(bytes.size(), fs::file_size(f));
             {
                 std::fstream out(f, std::ios::binary | std::ios::in | std::ios::out);
                 out.write(reinterpret_cast<char const*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
             }
             fs::last_write_time(f, when);
         }},
        {"replaced by another file renamed over it",
         [](fs::path const& f, Rgba8_Image const& next) {
             fs::path const other = f.string() + ".new";
             write_image(other, next);
             fs::rename(other, f);
         }},
        {"rewritten larger",
         [](fs::path const& f, Rgba8_Image const& next) {
             Rgba8_Image larger = next;
             larger = pattern(next.width, next.height * 2, next.pixels[0]);
             write_image(f, larger);
         }},
    };
    std::string const text = scene_of({"a.png"});
    Image_Cache cache(default_texture_budget);
    unsigned seed = 10;
    write_image(file, pattern(64, 32, seed));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.change);
        Scene_Setup const before = read(text, &cache);
        c.apply(file, pattern(64, 32, ++seed));
        Scene_Setup const after = read(text, &cache);
        EXPECT_NE(after.textures[0].image, before.textures[0].image);
        EXPECT_EQ(after.textures[0].image->pixels, read_png(file.string(), max_side).pixels);
        EXPECT_NE(after.textures[0].image->pixels, before.textures[0].image->pixels);
        EXPECT_EQ(cache.counts().entries, 1u);
        EXPECT_EQ(read(text, &cache).textures[0].image, after.textures[0].image);
    }
    EXPECT_EQ(cache.counts().decodes, 1u + std::size(cases));
}

TEST_F(Image_Cache_Test, KeepsNoMoreThanTheBudget) {
    write_image(folder_ / "a.png", pattern(64, 32, 1));
    write_image(folder_ / "b.png", pattern(64, 32, 2));
    std::uint64_t const one = 64u * 32u * 4u;
    Image_Cache cache(one + one / 2);
    Scene_Setup const a = read(scene_of({"a.png"}), &cache);
    Scene_Setup const b = read(scene_of({"b.png"}), &cache);
    EXPECT_EQ(cache.counts().entries, 1u);
    EXPECT_EQ(cache.counts().bytes, one);
    // a's pixels stay the scene's, though the cache has let them go.
    EXPECT_EQ(a.textures[0].image->pixels, pattern(64, 32, 1).pixels);
    Scene_Setup const again = read(scene_of({"a.png"}), &cache);
    EXPECT_NE(again.textures[0].image, a.textures[0].image);
    EXPECT_EQ(again.textures[0].image->pixels, a.textures[0].image->pixels);
    EXPECT_EQ(cache.counts().decodes, 3u);

    // The one used last stays.
    Image_Cache two(2 * one);
    read(scene_of({"a.png"}), &two);
    read(scene_of({"b.png"}), &two);
    read(scene_of({"a.png"}), &two);
    write_image(folder_ / "c.png", pattern(64, 32, 3));
    read(scene_of({"c.png"}), &two);
    read(scene_of({"a.png"}), &two);
    EXPECT_EQ(two.counts().decodes, 3u);
    EXPECT_EQ(two.counts().bytes, 2 * one);
}

TEST_F(Image_Cache_Test, ReadsAtOnceShareOneDecode) {
    write_image(folder_ / "a.png", pattern(1024, 1024, 4));
    std::string const text = scene_of({"a.png"});
    Image_Cache cache(default_texture_budget);
    std::vector<std::shared_ptr<Rgba8_Image const>> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&, i] { seen[i] = read(text, &cache).textures[0].image; });
    }
    for (std::thread& t : readers) t.join();
    for (auto const& s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(cache.counts().decodes, 1u);
    EXPECT_EQ(seen[0]->pixels, pattern(1024, 1024, 4).pixels);
}

// A file whose header reads but whose pixels do not: the scene's message,
// nothing kept, and once mended it reads.
TEST_F(Image_Cache_Test, AFailedDecodeKeepsNothing) {
    std::vector<std::uint8_t> bytes = encode_png(pattern(64, 32, 5), {}, 1);
    std::vector<std::uint8_t> broken = bytes;
    broken[broken.size() / 2] ^= 0xff;  // in the pixel data: its CRC no longer holds
    write_bytes(folder_ / "a.png", broken);
    std::string const text = scene_of({"a.png"});
    Image_Cache cache(default_texture_budget);
    EXPECT_THROW(read(text, &cache), Description_Error);
    EXPECT_EQ(cache.counts().entries, 0u);
    EXPECT_EQ(cache.counts().bytes, 0u);
    write_bytes(folder_ / "a.png", bytes);
    EXPECT_EQ(read(text, &cache).textures[0].image->pixels, pattern(64, 32, 5).pixels);
}

}  // namespace
