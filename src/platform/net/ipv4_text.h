#pragma once
// IPv4 addresses as the peer transport keeps them (network byte order in a
// uint32, first byte lowest) and as people write them ("a.b.c.d").

#include <cstdint>

// The dotted text of an address; `out` holds at least 16 bytes.
void formatIpv4(uint32_t ipv4, char* out, int capacity);
// Reads exactly "a.b.c.d" (each part 0..255, at most three digits); false
// when the text is anything else.
bool parseIpv4(const char* text, uint32_t& ipv4);
