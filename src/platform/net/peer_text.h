#pragma once
// Texts that cross the network between peers: player names and the session
// name. Whatever a peer sends, what the game keeps is valid UTF-8 without
// control characters, cut on a character boundary to fit its field, so a
// name can be shown, compared and copied without a second look.

#include <cstdint>

// The longest player name in bytes, without the terminator.
inline constexpr int peerNameBytes = 127;
// The longest session name in bytes, without the terminator.
inline constexpr int sessionNameBytes = 255;

// Copies `size` bytes of `text` (it stops early at a NUL) into `out`, which
// holds `capacity` bytes with the terminator: control bytes and bytes that
// are not part of a well-formed UTF-8 character become '?', and the text is
// cut before the first character that would not fit. Returns the length.
int cleanPeerText(const char* text, int size, char* out, int capacity);
