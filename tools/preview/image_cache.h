// Decoded image textures kept from one scene read to the next, as the
// editor's server reads the page's scene for every render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/preview/image/png_io.h"

namespace zoz7::preview {

struct Obj_Model;  // mesh.h

// Each entry is one version of one file (File_Version: a file changed in
// any way is another version, decoded again), holding the pixels that
// Png_File::decode gave for it. Reads of the same version at once share
// one decode. The pixels kept take at most budget bytes; the entries used
// longest ago go first, while the scenes that hold them keep them alive.
class Image_Cache {
public:
    explicit Image_Cache(std::uint64_t budget);
    Image_Cache(Image_Cache const&) = delete;
    Image_Cache& operator=(Image_Cache const&) = delete;

    // The pixels of the version of the file png has open, which it has
    // not decoded: those kept, or png's, decoded now and kept. Throws
    // File_Error as decode does (and so does every read waiting on it).
    // path is the name png was opened by: a new version found there, or
    // of the same file, lets the one before go.
    std::shared_ptr<Rgba8_Image const> decode(Png_File& png, std::string const& path);

    struct Counts {
        std::size_t entries = 0;
        std::uint64_t bytes = 0;    // of the pixels kept
        std::uint64_t decodes = 0;  // since the cache was made
    };
    Counts counts() const;

    // OBJ models as read, before they are placed: the last version read by
    // each path, so that the editor's renders of a large model do not read
    // it again. Kept apart from the budget of pixels; what a scene may
    // take is the mesh budget's to say.
    std::shared_ptr<Obj_Model const> model(std::string const& path,
                                           File_Version const& version) const;
    void keep_model(std::string const& path, File_Version const& version,
                    std::shared_ptr<Obj_Model const> model);

private:
    using Pixels = std::shared_ptr<Rgba8_Image const>;
    struct Entry {
        std::shared_future<Pixels> pixels;
        std::uint64_t bytes = 0;
        std::uint64_t used = 0;  // the clock at its last read
        std::uint64_t made = 0;  // and when it was added
    };

    // With mutex_ held:
    void make_room(std::uint64_t bytes);
    void drop(std::map<File_Version, Entry>::iterator entry);

    std::uint64_t const budget_;
    mutable std::mutex mutex_;
    std::map<File_Version, Entry> entries_;
    std::map<std::string, File_Version> last_read_;  // by the path it was read by
    std::map<std::string, std::pair<File_Version, std::shared_ptr<Obj_Model const>>> models_;
    std::uint64_t clock_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t decodes_ = 0;
};

}  // namespace zoz7::preview
