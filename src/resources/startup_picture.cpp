/*
 * Expands the run-length start-up picture into a caller's pixel buffer, stopping at the first run
 * with a colour outside the palette or too long for the buffer, and zeroes every pixel left
 * unwritten.
 */
#include "resources/startup_picture.h"

bool decodeStartupPicture(uint32_t* pixels) {
    const int total = startupPictureWidth * startupPictureHeight;
    int written = 0;
    bool sound = true;
    for (int k = 0; k < startupPictureRunCount; ++k) {
        int count = startupPictureRuns[2 * k];
        int index = startupPictureRuns[2 * k + 1];
        if (index >= 16 || written + count > total) {
            sound = false;
            break;
        }
        for (int i = 0; i < count; ++i) pixels[written++] = startupPicturePalette[index];
    }
    if (written != total) sound = false;
    for (int i = written; i < total; ++i) pixels[i] = 0;
    return sound;
}
