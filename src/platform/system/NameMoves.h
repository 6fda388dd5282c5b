#pragma once
// Moving a file or folder onto a name only while that name is free, on every
// file system. Where the kernel can rename on that condition the rename
// decides alone; many file systems can't (exFAT through FUSE as a USB disk
// mounts, vfat, NFS): a hard link then makes the name or finds it taken, and
// where links are refused too, the name is looked at just before a plain
// rename. Only a program racing for that very name in that instant could
// get in between, and the caller's checks after the move still see it.
#include <string>

namespace platform {

// 0, or the errno of the failure: EEXIST when `to` is taken.
int moveUnlessTaken(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Whether `error`, from renameat2 with a flag, linkat, O_TMPFILE or an
// extended attribute call, means that the file system has no such call,
// rather than that something stands in the way.
bool notSupportedHere(int error);

}  // namespace platform
