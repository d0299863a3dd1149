// The editor's save: the page's text put in SCENE.json's place as the file
// edited in place, so that a save changes what was edited and nothing else,
// and a version of the file's bytes, so that a file changed on disk since
// the page loaded it is not written over unasked. Apart from the handler,
// which reads the request and answers it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/preview/scene/scene.h"

namespace zoz7::preview {

// A version of a file's bytes: what GET /api/scene and a save give the
// page, and what a save's version is checked against.
std::string text_version(std::string_view text);

// The scene as the command line would read it from a text, with the
// messages it would print: Request_Error (400) for one it would not.
using Scene_Reader = std::function<Scene_Setup(std::string const&)>;

// Writes text, which read must take, to scene_file as the file edited in
// place (edit_in_place), and gives what was written. With a version and
// not force, a file that is no longer that version is kept (Request_Error
// 409 with "conflict": true). One save at a time under save_mutex. Throws
// Request_Error: 400 for a text read refuses, 500 for a file that cannot be
// read or written.
std::string save_scene(std::string const& scene_file, std::string const& text,
                       std::optional<std::string> const& version, bool force,
                       Scene_Reader const& read, std::mutex& save_mutex);

}  // namespace zoz7::preview
