#pragma once
// The display switches the drawing follows: what the heads-up display shows,
// which bodies are drawn, shadows, dust, dithering, the far distance and the
// size of other players' markers. The application reads them from the
// settings at start, toggles them from its menu and writes them back at the
// end; the drawing only reads them.

struct DisplaySettings {
    int showMeter = 1;        // meters, compass and the small camera view
    int showRegulation = 1;   // rule letters, course and log state
    int showShadow = 1;       // chip shadows
    int showMessage = 1;      // script messages
    int showVariable = 1;     // the variable list
    int showCowl = 1;         // cowls drawn
    int showGhost = 0;        // ghost chips drawn
    int fastShadow = 1;       // shadows from the model's own triangles only
    int textureAlpha = 1;     // the land's texture alpha cuts holes
    int showBackFaces = 0;    // the land's back faces drawn
    int showDust = 1;         // dust effects drawn
    int dithering = 1;
    float fogLevel = 600.0f;  // fog end and far plane; a whole number from 300 to 4800
    float markerSize = 1.0f;  // size of other players' markers, 0 to 2
};

// The ranges a settings file is held to: a far distance of 0 breaks the
// projection, a huge one floods the water with tiles; a huge marker covers
// the screen.
inline constexpr float minimumFogLevel = 300.0f;
inline constexpr float maximumFogLevel = 4800.0f;
inline constexpr float minimumMarkerSize = 0.0f;
inline constexpr float maximumMarkerSize = 2.0f;

// Holds the fog level and marker size to their ranges (non-finite values
// become the defaults).
void clampDisplaySettings(DisplaySettings& settings);

extern DisplaySettings displaySettings;
