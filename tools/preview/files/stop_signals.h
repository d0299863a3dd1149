// The stop signals, SIGINT, SIGTERM and SIGHUP, and what each mode of
// zoz7-preview does with them. This file holds the only handlers; who
// owns which signal where:
//
//   one render, --export-mtl  a temporary file that has a name (see
//                 remove_on_stop) is removed by any of the three, which
//                 then ends the process as it would have without a
//                 handler; with no such file the system's default stands.
//   --watch       exit_on_stop_signals: SIGINT and SIGTERM remove that
//                 file, if there is one, and end the watch with status 0;
//                 SIGHUP as for one render.
//   --serve       serve.cpp blocks SIGINT and SIGTERM in every thread
//                 before it starts one, and a single thread takes them
//                 (sigwait) to stop the server, so that these handlers,
//                 which a save may install, never see those two; SIGHUP
//                 as for one render.
//
// A signal the process was started to ignore (nohup) stays ignored in
// every mode. SIGPIPE is nobody's: the server's sockets send with
// MSG_NOSIGNAL.
#pragma once

#include <cstddef>
#include <string>

namespace zoz7::preview {

// The longest path remove_on_stop takes, its closing NUL included: the
// handler cannot allocate, so the name is kept in a buffer of this size.
constexpr std::size_t removable_path_size = 4096;

// From now on SIGINT and SIGTERM, once they have removed the named
// temporary file if there is one, end the process with status 0 rather
// than by the signal: what a --watch that is told to stop does, whether it
// waits or writes. SIGHUP, and any signal the process was started to
// ignore, stay as they were.
void exit_on_stop_signals();

// Until keep_on_stop, a stop signal removes the file path names before it
// ends the process; the handlers are installed if they are not yet. One
// file at a time: a later call names the file in its place. path is
// shorter than removable_path_size.
void remove_on_stop(std::string const& path);
// No signal removes the file remove_on_stop named any more: it has been
// removed, or has its place.
void keep_on_stop();

}  // namespace zoz7::preview
