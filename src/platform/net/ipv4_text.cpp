/*
 * Converts IPv4 addresses between the transport's packed form, with the first byte in the lowest
 * eight bits, and dotted text. Parsing accepts nothing but four decimal parts.
 */
#include "platform/net/ipv4_text.h"

#include <cstdio>

void formatIpv4(uint32_t ipv4, char* out, int capacity) {
    std::snprintf(out, static_cast<size_t>(capacity), "%u.%u.%u.%u", ipv4 & 0xFF, (ipv4 >> 8) & 0xFF,
                  (ipv4 >> 16) & 0xFF, ipv4 >> 24);
}

bool parseIpv4(const char* text, uint32_t& ipv4) {
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') return false;
        uint32_t n = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + static_cast<uint32_t>(*p - '0');
            // Checking after every digit stops "1234" at its fourth digit and "256" at its third,
            // before the value can grow.
            if (++digits > 3 || n > 255) return false;
            ++p;
        }
        value |= n << (8 * part);
        if (part < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    if (*p != '\0') return false;
    ipv4 = value;
    return true;
}
