/*
 * Resolves a relative file name, written with either separator and in any letter case, to a path
 * that exists under a folder. findFileIgnoringCase turns '\' into '/', splits the name into parts,
 * drops empty and "." parts and refuses "..". It then walks down from the folder one part at a
 * time, appending the real entry name that matchEntry gives for each part. The walk stops with
 * false at the first part that matches no entry.
 */
#include "platform/media/file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of `folder` called `part`, exactly or ignoring case.
bool matchEntry(const std::string& folder, const std::string& part, std::string& entry) {
    // The stat probe lets an exact-case name skip the directory scan; only a miss pays for reading
    // every entry.
    if (exists(folder + "/" + part)) {
        entry = part;
        return true;
    }
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, part.c_str()) == 0) {
            entry = e->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

bool findFileIgnoringCase(const std::string& folder, const char* name, std::string& path) {
    std::string normalised = name ? name : "";
    for (char& c : normalised)
        if (c == '\\') c = '/';
    if (normalised.empty() || normalised[0] == '/') return false;
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs while start <= size so the part after the last '/' is taken too: "a//b/"
    // yields "a" and "b", since empty parts are dropped.
    while (start <= normalised.size()) {
        size_t end = normalised.find('/', start);
        if (end == std::string::npos) end = normalised.size();
        std::string part = normalised.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty()) return false;
    std::string current = folder.empty() ? "." : folder;
    for (const std::string& part : parts) {
        std::string entry;
        if (!matchEntry(current, part, entry)) return false;
        // The entry's own spelling goes into the path, so the next part is looked up in the folder
        // as it is really named.
        current += "/" + entry;
    }
    path = current;
    return true;
}
