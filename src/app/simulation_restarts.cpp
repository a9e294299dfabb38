/*
 * Restarts the simulation at three strengths over the chip table, and keeps the Regulation menu
 * and the world's gravity and link breaking in line with the rule flags. The restarts share one
 * order. First the counters are cleared. Then, unless initSimulation keeps the chips' place, each
 * chip's crushed flag is cleared and each core is placed and reset by its table index. Next the
 * model's Lua state is rebuilt and the effect pools are emptied. The script callbacks come last,
 * so they run against the restarted world.
 */
#include "app/simulation_restarts.h"

#include "app/menu_marks.h"
#include "common/game_random.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/log_buffer.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "net/net_session.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "render/camera_state.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/scenario_state.h"

namespace {

// What a land query gives where no face lies under the point.
constexpr float noFaceHeight = -100000.0f;

float groundHeightAt(float x, float z) {
    float y = physicsWorld->land->heightAt(x, z);
    // A height at or below noFaceHeight means no face was found, so the point counts as height 0
    // instead of far below the world.
    return y <= noFaceHeight ? 0.0f : y;
}

// Every restart ends a course's countdown and discards the log (a recording
// would go on against a start state that no longer holds, so it ends too);
// the light reset and the full initialisation also give the camera back to
// the first model.
void clearRestartCounters(bool clearTargetChip) {
    logBuffer.logFrameCount = 0;
    logBuffer.logFrame = 0;
    logBuffer.logState = LogState::idle;
    startCountdown = 0;
    // Only resetSimulation and initSimulation pass true; restartModelAt leaves the camera's target
    // as it is.
    if (clearTargetChip) cameraState.targetChip = 0;
}

void runModelLuaCallback(const char* name) {
    // A model of another script kind, or one whose Lua state was not built, gets no callback.
    if (modelScriptKind == ScriptKind::lua && modelScriptState) runModelCallback(modelScriptState, name);
}

}  // namespace

void syncOptionMenu() {
    // Each rule's flag is read through its member pointer, and its menu mark shows only for the
    // value exactly 1.
    for (const RegulationRule& rule : regulationRules) checkMenuItem(rule.menuId, regulationFlags.*rule.field == 1);
    if (!physicsWorld) return;
    physicsWorld->gravity = regulationFlags.gravity == 1 ? Vec3{0.0f, -9.807f, 0.0f} : Vec3{0.0f, 0.0f, 0.0f};
    // Breaking is on only while the grace count is negative and the unbreakable rule is off. A
    // grace of 5, for example, keeps it off whatever the rule says.
    physicsWorld->linkBreaking = (linkBreakGrace < 0 && regulationFlags.unbreakable == 0) ? 1 : 0;
}

bool scenarioGateOpen() {
    if (!scenarioScriptState) return false;
    // players is false with no session or with a player count of zero, and either case opens the
    // gate for any scenario that has a state.
    bool players = netSession && netSession->playerCount.load() != 0;
    return (physicsWorld && physicsWorld->scenarioInNetwork) || !players;
}

void rebuildModelScript() {
    if (modelScriptState) {
        // The old state is closed and the pointer cleared first. A model that is not Lua, or that
        // has empty text, is then left with no state at all.
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
    }
    if (modelScriptKind == ScriptKind::lua && modelScriptText[0] != '\0') {
        modelScriptState = createModelScript(modelScriptText);
    }
}

void emptyEffects() {
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
}

void restartModelAt(float x, float z, float heading) {
    clearRestartCounters(false);
    for (int i = 0; i < chipTableCount; ++i) {
        Chip* chip = chipTable[i];
        if (!chip) continue;
        // The crushed flag is cleared on every chip, but only cores are placed and reset, each by
        // its table index.
        chip->crushed = 0;
        if (chip->type != ChipType::core) continue;
        // Without a land the core's position is not touched.
        if (physicsWorld && physicsWorld->land) chip->position = Vec3{x, groundHeightAt(x, z), z};
        resetModel(i, heading);
    }
    rebuildModelScript();
    emptyEffects();
}

void resetSimulation(float y, float heading) {
    clearRestartCounters(true);
    for (int i = 0; i < chipTableCount; ++i) {
        Chip* chip = chipTable[i];
        if (!chip) continue;
        chip->crushed = 0;
        if (chip->type != ChipType::core) continue;
        // Only the height changes; x and z stay where the core stood.
        chip->position.y = y;
        softResetModel(i, heading);
    }
    rebuildModelScript();
    emptyEffects();
    if (scenarioGateOpen()) runScenarioCallback("OnReset");
    runModelLuaCallback("OnReset");
}

void initSimulation(float heading, int keepPlace) {
    clearRestartCounters(true);
    // Any nonzero keepPlace skips the whole loop, so the crushed flags are left as they are too.
    if (keepPlace == 0) {
        for (int i = 0; i < chipTableCount; ++i) {
            Chip* chip = chipTable[i];
            if (!chip) continue;
            chip->crushed = 0;
            if (chip->type != ChipType::core) continue;
            float y = (physicsWorld && physicsWorld->land) ? groundHeightAt(0.0f, 0.0f) : 0.0f;
            chip->position = Vec3{0.0f, y, 0.0f};
            resetModel(i, heading);
        }
    }
    rebuildModelScript();
    emptyEffects();
    // The free objects, rings, wind, random seed, land check frame and compass target are all
    // reset before the callbacks, so OnInit starts from the cleared world.
    if (physicsWorld) physicsWorld->removeAllObjects();
    resetRings();
    windVelocity = Vec3{0.0f, 0.0f, 0.0f};
    gameSrand(0);
    if (physicsWorld) physicsWorld->landCheckFrame = 0;
    clearCompassTarget();
    if (scenarioGateOpen()) runScenarioCallback("OnInit");
    runModelLuaCallback("OnInit");
}
