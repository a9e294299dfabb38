/*
 * Copies peer-sent bytes into a terminated buffer one character at a time: utf8CharLength judges
 * each position, whole characters pass unchanged, and a control byte or a byte that starts no
 * valid character becomes a single '?'.
 */
#include "platform/net/peer_text.h"

namespace {

// The length of the well-formed UTF-8 character at `s` (at most `left`
// bytes), or 0 when the bytes there do not form one.
int utf8CharLength(const unsigned char* s, int left) {
    const unsigned char c = s[0];
    int length = 0;
    uint32_t minimum = 0;
    uint32_t value = 0;
    if (c < 0x80) return 1;
    // Lead bytes C0, C1 and F5 and above fall to the final else, as do stray continuation bytes
    // 80..BF.
    if (c >= 0xC2 && c <= 0xDF) { length = 2; minimum = 0x80; value = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { length = 3; minimum = 0x800; value = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { length = 4; minimum = 0x10000; value = c & 0x07; }
    else return 0;
    // A character cut off by the end of the input counts as invalid, so its lead byte turns into
    // '?'.
    if (length > left) return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

int cleanPeerText(const char* text, int size, char* out, int capacity) {
    if (capacity <= 0) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    int end = 0;
    while (end < size && in[end] != 0) ++end;
    int written = 0;
    int i = 0;
    while (i < end) {
        int length = utf8CharLength(in + i, end - i);
        const bool control = length == 1 && (in[i] < 0x20 || in[i] == 0x7F);
        const bool replace = length == 0 || control;
        const int outLength = replace ? 1 : length;
        // capacity - 1 keeps a byte for the terminator; with capacity 4 and input "aé!", 'a' and
        // the two bytes of é fill three bytes, and '!' stops the copy.
        if (written + outLength > capacity - 1) break;
        if (replace) {
            out[written++] = '?';
            // An invalid lead skips only one byte, so the next byte gets its own look and may
            // start a valid character.
            i += 1;
        } else {
            for (int k = 0; k < length; ++k) out[written++] = static_cast<char>(in[i + k]);
            i += length;
        }
    }
    out[written] = '\0';
    return written;
}
