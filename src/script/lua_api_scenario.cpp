/*
 * Scenario-state bindings that drive the world: rule flags, pausing, key locks, the scripted
 * camera, wind, free balls, moving and pushing bodies, and hit counters. Chips are reached through
 * scenarioChip and balls through scenarioBall, both null for bad slots. Whole-body actions on a
 * chip work through its root. Camera setters write through optional scriptHooks pointers and set
 * the pending flag that the pen's line functions clear. Moves and turns resync previous positions
 * so that ring crossing checks see no jump.
 */
#include "script/lua_api_scenario.h"

#include <cmath>
#include <cstring>

#include "model/chip_factory.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "script/lua_api_args.h"
#include "script/scenario_state.h"
#include "script/script_hooks.h"
#include "script/script_queries.h"

namespace {

// Radians per degree, pi / 180.
constexpr float degree = 0.017453292f;

float floatArg(lua_State* L, int position) { return static_cast<float>(numberArg(L, position)); }

Vec3 vectorArg(lua_State* L, int first) {
    return {floatArg(L, first), floatArg(L, first + 1), floatArg(L, first + 2)};
}

// Returns the count of values pushed, so callers can add counts up as luaGetView does.
int pushVector(lua_State* L, const Vec3& v) {
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}

// R = rotation about x, then y, then z by the three angles in degrees, as
// the rings and the pose functions turn.
Mat3 turnOf(const Vec3& angles) {
    // Each rotated call builds on the running matrix, so the order of the three calls fixes the
    // order of the turns.
    Mat4 r = Mat4::rotatedX(Mat4::identity(), angles.x * degree);
    r = Mat4::rotatedY(r, angles.y * degree);
    r = Mat4::rotatedZ(r, angles.z * degree);
    return Mat3::fromMat4(r);
}

// The top chip of chip i's body, or null.
Chip* bodyTop(int i) {
    // Null for a bad index or a chip whose root is null.
    Chip* c = scenarioChip(i);
    return c ? c->root : nullptr;
}

void markCameraPending() {
    // Only the flag is set here; the camera is brought up to date before the next pen line is
    // drawn.
    if (scriptHooks.cameraPending) *scriptHooks.cameraPending = true;
}

void setViewType(int type) {
    if (scriptHooks.viewType) *scriptHooks.viewType = type;
}

// The element of a body's hit counters a kind string names; -1 for none.
int hitKind(const char* kind) {
    if (!kind) return -1;
    // The position of a name here is the index read from hitCounts.
    static const char* const kinds[4] = {"LAND", "OBJ", "CHIP", "BULLET"};
    for (int k = 0; k < 4; ++k) {
        if (std::strcmp(kind, kinds[k]) == 0) return k;
    }
    return -1;
}

int pushHit(lua_State* L, const Chip& body) {
    const int k = hitKind(lua_tostring(L, 2));
    // A missing or unknown kind reads 0 rather than nil.
    return pushResult(L, k < 0 ? 0 : body.hitCounts[k]);
}

// The system keys' three views share one reader.
int systemKeyResult(lua_State* L, const uint8_t* keys) {
    const int n = indexArg(L, 1);
    // A key outside 0 to systemKeyCount - 1 reads 0; the three tables share this bound.
    return pushResult(L, (n >= 0 && n < systemKeyCount) ? keys[n] : 0);
}

}  // namespace

Chip* scenarioChip(int i) {
    // The extra bound on maxWorldChips keeps the read inside the chips array even if chipCount is
    // larger.
    if (!physicsWorld || i < 0 || i >= physicsWorld->chipCount || i >= maxWorldChips) return nullptr;
    return physicsWorld->chips[i];
}

Chip* scenarioBall(int j) {
    // No live count is checked; any slot below maxWorldObjects may be empty, which gives null.
    if (!physicsWorld || j < 0 || j >= maxWorldObjects) return nullptr;
    return physicsWorld->objects[j];
}

