#pragma once
// Writes what a render device holds in its back buffer to a binary PPM file,
// for the tools that draw the game's pictures offscreen to be looked at.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/graphics/render_device.h"

inline bool writePicture(RenderDevice& device, const std::string& path) {
    SurfaceHandle surface;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != 0) return false;
    D3DLOCKED_RECT locked;
    bool written = false;
    if (device.LockRect(surface, &locked, D3DLOCK_READONLY) == 0) {
        const uint32_t width = device.backBufferWidth(), height = device.backBufferHeight();
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fprintf(file, "P6\n%u %u\n255\n", width, height);
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t* p = locked.bits + static_cast<size_t>(y) * locked.pitch + x * 4;
                    const uint8_t rgb[3] = {p[2], p[1], p[0]};
                    std::fwrite(rgb, 1, 3, file);
                }
            }
            written = std::fclose(file) == 0;
        }
        device.UnlockRect(surface);
    }
    device.ReleaseSurface(surface);
    return written;
}
