#pragma once
// Opening a font face by family name: fontconfig picks the file (it maps
// "Arial" to Liberation Sans, which has the same metrics), FreeType reads it.
// One FreeType library serves the whole program, on the window thread.

#include <ft2build.h>
#include FT_FREETYPE_H

// The face of `family` in bold and/or italic, or null when fontconfig finds
// no file or FreeType cannot read it. Free it with FT_Done_Face.
FT_Face openFontFace(const char* family, bool bold, bool italic);

// Pixels for a point size at 96 dots per inch (9 pt = 12 px).
inline int pointsToPixels(int points) { return (points * 96 + 36) / 72; }
