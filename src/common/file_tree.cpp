/*
 * Searches a folder tree for a file by name. findFileInTree checks its buffer and the name, then
 * searchFolder walks depth first, listing each folder through listFolder into a vector sorted by
 * name. One Search record carries the name, the number of folders still allowed and the path
 * found, so the folder budget spans the whole walk rather than one branch.
 */
#include "common/file_tree.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_name.h"

namespace fs = std::filesystem;

namespace {

// Only ASCII A-Z is folded, so "Land.TXT" matches "land.txt" but bytes above 127 must be equal.
bool sameIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct Entry {
    std::string name;
    bool isFolder;  // a real folder, not a link to one
    bool isFile;    // a file, or a link to one
};

// The folder's entries sorted by name; false when it cannot be listed.
bool listFolder(const fs::path& folder, std::vector<Entry>& entries) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (const fs::directory_entry& entry : it) {
        std::error_code e;
        const fs::file_status own = entry.symlink_status(e);
        if (e) continue;
        Entry item;
        item.name = entry.path().filename().string();
        item.isFolder = fs::is_directory(own);
        // status() follows a link, so a link to a file counts as a file; an entry whose target
        // cannot be read is neither file nor folder.
        item.isFile = !item.isFolder && fs::is_regular_file(entry.status(e)) && !e;
        entries.push_back(std::move(item));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

struct Search {
    const char* name;
    int foldersLeft;
    fs::path found;
};

bool searchFolder(const fs::path& folder, int depth, Search& search) {
    // The budget is spent before listing, so a folder that cannot be listed still uses one visit.
    if (search.foldersLeft <= 0) return false;
    --search.foldersLeft;
    std::vector<Entry> entries;
    if (!listFolder(folder, entries)) return false;
    const Entry* match = nullptr;
    for (const Entry& entry : entries) {
        if (entry.isFile && entry.name == search.name) {
            match = &entry;
            break;
        }
    }
    // The case-blind pass runs only when this folder has no exact match, and a case-blind match
    // here still wins over an exact one deeper down.
    if (match == nullptr) {
        for (const Entry& entry : entries) {
            if (entry.isFile && sameIgnoringCase(entry.name, search.name)) {
                match = &entry;
                break;
            }
        }
    }
    if (match != nullptr) {
        search.found = folder / match->name;
        return true;
    }
    // The given folder is depth 0, so a folder at depth 8 still has its files checked but its
    // sub-folders are not entered.
    if (depth >= maxTreeSearchDepth) return false;
    for (const Entry& entry : entries) {
        if (entry.isFolder && searchFolder(folder / entry.name, depth + 1, search)) return true;
    }
    return false;
}

}  // namespace

const char* findFileInTree(const char* folder, const char* name, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return nullptr;
    out[0] = '\0';
    if (folder == nullptr || !isBareFileName(name)) return nullptr;
    Search search{name, maxTreeSearchFolders, {}};
    if (!searchFolder(fs::path(folder), 0, search)) return nullptr;
    const std::string path = search.found.string();
    // A path of capacity bytes or more leaves no room for its NUL, so out stays empty.
    if (path.size() >= capacity) return nullptr;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}