Vec3 scriptedViewUp(const Vec3& eye, const Vec3& lookAt) {
    const Vec3 d = lookAt - eye;
    // cross(d, Y) is horizontal and across the view; crossing it back with d leaves the part of Y
    // square to the sight line. For eye (0,0,0) and lookAt (0,0,-1): d × Y = (1,0,0), then (1,0,0)
    // × (0,0,-1) = (0,1,0).
    const Vec3 up = cross(cross(d, Vec3(0.0f, 1.0f, 0.0f)), d).normalized();
    if (up.length() == 0.0f) return {0.0f, 0.0f, -1.0f};
    return up;
}

// ---- Rules, time and keys ---------------------------------------------------

int luaSetRegulation(lua_State* L) {
    const char* letter = lua_tostring(L, 1);
    // Without a regulation hook nothing is set.
    if (!letter || !scriptHooks.regulation) return 0;
    // Only the first character counts, and only in upper case.
    if (letter[0] < 'A' || letter[0] > 'Z') return 0;
    // Letters with no rule are ignored.
    const RegulationRule* rule = findRegulationRuleByLetter(letter[0]);
    if (!rule) return 0;
    // Any non-zero value sets the flag to 1.
    const uint8_t value = numberArg(L, 2) != 0 ? 1 : 0;
    // rule->field is a pointer to a member of the regulation struct, so one lookup serves every
    // letter.
    uint8_t& flag = scriptHooks.regulation->*rule->field;
    // An unchanged flag skips the option-menu sync.
    if (flag == value) return 0;
    flag = value;
    if (scriptHooks.syncOptionMenu) scriptHooks.syncOptionMenu();
    return 0;
}

int luaPause(lua_State*) {
    if (!physicsWorld) return 0;
    physicsWorld->paused = 1;
    // A paused step leaves previous positions alone; making them equal now
    // keeps the ring crossing checks from seeing the last move again.
    for (int i = 0; i < physicsWorld->chipCount && i < maxWorldChips; ++i) {
        if (Chip* c = physicsWorld->chips[i]) c->previousPosition = c->position;
    }
    // Walks every object slot, since the slots may be empty.
    for (Chip* ball : physicsWorld->objects) {
        if (ball) ball->previousPosition = ball->position;
    }
    return 0;
}

int luaPlay(lua_State*) {
    // Play only clears the flag; previous positions are left as they are.
    if (physicsWorld) physicsWorld->paused = 0;
    return 0;
}

int luaSystemTicks(lua_State* L) { return pushResult(L, systemTicks()); }

int luaKeyLock(lua_State* L) {
    const int k = indexArg(L, 1);
    const int value = indexArg(L, 2);
    // A key at or past modelKeyCount is ignored, not clamped. The lock value is stored as given.
    if (k >= modelKeyCount) return 0;
    // A negative key (INT_MIN for NaN included) locks or frees all of them.
    for (int key = 0; key < modelKeyCount; ++key) {
        if (k < 0 || key == k) keyBindings[key].locked = value;
    }
    return 0;
}

int luaSystemKey(lua_State* L) { return systemKeyResult(L, systemKeyDown); }
int luaSystemKeyDown(lua_State* L) { return systemKeyResult(L, systemKeyPressed); }
int luaSystemKeyUp(lua_State* L) { return systemKeyResult(L, systemKeyReleased); }

// ---- Camera and compass -------------------------------------------------------

int luaSetView(lua_State* L) {
    // The eye comes from arguments 1 to 3 and lookAt from 4 to 6; the up vector is derived, not
    // taken.
    const Vec3 eye = vectorArg(L, 1);
    const Vec3 lookAt = vectorArg(L, 4);
    if (scriptHooks.scriptedEye) *scriptHooks.scriptedEye = eye;
    if (scriptHooks.scriptedLookAt) *scriptHooks.scriptedLookAt = lookAt;
    if (scriptHooks.scriptedUp) *scriptHooks.scriptedUp = scriptedViewUp(eye, lookAt);
    // Each view setter except the zoom also sets the view type to -1 and flags the camera pending.
    setViewType(-1);
    markCameraPending();
    return 0;
}

