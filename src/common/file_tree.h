#pragma once
// Finding a file by name somewhere in a folder tree, as a scenario names a
// land without saying where under the game's folders it lies. The folder
// itself is searched before any sub-folder, and sub-folders are entered in
// the sorted order of their names, depth first, so that the same tree always
// gives the same file. Names match exactly first, else ignoring ASCII case.
// Symbolic links to folders are never entered (a link loop cannot trap the
// search), the search goes at most 8 levels below the folder and visits at
// most 4,096 folders; a folder that cannot be listed contributes nothing.

#include <cstddef>

inline constexpr int maxTreeSearchDepth = 8;
inline constexpr int maxTreeSearchFolders = 4096;

// The full path of the first file called name into out (capacity bytes) and
// out returned; null with out empty when there is none, name is not a bare
// file name, or the path does not fit.
const char* findFileInTree(const char* folder, const char* name, char* out, size_t capacity);
