#pragma once
// What the script host reads from the application above it. The application
// fills the record at start-up; an empty slot reads as nothing there.

#include <cstdint>

#include "common/regulation_flags.h"
#include "physics/math3d.h"

// --- What the script queries read and change above them (the mouse and
// sticks, the drawing's screen size, small camera and line buffers, the
// land's face count, the network players). An empty read gives 0 (no
// players, a black image, an unmoved mouse); an empty write or draw does
// nothing.

inline constexpr int ccdImageSide = 64;
inline constexpr int analogAxisSlots = 6;

// The mouse as the per-frame update keeps it, live.
struct ScriptMouse {
    int x = 0, y = 0;                     // cursor in client pixels
    int left = 0, right = 0, middle = 0;  // 1 while the button is down
    int ctrl = 0;                         // 1 while a Ctrl key is down
};

// One player of the network session as its slot in the remote-player table
// describes it (the local player's own slot included). The name is whole:
// the session keeps up to 127 bytes of it.
inline constexpr int scriptPlayerNameCapacity = 128;
struct ScriptPlayer {
    uint32_t id = 0;
    char name[scriptPlayerNameCapacity] = {};  // without its colour suffix, NUL-ended
    int color = 0;       // 0xRRGGBB
    int chipCount = 0;   // chips of its latest model state
    int arms = 0;        // ARM chips counted when its model was last drawn
    int crushes = 0, inits = 0, resets = 0, yForces = 0;
    Vec3 rootPosition;  // interpolated position of its model's root
};

// The local player's own counters, as its statistics message sends them.
struct ScriptLocalStats {
    int arms = 0, crushes = 0, inits = 0, resets = 0, yForces = 0;
};
// --- end of the script queries' records

struct ScriptHooks {
    // The loaded model file's name and extension: the chunk name of the
    // model's Lua state, so that its errors name the file. Null: no name.
    const char* modelFileName = nullptr;

    // --- The script queries' slots.
    const ScriptMouse* mouse = nullptr;
    const int* analogAxes = nullptr;  // analogAxisSlots entries
    const int* hatValue = nullptr;
    const double* measuredFrameRate = nullptr;
    const int* screenWidth = nullptr;
    const int* screenHeight = nullptr;
    const int* landFaceCount = nullptr;
    const int* systemTickCounter = nullptr;
    float* ccdFieldOfView = nullptr;  // degrees; the zoom functions set it
    const int* ccdImage = nullptr;    // 64 x 64 samples, column by column
    // The camera's view type, and making a chip the one the camera follows.
    int (*readViewType)() = nullptr;
    void (*setTargetChip)(int chipIndex) = nullptr;
    // Set when the view changed since the camera was last brought up to
    // date; the Lua line functions then call updateCamera first (which is
    // expected to clear it), so a line drawn in "OnFrame" uses this frame's
    // view.
    bool* cameraPending = nullptr;
    void (*updateCamera)() = nullptr;
    // Lines into the frame being drawn, colour 0xRRGGBB. The drawing fills
    // these slots only while it runs the scripts' callbacks, so a line
    // drawn at any other time (in "OnInit", say) goes nowhere.
    void (*drawLine3d)(const Vec3& from, const Vec3& to, int color) = nullptr;
    void (*drawLine2d)(float x0, float y0, float x1, float y1, int color) = nullptr;
    // The network session: player count (the local player included), ids,
    // slot k of the remote-player table (false when there is none) and the
    // local counters. Until the session exists these stay empty: no players.
    int (*playerCount)() = nullptr;
    uint32_t (*localPlayerId)() = nullptr;
    uint32_t (*hostPlayerId)() = nullptr;
    bool (*readPlayer)(int k, ScriptPlayer& player) = nullptr;
    const ScriptLocalStats* localStats = nullptr;
    // --- end of the script queries' slots

    // --- The application's rules, restarts, folders and loaded files. Null:
    // no rules to read or set, no restart, no folder.
    RegulationFlags* regulation = nullptr;
    // Shows the rules after a script set them and applies gravity.
    void (*syncOptionMenu)() = nullptr;
    // Every model's core onto the land at (x, z), reset; heading in radians.
    void (*restartModelAt)(float x, float z, float heading) = nullptr;
    const char* programFolder = nullptr;
    const char* resourcesFolder = nullptr;
    const char* dataFolder = nullptr;
    const char* modelFilePath = nullptr;
    const char* landFilePath = nullptr;
    const char* landFileName = nullptr;

    // --- The scenario API's slots: the camera's fields it steers, the
    // folder it saves in, the land it measures and loads, the log it stops.
    // An empty slot makes its function fail honestly: a view read gives 0,
    // a height -100000, a load or save -1; a write goes nowhere.
    int* viewType = nullptr;         // the camera's view type (negative: the scripted view)
    Vec3* scriptedEye = nullptr;     // the scripted view's eye, look-at and up
    Vec3* scriptedLookAt = nullptr;
    Vec3* scriptedUp = nullptr;
    float* fieldOfView = nullptr;    // the camera's, degrees
    const char* lastUsedFolder = nullptr;
    // The full path of `name` found in `folder` or any folder below it
    // (letter case ignored, no symbolic links followed); false when none.
    bool (*findFileInTree)(const char* folder, const char* name, char* path, int capacity) = nullptr;
    // Loads the land file at the path; 0 on success, and then the world's
    // collision land is the new one. Any other value: the old land stays.
    int (*loadLand)(const char* path) = nullptr;
    // The drawn land's nearest hit along the ray (distance in units of the
    // direction); false on a miss or without a land.
    bool (*intersectLand)(const float origin[3], const float direction[3], float& distance) = nullptr;
    // Records a newly loaded land as the current one: its full path (what a
    // device reset loads again) and its file name.
    void (*rememberLandFile)(const char* path, const char* fileName) = nullptr;
    // Stops a log recording or playback (a reload frees the chips it uses).
    void (*stopLog)() = nullptr;
    // --- end of the scenario API's slots
};

extern ScriptHooks scriptHooks;
