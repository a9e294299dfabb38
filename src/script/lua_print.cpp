#include "script/lua_print.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include <cerrno>
#include <cstring>

#include "script/lua_host.h"

namespace {

// Where script output goes: standard output itself where a write never
// waits long (a file), else a descriptor of our own on the same pipe or
// terminal that does not block (the program's own descriptor, shared with
// whoever started it, keeps its mode), or a socket written without waiting.
struct OutputTarget {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    int descriptor = -1;  // -1: nothing takes the output now
    bool ownDescriptor = false;
    bool socket = false;
};

OutputTarget target;

void forgetTarget() {
    if (target.ownDescriptor && target.descriptor >= 0) close(target.descriptor);
    target = OutputTarget{};
}

// The target for standard output as it is now; looked at again when
// standard output is another file than before, or nothing took the last
// write (a pipe that had no reader yet).
void findTarget() {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) != 0) {
        forgetTarget();
        return;
    }
    if (target.known && target.device == status.st_dev && target.inode == status.st_ino && target.descriptor >= 0) {
        return;
    }
    forgetTarget();
    target.known = true;
    target.device = status.st_dev;
    target.inode = status.st_ino;
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        target.descriptor = STDOUT_FILENO;
    } else if (S_ISSOCK(status.st_mode)) {
        target.descriptor = STDOUT_FILENO;
        target.socket = true;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        // A pipe without a reader refuses the open: nothing to write to.
        target.descriptor = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        target.ownDescriptor = target.descriptor >= 0;
    }
}

// Bytes collected before they are written, and between two reads of the
// clock while a long value is copied.
constexpr size_t outputPiece = 4096;
constexpr size_t valuePiece = size_t(64) << 10;

struct OutputLine {
    explicit OutputLine(lua_State* state) : L(state) {}

    lua_State* L;
    char buffer[outputPiece];
    size_t length = 0;
    bool dropped = false;  // the output refused some: the rest of the line goes too

    void flush() {
        if (length > 0 && !dropped) {
            // A write to a file may wait for the disk: the game's work for
            // the script, whose waits count against the call.
            ScriptGameWork writing(L);
            if (writeScriptOutput(buffer, length) < length) dropped = true;
        }
        length = 0;
    }
    void add(const char* text, size_t count) {
        while (count > 0 && !dropped) {
            if (length == outputPiece) flush();
            const size_t part = count < outputPiece - length ? count : outputPiece - length;
            std::memcpy(buffer + length, text, part);
            length += part;
            text += part;
            count -= part;
        }
    }
};

}  // namespace

size_t writeScriptOutput(const char* text, size_t length) {
    findTarget();
    if (target.descriptor < 0) return 0;
    size_t written = 0;
    while (written < length) {
        const ssize_t n = target.socket
                              ? send(target.descriptor, text + written, length - written, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(target.descriptor, text + written, length - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Full (EAGAIN), gone (EPIPE) or failed: what is left is dropped.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) forgetTarget();
        break;
    }
    return written;
}

int luaPrint(lua_State* L) {
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    OutputLine line(L);
    for (int i = 1; i <= count; ++i) {
        checkScriptTime(L);
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (text == nullptr) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1) line.add("\t", 1);
        for (size_t at = 0; at < length; at += valuePiece) {
            if (at > 0) checkScriptTime(L);
            line.add(text + at, length - at < valuePiece ? length - at : valuePiece);
        }
        lua_pop(L, 1);
    }
    line.add("\n", 1);
    line.flush();
    return 0;
}
