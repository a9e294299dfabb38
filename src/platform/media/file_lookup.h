#pragma once
// Finding a file named inside another file (a mesh's texture, say): the name
// may use '\' separators and any letter case, as written on a system whose
// file names ignore case. Each part of the name is matched against the
// folder's entries, an exact match first, then one that differs only in
// ASCII case.

#include <string>

// The path of `name` below `folder`, or false when no such file exists. An
// absolute name, or one that climbs out with "..", is refused.
bool findFileIgnoringCase(const std::string& folder, const char* name, std::string& path);
