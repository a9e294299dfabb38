// Filling the display's record from the state the model and physics keep.

#include "render/hud_frame.h"

#include "model/course_state.h"
#include "physics/world.h"

void gatherHudFrame(HudFrame& frame) {
    frame.currentCourse = currentCourse;
    frame.nextCheckpoint = nextCheckpoint;
    frame.courseTimer = courseTimer;
    frame.startCountdown = startCountdown;
    frame.courses = courseTable;
    frame.gameDataByteSum = gameDataByteSum;
    frame.rules = regulationFlags;
    frame.modelScriptKind = modelScriptKind;
    frame.modelScriptText = modelScriptText;
    frame.scriptTextCapacity = modelScriptCapacity;
    frame.variables = variableTable;
    frame.variableCount = variableCount;
    frame.core = nullptr;
    if (physicsWorld != nullptr) {
        frame.worldStopped = physicsWorld->stopped != 0;
        frame.frameTime = physicsWorld->frameTime;
        frame.substepTime = physicsWorld->substepTime;
        if (physicsWorld->chipCount > 0) frame.core = physicsWorld->chips[0];
    }
}
