/*
 * Keeps registered names in a fixed table and hands out ids by position: the first new name gets
 * 0xC000, the next 0xC001, and a known name gets its first id again.
 */
#include "platform/shell/window_message.h"

#include <cstring>

namespace {

constexpr int registeredCapacity = 32;
constexpr uint32_t firstRegisteredId = 0xC000;
char registeredNames[registeredCapacity][64];
int registeredCount = 0;

}  // namespace

uint32_t registerWindowMessage(const char* name) {
    // A null name gets 0.
    if (!name) return 0;
    for (int i = 0; i < registeredCount; ++i) {
        if (std::strcmp(registeredNames[i], name) == 0) return firstRegisteredId + static_cast<uint32_t>(i);
    }
    // A full table of 32 names, or a name of 64 bytes or more that leaves no room for its
    // terminator, gets 0.
    if (registeredCount == registeredCapacity || std::strlen(name) >= sizeof registeredNames[0]) return 0;
    std::strcpy(registeredNames[registeredCount], name);
    return firstRegisteredId + static_cast<uint32_t>(registeredCount++);
}
