/*
 * Writes whole files in two ways. The replacement pair writes the new contents into a fresh file
 * beside the target. It renames that file over the target only once every byte was written and
 * synced, so a failure leaves the old file as it was; replaceFileWith runs the pair for one
 * string. rewriteFileInPlace instead overwrites the existing file through its own descriptor, so
 * the same file with its links and owner stays. makeParentFolders creates the folders a path
 * needs.
 */
#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

static_assert(replacedPathCapacity >= PATH_MAX, "realpath writes up to PATH_MAX bytes");

bool makeParentFolders(const char* filePath) {
    char folder[replacedPathCapacity];
    if (std::snprintf(folder, sizeof folder, "%s", filePath) >= static_cast<int>(sizeof folder)) return false;
    char* lastSlash = std::strrchr(folder, '/');
    // A path with no slash, or with only the root's slash, has no folder to make.
    if (!lastSlash || lastSlash == folder) return true;
    *lastSlash = '\0';
    // The walk starts past the first byte so a leading "/" never yields an empty name. Each prefix
    // that ends at a slash is made in turn: "a/b/c.txt" makes "a", then "a/b".
    for (char* p = folder + 1;; ++p) {
        if (*p == '/' || *p == '\0') {
            char held = *p;
            *p = '\0';
            // An entry that already exists counts as made; new folders get mode 0700.
            if (mkdir(folder, 0700) != 0 && errno != EEXIST) return false;
            *p = held;
            if (held == '\0') break;
        }
    }
    struct stat info;
    // The final check catches a non-folder of the same name, which mkdir also reports as existing.
    return stat(folder, &info) == 0 && S_ISDIR(info.st_mode);
}

bool beginFileReplacement(const char* path, FileReplacement& replacement) {
    replacement.file = nullptr;
    if (!path || path[0] == '\0') return false;
    // A link is followed to the file it names; a path that names nothing yet
    // is the file to make.
    if (!realpath(path, replacement.target) &&
        std::snprintf(replacement.target, sizeof replacement.target, "%s", path) >=
            static_cast<int>(sizeof replacement.target)) {
        // Fails only when the given path is too long to copy.
        return false;
    }
    // A short name of its own in the target's folder: the target's name with
    // a suffix would pass the file-name limit for the longest names.
    const char* slash = std::strrchr(replacement.target, '/');
    const int folderLength = slash ? static_cast<int>(slash - replacement.target) : 0;
    const int length = slash ? std::snprintf(replacement.temporary, sizeof replacement.temporary,
                                             "%.*s/.qvsave.XXXXXX", folderLength, replacement.target)
                             : std::snprintf(replacement.temporary, sizeof replacement.temporary, ".qvsave.XXXXXX");
    // A truncated template would no longer lie in the target's folder, so it is refused.
    if (length < 0 || length >= static_cast<int>(sizeof replacement.temporary)) return false;
    // mkstemp replaces the X's with a unique name and creates that file itself.
    const int descriptor = mkstemp(replacement.temporary);
    if (descriptor < 0) return false;
    struct stat old;
    // The new file takes the old file's permission bits, or 0644 when there is no old file, before
    // any byte is written.
    fchmod(descriptor, stat(replacement.target, &old) == 0 ? (old.st_mode & 07777) : 0644);
    replacement.file = fdopen(descriptor, "w");
    if (!replacement.file) {
        ::close(descriptor);
        // The empty temporary is removed and file stays null, so finishing would report failure.
        unlink(replacement.temporary);
        return false;
    }
    return true;
}

bool finishFileReplacement(FileReplacement& replacement, bool written) {
    if (!replacement.file) return false;
    bool ok = written;
    // Each call stands left of the &&, so it runs even after an earlier step failed. The stream is
    // therefore always closed.
    ok = std::fflush(replacement.file) == 0 && ok;
    ok = fsync(fileno(replacement.file)) == 0 && ok;
    ok = std::fclose(replacement.file) == 0 && ok;
    replacement.file = nullptr;
    // The temporary lies in the target's folder, so the rename swaps the file in one step. It
    // happens only when every earlier step succeeded.
    if (ok) ok = std::rename(replacement.temporary, replacement.target) == 0;
    // On any failure the temporary is removed and the target stays as it was.
    if (!ok) unlink(replacement.temporary);
    return ok;
}

bool replaceFileWith(const char* path, const std::string& text) {
    FileReplacement replacement;
    if (!beginFileReplacement(path, replacement)) return false;
    // A short write makes written false, and finishing still closes and removes the temporary.
    const bool written = std::fwrite(text.data(), 1, text.size(), replacement.file) == text.size();
    return finishFileReplacement(replacement, written);
}

bool rewriteFileInPlace(const char* path, const std::string& text) {
    if (!path || path[0] == '\0') return false;
    // There is no O_TRUNC, so the old bytes stay until they are overwritten. There is no O_CREAT
    // either, so a missing file fails.
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    // Only a regular file is rewritten.
    bool ok = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    // Longer contents get their room before a byte is written: on a full
    // disk the file then stays as it was instead of keeping half of the new.
    if (ok && static_cast<off_t>(text.size()) > info.st_size) {
        ok = posix_fallocate(descriptor, 0, static_cast<off_t>(text.size())) == 0;
    }
    if (ok) ok = writeAllTo(descriptor, text);
    // The truncation after the write drops the old tail: 10 bytes written over 25 leave a file of
    // 10 bytes.
    if (ok) ok = ftruncate(descriptor, static_cast<off_t>(text.size())) == 0;
    if (ok) ok = fsync(descriptor) == 0;
    // The descriptor is closed even after a failure, and a failing close also fails the call.
    ok = ::close(descriptor) == 0 && ok;
    return ok;
}

bool writeAllTo(int descriptor, const std::string& text) {
    size_t done = 0;
    // A partial write moves done forward and the loop writes the rest; empty text returns true at
    // once.
    while (done < text.size()) {
        const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
        // A write interrupted by a signal is simply tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}
