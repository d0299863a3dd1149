// The process's one pool of threads, which every render's rows and every
// PNG's bands are shared out over: however many pictures are made at once
// (the editor's tabs and panels), the process runs one thread a core, not
// one a core for each of them.
#pragma once

#include <cstddef>
#include <functional>

namespace zoz7::preview {

// Quick work (the editor's one-sample passes, which a designer waits for
// while dragging a control) goes ahead of full work: a thread that shares
// a full job looks, between two of its tasks, for quick work to do first.
enum class Priority { full, quick };

// Runs task(i) for each i in 0..count-1 on at most threads threads at once
// (at least one), the calling one among them, and returns once every task
// has run. The pool's threads, made once on first use (one a core, less
// one for the caller), join in as they come free; any that cannot be made
// leave the tasks to those that could, and to the caller alone if need be.
// The order in which tasks run is not given, so each must write only its
// own part. The first exception a task throws stops the tasks not yet
// begun and is thrown again here once those under way have ended.
void parallel_for(std::size_t count, int threads, Priority priority,
                  std::function<void(std::size_t)> const& task);

// The threads the pool has made so far, the caller's not counted.
std::size_t pool_threads();

}  // namespace zoz7::preview
