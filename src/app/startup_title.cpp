#include "app/startup_title.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <cstdint>

#include "resources/startup_picture.h"

int startupTitleLeft(int width) { return (width - startupPictureWidth) / 2; }
int startupTitleTop(int height) { return (height - startupPictureHeight) * 4 / 5; }

bool paintStartupTitle(SDL_Window* window, int width, int height) {
    static uint32_t pixels[startupPictureWidth * startupPictureHeight];
    if (!decodeStartupPicture(pixels)) return false;
    // 0xAARRGGBB in a little-endian word is B, G, R, A in memory.
    static uint8_t rgba[startupPictureWidth * startupPictureHeight * 4];
    for (int i = 0; i < startupPictureWidth * startupPictureHeight; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
        rgba[i * 4 + 3] = 255;
    }
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Rows go down from the picture's top, which in OpenGL's bottom-up
    // window coordinates is height - top; parts off the view are clipped.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(1.0f, -1.0f);
    int left = startupTitleLeft(width);
    int top = startupTitleTop(height);
    // A raster position off the window would drop the whole picture; start
    // inside it and skip the rows and columns that lie outside.
    int skipColumns = left < 0 ? -left : 0;
    int skipRows = top < 0 ? -top : 0;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, startupPictureWidth);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipColumns);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glWindowPos2i(left + skipColumns, height - (top + skipRows));
    glDrawPixels(startupPictureWidth - skipColumns, startupPictureHeight - skipRows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelZoom(1.0f, 1.0f);
    if (window) SDL_GL_SwapWindow(window);
    return true;
}
