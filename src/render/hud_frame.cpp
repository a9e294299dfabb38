// Filling the display's record from the state the model and physics keep.

#include "render/hud_frame.h"

#include "model/chip_factory.h"
#include "model/course_state.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/land_loader.h"
#include "render/render_hooks.h"
#include "render/scene_assets.h"
#include "script/scenario_state.h"

// Copies the game's state field by field; what has no source here keeps what frame already held:
// the size without a render device, and the stop flag and times without a physics world.
void gatherHudFrame(HudFrame& frame) {
    if (renderDevice != nullptr) {
        frame.width = static_cast<int>(renderDevice->backBufferWidth());
        frame.height = static_cast<int>(renderDevice->backBufferHeight());
    }
    // The settings keep ints; any nonzero value turns the switch on.
    frame.showMessage = displaySettings.showMessage != 0;
    frame.showRegulation = displaySettings.showRegulation != 0;
    frame.showMeter = displaySettings.showMeter != 0;
    frame.showVariable = displaySettings.showVariable != 0;
    frame.viewType = cameraState.viewType;
    frame.logState = hookLogState();
    frame.logFrame = hookLogFrame();
    frame.engineLoudness = hookEngineLoudness();
    frame.aboutOverlayShown = hookAboutOverlayShown();
    frame.currentCourse = currentCourse;
    frame.nextCheckpoint = nextCheckpoint;
    frame.courseTimer = courseTimer;
    frame.startCountdown = startCountdown;
    // Only the pointer is copied; activeCourse bounds-checks currentCourse against courseTableSize
    // before indexing it.
    frame.courses = courseTable;
    frame.gameDataByteSum = gameDataByteSum;
    frame.rules = regulationFlags;
    frame.modelScriptKind = modelScriptKind;
    frame.modelScriptText = modelScriptText;
    frame.scriptTextCapacity = modelScriptCapacity;
    frame.variables = variableTable;
    frame.variableCount = variableCount;
    frame.landChecksum = landChecksum;
    frame.modelConsole = &modelConsole;
    frame.scenarioConsole = &scenarioConsole;
    frame.compassTarget = compassTarget;
    // Null without chips, which hides the meters and the compass model.
    frame.core = chipTableCount > 0 ? chipTable[0] : nullptr;
    if (physicsWorld != nullptr) {
        frame.worldStopped = physicsWorld->stopped != 0;
        // substepTime feeds the acceleration needle; a zero or negative value adds nothing to its
        // smoothing.
        frame.frameTime = physicsWorld->frameTime;
        frame.substepTime = physicsWorld->substepTime;
    }
}