int luaSetViewUp(lua_State* L) {
    // The script's vector is stored as given, replacing the one _SETVIEW derived.
    if (scriptHooks.scriptedUp) *scriptHooks.scriptedUp = vectorArg(L, 1);
    setViewType(-1);
    markCameraPending();
    return 0;
}

int luaGetView(lua_State* L) {
    pushVector(L, scriptHooks.scriptedEye ? *scriptHooks.scriptedEye : Vec3());
    // Six numbers, eye then lookAt, with zeros for any missing hook.
    return 3 + pushVector(L, scriptHooks.scriptedLookAt ? *scriptHooks.scriptedLookAt : Vec3());
}

int luaSetViewType(lua_State* L) {
    setViewType(indexArg(L, 1));
    return 0;
}

int luaGetViewType(lua_State* L) { return pushResult(L, scriptHooks.viewType ? *scriptHooks.viewType : 0); }

int luaSetViewZoom(lua_State* L) {
    const double z = numberArg(L, 1);
    // A field of view of 0 or 180 degrees or more (or NaN) makes no picture.
    if (!(z > 0 && z < 180)) return 0;
    // Unlike the other view setters, the zoom leaves the view type alone.
    if (scriptHooks.fieldOfView) *scriptHooks.fieldOfView = static_cast<float>(z);
    markCameraPending();
    return 0;
}

int luaGetViewZoom(lua_State* L) { return pushResult(L, scriptHooks.fieldOfView ? *scriptHooks.fieldOfView : 0); }

int luaCompass(lua_State* L) {
    compassTarget = vectorArg(L, 1);
    return 0;
}

// ---- Wind -------------------------------------------------------------------

int luaSetWind(lua_State* L) {
    windVelocity = vectorArg(L, 1);
    return 0;
}

int luaGetWind(lua_State* L) { return pushVector(L, windVelocity); }

// ---- Free balls ---------------------------------------------------------------

int luaAddBall(lua_State* L) {
    // The arguments are the radius, the position (2 to 4) and the density factor (5). The size
    // passed three times is the diameter; r = 0.5 gives 1 by 1 by 1.
    const float r = floatArg(L, 1);
    const Vec3 at = vectorArg(L, 2);
    const float m = floatArg(L, 5);
    // addObject refuses sizes and density factors that are not finite and
    // above 0, and a full table: all -1 here.
    Chip* ball = physicsWorld ? physicsWorld->addObject(ChipShape::ball, 0, 2 * r, 2 * r, 2 * r, m, 0, 0, 0) : nullptr;
    if (!ball) return pushResult(L, -1);
    ball->position = at;
    // Only this one surface coefficient is set on the new ball; the others stay as addObject left
    // them.
    ball->surfaceCoefficients[3] = 0.002f;
    // Derived state and aggregates are worked out after the position is set.
    ball->updateDerivedState();
    ball->computeModelAggregates();
    return pushResult(L, ball->index);
}

int luaSetObjectFixed(lua_State* L) {
    if (Chip* ball = scenarioBall(indexArg(L, 1))) ball->fixed = numberArg(L, 2) != 0 ? 1 : 0;
    return 0;
}

int luaSetObjectColor(lua_State* L) {
    Chip* ball = scenarioBall(indexArg(L, 1));
    if (!ball) return 0;
    const double r = std::trunc(255 * numberArg(L, 2));
    const double g = std::trunc(255 * numberArg(L, 3));
    const double b = std::trunc(255 * numberArg(L, 4));
    // Packs the channels as 0xRRGGBB in a float, truncating rather than rounding. For example, (1,
    // 0.5, 0) gives 255·65536 + 127·256 = 16744192.
    ball->color = static_cast<float>(r * 65536 + g * 256 + b);
    return 0;
}

// ---- Moving, turning, stopping and pushing -----------------------------------

int luaWarp(lua_State* L) {
    Chip* c = scenarioChip(indexArg(L, 1));
    // Any chip of a body moves the whole body through its root.
    Chip* top = c ? c->root : nullptr;
    if (!top) return 0;
    // Translating by the offset from the root's position puts the root exactly at the point, and
    // the other chips keep their places relative to it.
    top->translateTree(vectorArg(L, 2) - top->position);
    // Previous positions follow the move, so ring crossing checks see no jump.
    top->syncPreviousPositions();
    // The aggregates live on the top chip and cover the whole body; worked
    // out from chip i alone they would describe only its subtree.
    top->computeModelAggregates();
    physicsWorld->landCheckFrame = -1;
    return 0;
}

