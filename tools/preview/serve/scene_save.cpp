#include "tools/preview/serve/scene_save.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/excerpt.h"
#include "tools/preview/files/replacement_file.h"
#include "tools/preview/scene/scene_text.h"
#include "tools/preview/serve/requests.h"
#include "tools/preview/serve/serve.h"

namespace zoz7::preview {

namespace {

// The file as it is with the page's values put in, so that a save
// changes what was edited and nothing else; the page's text whole for a
// file gone, unreadable or not a scene.
std::string in_place(std::string const& scene_file, std::string const& text,
                     Scene_Reader const& read) {
    try {
        std::string written = edit_in_place(read_scene_text(scene_file), text);
        read(written);
        return written;
    } catch (File_Error const&) {
    } catch (Description_Error const&) {
    } catch (Request_Error const&) {
    }
    return text;
}

}  // namespace

// A version of a file's bytes, for save to tell whether the file is still
// what the page was given. Of the bytes rather than the file's times or
// inode: a program that rewrites the file in place within the clock's
// resolution is still seen, and one that writes the same bytes changes
// nothing a save could lose.
std::string text_version(std::string_view text) {
    char out[48];
    std::snprintf(out, sizeof out, "%zu-%016llx", text.size(),
                  static_cast<unsigned long long>(std::hash<std::string_view>{}(text)));
    return out;
}

std::string save_scene(std::string const& scene_file, std::string const& text,
                       std::optional<std::string> const& version, bool force,
                       Scene_Reader const& read, std::mutex& save_mutex) {
    // Only a scene the command line would read is written.
    Scene_Setup const scene = read(text);
    std::string const shown = zoz7::tools::file_name(scene_file);
    // One save at a time, so that of two tabs saving over the same
    // version the second sees the first's file.
    std::lock_guard<std::mutex> lock(save_mutex);
    if (version && !force) {
        std::string on_disk = "none";
        try {
            on_disk = text_version(read_scene_text(scene_file, max_scene_bytes));
        } catch (File_Error const& e) {
            // A file since removed is a change too; one that cannot be read is an error.
            if (::access(scene_file.c_str(), F_OK) == 0 || errno != ENOENT) {
                refuse(500, e.what());
            }
        }
        if (on_disk != *version) {
            refuse(409,
                   shown +
                       " changed on disk since the page loaded it: reload it, or save again "
                       "to replace it",
                   json{{"conflict", true}});
        }
    }
    std::string const written = in_place(scene_file, text, read);
    try {
        Replacement_File file(scene_file, scene.files);
        if (std::fwrite(written.data(), 1, written.size(), file.stream()) != written.size()) {
            throw File_Error("cannot write " + zoz7::tools::file_name(file.target()) + ": " +
                             std::strerror(errno));
        }
        file.commit();
    } catch (File_Error const& e) {
        refuse(500, e.what());
    }
    return written;
}

}  // namespace zoz7::preview
