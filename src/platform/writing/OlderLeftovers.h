#pragma once
// What writers of older versions left beside a user's file, resolved by the
// same rule as today's leftovers: a file goes only when it is provably
// ours, and a user's file is never put at a name or taken from one on a
// guess. A user's folder may hold any of these forms for years:
//  - ".name.N.tmp" (N 0-3, or random digits), marked with an extended
//    attribute naming that hidden name and the file's own identity: a
//    temporary, removed when the mark is believed (OwnTemporaries::markOf),
//    names it, and no one holds it;
//  - a mark left on the file at the name naming the file an exchange took
//    out ("aside"): that file alone goes, found by its identity where the
//    writer put it; any other file found there (one another user planted
//    at that name, say) is never put at the name nor removed;
//  - a record ".name.undo.tmp" where no mark could be set: an empty or
//    stale one, of ours and held by no one, goes; one that names a file
//    taken out of the name puts it back while the name is empty, and else
//    leaves it where it is (whether the name holds the new file or one the
//    user put there can't be told); the temporary it names goes;
//  - a checked name ".name.~<16 digits>-<8 digits>.vtmp" whose check is no
//    secret: ours, held by no one and untouched for a minute.
#include <string>

namespace platform {

class OlderLeftovers {
public:
    // Resolves what older writers of `name` left in the folder.
    static void resolve(int folderFd, const std::string& name);
    // Removes `entry` when it is an older checked name left by a writer.
    static bool removeIfCheckedNameLeft(int folderFd, const std::string& entry);
};

}  // namespace platform
