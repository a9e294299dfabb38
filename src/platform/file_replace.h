#pragma once
// Replacing a small file whole, as the settings and the input bindings are
// saved: the new contents go to a temporary file beside the old one, which
// is renamed over it only once everything is written and on the disk, so a
// crash or a full disk leaves either the old file or the new one, never half
// of one. A file that is a symbolic link (a settings folder kept elsewhere
// and linked in) is replaced at the link's end, and the link stays a link.

#include <cstdio>

inline constexpr int replacedPathCapacity = 4096;

struct FileReplacement {
    std::FILE* file = nullptr;                        // write the new contents here
    char target[replacedPathCapacity] = {};           // the file that is replaced
    char temporary[replacedPathCapacity + 8] = {};    // where the contents wait
};

// Makes the file's folders when they are missing and opens the temporary
// file for writing. False (nothing left behind) when that cannot be done.
bool beginFileReplacement(const char* path, FileReplacement& replacement);
// Ends the writing: when `written` holds and the contents reached the disk,
// the temporary file takes the target's place; otherwise it is removed and
// the old file stays. True when the file was replaced.
bool finishFileReplacement(FileReplacement& replacement, bool written);

// mkdir -p for the folder part of a file path; true when the folder exists.
bool makeParentFolders(const char* filePath);
