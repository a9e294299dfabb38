/*
 * Finds a font file through fontconfig and opens it with FreeType, initialising both libraries
 * lazily on the first call and sharing them for the rest of the run.
 */
#include "platform/graphics/font_face.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>

namespace {

FT_Library library() {
    // Initialised once; if FreeType fails to start, the null result is kept, so every later call
    // fails at once without retrying.
    static FT_Library shared = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return shared;
}

// Fontconfig keeps its configuration and caches for the whole run; they are
// handed back at exit so that nothing of ours is left allocated.
bool fontconfigReady() {
    static const bool ready = [] {
        if (!FcInit()) return false;
        atexit(FcFini);
        return true;
    }();
    return ready;
}

}  // namespace

FT_Face openFontFace(const char* family, bool bold, bool italic) {
    FT_Library ft = library();
    if (!ft || !fontconfigReady()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config substitutions come before the default ones, the order fontconfig expects before
    // matching.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    // The file name belongs to match, so the face is opened before match is destroyed; with no
    // index in the match, the first face of the file, 0, is used.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(ft, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
    }
    FcPatternDestroy(match);
    return face;
}
