// What --help prints: commands/help.txt, built into the program
// (embed_files.cmake writes its bytes), so that the text is read and
// edited as text rather than as a string in the code.
#pragma once

namespace zoz7::preview {

// help.txt whole, then a NUL.
extern char const help_text[];

}  // namespace zoz7::preview