int luaWarpObject(lua_State* L) {
    Chip* ball = scenarioBall(indexArg(L, 1));
    if (!ball) return 0;
    ball->translateTree(vectorArg(L, 2) - ball->position);
    ball->syncPreviousPositions();
    ball->computeModelAggregates();
    physicsWorld->landCheckFrame = -1;
    return 0;
}

int luaRotate(lua_State* L) {
    Chip* top = bodyTop(indexArg(L, 1));
    if (!top) return 0;
    // The root's position is passed as the centre, here and in _DIRECT.
    top->rotateTree(turnOf(vectorArg(L, 2)), top->position);
    top->syncPreviousPositions();
    return 0;
}

int luaRotateObject(lua_State* L) {
    Chip* ball = scenarioBall(indexArg(L, 1));
    if (!ball) return 0;
    ball->rotateTree(turnOf(vectorArg(L, 2)), ball->position);
    ball->syncPreviousPositions();
    return 0;
}

int luaDirect(lua_State* L) {
    Chip* top = bodyTop(indexArg(L, 1));
    if (!top) return 0;
    top->setTreeOrientation(turnOf(vectorArg(L, 2)), top->position);
    top->syncPreviousPositions();
    return 0;
}

int luaDirectObject(lua_State* L) {
    Chip* ball = scenarioBall(indexArg(L, 1));
    if (!ball) return 0;
    ball->setTreeOrientation(turnOf(vectorArg(L, 2)), ball->position);
    ball->syncPreviousPositions();
    return 0;
}

int luaResetChip(lua_State* L) {
    const int i = indexArg(L, 1);
    // Looks the chip up through validChipIndex and chipTable, not scenarioChip as the other
    // actions do.
    if (!validChipIndex(i) || !physicsWorld) return 0;
    Chip* c = chipTable[i];
    if (!c->root) return 0;
    physicsWorld->resetTreePose(c, c->root);
    c->root->computeModelAggregates();  // the whole body's, as for _WARP
    return 0;
}

int luaEnervate(lua_State* L) {
    // Zeroes the whole body's motion through its root, whichever chip i names.
    if (Chip* top = bodyTop(indexArg(L, 1))) top->zeroMotion();
    return 0;
}

int luaEnervateObject(lua_State* L) {
    if (Chip* ball = scenarioBall(indexArg(L, 1))) ball->zeroMotion();
    return 0;
}

int luaForce(lua_State* L) {
    // The force acts at chip i's own position, not at the root.
    if (Chip* c = scenarioChip(indexArg(L, 1))) c->addForceAt(vectorArg(L, 2), c->position);
    return 0;
}

int luaForceObject(lua_State* L) {
    if (Chip* ball = scenarioBall(indexArg(L, 1))) ball->addForceAt(vectorArg(L, 2), ball->position);
    return 0;
}

int luaTorque(lua_State* L) {
    if (Chip* c = scenarioChip(indexArg(L, 1))) c->addTorque(vectorArg(L, 2));
    return 0;
}

int luaTorqueObject(lua_State* L) {
    if (Chip* ball = scenarioBall(indexArg(L, 1))) ball->addTorque(vectorArg(L, 2));
    return 0;
}

// ---- Hit counters ---------------------------------------------------------------

int luaGetHit(lua_State* L) {
    const Chip* c = scenarioChip(indexArg(L, 1));
    // A bad chip returns no value.
    return c ? pushHit(L, *c) : 0;
}

int luaGetHitObject(lua_State* L) {
    const int j = indexArg(L, 1);
    // Out of range gives no value, while an empty slot in range gives 0.
    if (j < 0 || j >= maxWorldObjects) return 0;
    const Chip* ball = scenarioBall(j);
    return ball ? pushHit(L, *ball) : pushResult(L, 0);
}
