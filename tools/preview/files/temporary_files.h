// The temporary files a picture is written to beside its target before it
// takes the target's place: their names, the lock that tells a live
// writer's from one a killed run left, and the removal of those.
//
// A temporary file's name is ".NAME.zoz7-" and six letters or digits, as
// mkstemp draws them: the tag tells ours from another program's temporary
// files of the same target NAME.
#pragma once

#include <string>

namespace zoz7::preview {

// A file being written is locked (flock) for as long as its writer lives,
// so that a temporary name a SIGKILL left can be told from one still in
// use. The lock is on the file, not the name: it covers the name the file
// is linked under later. A file system without locks leaves the file
// unlocked, and then no later run takes it for a dead one's.
void mark_in_use(int fd);

// A new named file beside target, open for reading and writing, which a
// stop signal removes (remove_on_stop) and which is marked in use from the
// moment it is made; name gets its name. Throws File_Error when no file
// can be made there, or when target's path is too long for a signal to
// remove.
int make_named_temporary(std::string const& target, std::string& name);

// A temporary name beside target that nothing is likely to have, for a
// file made without a name to be linked under. Throws as
// make_named_temporary does for a path too long.
std::string random_temporary_name(std::string const& target);

// Removes the temporary files beside target that a run killed by SIGKILL
// left: ours by name and owner, regular files, and unlocked, so that no
// live writer has them. Best effort: whatever cannot be checked stays.
void remove_dead_temporaries(std::string const& target);

}  // namespace zoz7::preview
