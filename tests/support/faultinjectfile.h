// The file-call faults of the fault library, for the file functions it stands in front of: a call of
// a chosen kind on a matching path fails with a chosen errno, every such call may be counted into a
// log, and the changes a process makes while it holds a lock may be traced. Internal to the library.
#pragma once

#include <cstddef>

namespace tvkfault {

// fnmatch(3) with '*' also crossing '/', against the path as given and, for a relative path, against
// the working folder + path. An unnamed temporary file (O_TMPFILE) is matched as its folder and "/".
bool pathMatches(const char *pattern, const char *path, bool unnamed);

// The path the kernel keeps for a descriptor; false when there is none.
bool descriptorPath(int fd, char *out, size_t size);

// Each is true when the call is to fail; errno is then set. They also count the call for the log.
bool failOpen(const char *path, bool unnamed, bool forWriting);
bool failDescriptor(const char *kind, int fd); // "write", "fsync", "close"
bool failRename(const char *from, const char *to);
bool failLink(const char *to);
bool failUnlink(const char *path);
bool failLstat(const char *path);
bool failMkdir(const char *path);

// The hold trace (TVK_FAULT_HOLD_TRACE): noteFlock after a flock that was granted, noteClose before a
// descriptor is closed (a lock taken through it ends there).
void noteFlock(int fd, int operation);
void noteClose(int fd);

// Records that a fault was injected: TVK_FAULT_FIRED names a file, made then, that tells a test its
// fault was reached.
void noteFired();

} // namespace tvkfault
