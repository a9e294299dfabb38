#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isRegularFile(const char* path) {
    struct stat info;
    return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* openRegularFile(const char* path) {
    // The name is asked first, so that a device is not even opened (opening
    // some has effects of its own); the open file is asked again below.
    if (!isRegularFile(path)) return nullptr;
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat info;
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) ::close(descriptor);
    return file;
}

bool readRegularFile(const char* path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    std::FILE* file = openRegularFile(path);
    if (file == nullptr) return false;
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0 && info.st_size >= 0 &&
              static_cast<unsigned long long>(info.st_size) <= maxBytes;
    if (ok) bytes.reserve(static_cast<size_t>(info.st_size));
    // The size is asked again while reading: a file may grow meanwhile.
    char buffer[65536];
    while (ok) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > maxBytes - bytes.size()) {
            ok = false;
            break;
        }
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}
