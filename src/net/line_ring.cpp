/*
 * Keeps a fixed ring of lines and joins them into one pane text. pushRingLine advances writeIndex
 * and startIndex, and ringPaneText reads the lines between them.
 */
#include "net/line_ring.h"

#include <cstring>

LineRing eventLogRing;
LineRing chatRing;

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void pushRingLine(LineRing& ring, const char* text) {
    char* line = ring.lines[ring.writeIndex];
    // Room for the text, "\r\n" and the NUL.
    size_t length = std::strlen(text);
    const size_t room = ringLineBytes - 3;
    // A 300-byte text keeps 253 bytes, or fewer if byte 253 continues a UTF-8 character.
    if (length > room) {
        length = room;
        while (length > 0 && isContinuationByte(text[length])) --length;
    }
    std::memcpy(line, text, length);
    std::memcpy(line + length, "\r\n", 3);

    ring.writeIndex = (ring.writeIndex + 1) % ringLineCount;
    // Once the ring is full the oldest line drops out: when writeIndex wraps to 0 with startIndex
    // 0, startIndex becomes 1.
    if (ring.writeIndex <= ring.startIndex) ring.startIndex = ring.writeIndex + 1;
    ring.lines[ring.writeIndex][0] = '\0';
}

int ringPaneText(const LineRing& ring, char* out, int capacity) {
    if (capacity < 1) return 0;
    int length = 0;
    auto append = [&](const char* text) {
        const int n = static_cast<int>(std::strlen(text));
        const int take = n < capacity - 1 - length ? n : capacity - 1 - length;
        std::memcpy(out + length, text, static_cast<size_t>(take));
        length += take;
    };
    for (int i = ring.startIndex % ringLineCount; i != ring.writeIndex; i = (i + 1) % ringLineCount) {
        append(ring.lines[i]);
    }
    append("_");
    out[length] = '\0';
    return length;
}
