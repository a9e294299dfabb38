#pragma once
// Replacing a file whole, as models, logs, the settings and the input
// bindings are saved: the new contents go to a temporary file beside the old
// one, which is renamed over it only once everything is written and on the
// disk, so a crash or a full disk leaves either the old file or the new one,
// never half of one. A file that is a symbolic link (a folder kept elsewhere
// and linked in) is replaced at the link's end, and the link stays a link.
// The new file keeps the old one's permissions; a file made anew gets 0644.

#include <cstdio>
#include <string>

inline constexpr int replacedPathCapacity = 4096;

struct FileReplacement {
    std::FILE* file = nullptr;                      // write the new contents here
    char target[replacedPathCapacity] = {};         // the file that is replaced
    char temporary[replacedPathCapacity + 16] = {};  // where the contents wait
};

// Opens the temporary file for writing. False (nothing left behind) when
// that cannot be done, for one when the file's folder is missing.
bool beginFileReplacement(const char* path, FileReplacement& replacement);
// Ends the writing: when `written` holds and the contents reached the disk,
// the temporary file takes the target's place; otherwise it is removed and
// the old file stays. True when the file was replaced.
bool finishFileReplacement(FileReplacement& replacement, bool written);

// The whole of text as the file's new contents; false, the old file
// untouched, when anything fails.
bool replaceFileWith(const char* path, const std::string& text);

// Writes text over the existing file at path, where replacing it is not
// possible: its folder takes no new file (read-only) while the file itself may
// be written. Not safe against a crash in the middle, as the replacement is:
// only for a file that would otherwise not be saved at all. The new contents
// go over the old ones before the old tail is cut, and longer ones have their
// room taken first, so a full disk either lets the whole write through or
// leaves the file as it was. False when the file does not exist (nothing is made), is no
// regular file, or could not be written whole.
bool rewriteFileInPlace(const char* path, const std::string& text);

// All of text written to the open descriptor, a write interrupted by a
// signal taken up again; false when the descriptor takes no more.
bool writeAllTo(int descriptor, const std::string& text);

// mkdir -p for the folder part of a file path; true when the folder exists.
bool makeParentFolders(const char* filePath);
