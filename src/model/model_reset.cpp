#include "model/model_reset.h"

#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

int tickCounter = 0;
int rememberedTick = 0;

namespace {

// The physics reads the frame counter for its bullet gate through a hook, as
// it may not include the model code; it is connected as soon as the counter
// exists.
int currentTickCounter() { return tickCounter; }
const bool tickCounterConnected = (readTickCounter = &currentTickCounter, true);

Chip* coreChip(int coreIndex) {
    if (coreIndex < 0 || coreIndex >= chipTableCount) return nullptr;
    return chipTable[coreIndex];
}

void pushDefaults() {
    for (int i = 0; i < variableCount; ++i) {
        variableTable[i].value = variableTable[i].defaultValue;
        pushVariable(variableTable[i]);
    }
}

void turnAndPose(Chip* core, float heading) {
    core->orientation = Mat4::rotatedY(Mat4::identity(), heading);
    if (physicsWorld != nullptr) physicsWorld->resetTreePose(core, core);
}

void restartLinkGrace() {
    linkBreakGrace = 90;
    if (physicsWorld != nullptr) {
        physicsWorld->landCheckFrame = 0;
        physicsWorld->linkBreaking = 0;
    }
}

}  // namespace

void resetModel(int coreIndex, float heading) {
    (void)tickCounterConnected;
    gameSrand(0);
    tickCounter = 0;
    if (modelHooks.resetCameraZoom != nullptr) modelHooks.resetCameraZoom();

    Chip* core = coreChip(coreIndex);
    if (core != nullptr) {
        core->power = 0.0f;
        core->initialPower = 0.0f;
        core->detachedPower = 0.0f;
    }
    pushDefaults();
    if (core != nullptr) {
        turnAndPose(core, heading);
        core->computeModelAggregates();
        core->position.y += core->modelRadius + 0.5f;
        turnAndPose(core, heading);
    }
    restartLinkGrace();
    if (core != nullptr) {
        core->armCharge = 0.0f;
        core->energy = 10000.0f;
        core->contactPush = Vec3();
        core->modelPush = Vec3();
        core->contactCount = 0;
        for (int& hits : core->hitCounts) hits = 0;
    }
}

void softResetModel(int coreIndex, float heading) {
    tickCounter = 0;
    Chip* core = coreChip(coreIndex);
    if (core != nullptr) core->power = 0.0f;
    pushDefaults();
    if (core != nullptr) turnAndPose(core, heading);
    restartLinkGrace();
}

void rememberVariableValues() {
    rememberedTick = tickCounter;
    for (int i = 0; i < variableCount; ++i) variableTable[i].rememberedValue = variableTable[i].value;
}

namespace {

// The land's candidate lists, rebuilt around every root chip and every root
// object as they stand after a restore: first a wide list (5 m for every frame
// of a second beyond each model's radius), then the faces of that list within
// 5 m of each model, so that the first step after a playback starts has the
// land around the restored pose and not around the old one.
void rebuildLandCandidates(PhysicsWorld& world) {
    LandCollisionMesh* land = world.land;
    if (land == nullptr) return;
    land->resetBroadList();
    const float reach = 5.0f / world.frameTime;
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip* chip = world.chips[i];
        if (chip != nullptr && chip->parent == nullptr) {
            land->markFacesNear(chip->modelMeanPosition, chip->modelRadius + reach);
        }
    }
    for (int i = 0; i < world.objectCount; ++i) {
        const Chip* object = world.objects[i];
        if (object != nullptr && object->parent == nullptr) {
            land->markFacesNear(object->modelMeanPosition, object->modelRadius + reach);
        }
    }
    land->resetFrameList();
    for (int i = 0; i < world.chipCount; ++i) {
        const Chip* chip = world.chips[i];
        if (chip != nullptr && chip->parent == nullptr) {
            land->markListedFacesNear(chip->modelMeanPosition, chip->modelRadius + 5.0f);
        }
    }
    for (int i = 0; i < world.objectCount; ++i) {
        const Chip* object = world.objects[i];
        if (object != nullptr && object->parent == nullptr) {
            land->markListedFacesNear(object->modelMeanPosition, object->modelRadius + 5.0f);
        }
    }
}

}  // namespace

void restoreRememberedValues() {
    tickCounter = rememberedTick;
    for (int i = 0; i < variableCount; ++i) {
        variableTable[i].value = variableTable[i].rememberedValue;
        pushVariable(variableTable[i]);
    }
    if (chipTableCount > 0 && chipTable[0] != nullptr) chipTable[0]->computeModelAggregates();
    if (physicsWorld != nullptr) rebuildLandCandidates(*physicsWorld);
}

void stopChipMotion() {
    if (physicsWorld == nullptr) return;
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* chip = physicsWorld->chips[i];
        if (chip == nullptr) continue;
        chip->momentum = Vec3();
        chip->angularMomentum = Vec3();
        chip->frameImpulse = Vec3();
        chip->frameAngularImpulse = Vec3();
        chip->velocity = Vec3();
        chip->previousVelocity = Vec3();
        chip->angularVelocity = Vec3();
    }
}
