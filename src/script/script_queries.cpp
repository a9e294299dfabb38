/*
 * Implements the queries and actions shared by both script languages, over the chip table, the
 * physics world and the scriptHooks slots. Every read goes through a small guarded accessor
 * (chipAt, objectAt, keyAt, readInt, or a null test on a hook). A bad index or an empty slot
 * therefore becomes a null, and the query returns 0 or its stated sentinel instead of reading out
 * of range. The pen functions draw through hooks and then move the pen to the line's end, so
 * successive line calls chain. The player functions all pass through readPlayerSlot, and the local
 * player's own slot takes its counters and position from local data rather than from the slot.
 */
#include "script/script_queries.h"

#include <cmath>
#include <cstring>

#include "common/game_random.h"
#include "model/chip_factory.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "script/script_console.h"
#include "script/script_hooks.h"

namespace {

// The index must be below both the live chip count and the table's capacity, so a count larger
// than the table still cannot read past it.
Chip* chipAt(int i) { return (i >= 0 && i < chipTableCount && i < chipTableCapacity) ? chipTable[i] : nullptr; }

Chip* objectAt(int j) {
    // Gives null without a world or for a slot outside the object array. An empty slot inside the
    // range also gives null, which is what validObjectSlot tests.
    if (!physicsWorld || j < 0 || j >= maxWorldObjects) return nullptr;
    return physicsWorld->objects[j];
}

const KeyBinding* keyAt(int k) { return (k >= 0 && k < modelKeyCount) ? &keyBindings[k] : nullptr; }

// An empty int hook reads as 0.
double readInt(const int* p) { return p ? *p : 0; }

// Reads the first three floats of row r, rows lying four floats apart: r = 2 takes m[8], m[9] and
// m[10].
Vec3 row(const Mat4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The three Euler angles of an orientation given by its nine elements.
struct EulerAngles {
    double x, y, z;
};

// Takes y from the Z row's x and z parts, then x from its y part scaled by cos(y), then z from the
// Y row. For the identity (Y row 0,1,0 and Z row 0,0,1), each atan2 has a zero numerator, giving
// angles 0, 0, 0.
EulerAngles eulerOf(const float* yRow, const float* zRow) {
    EulerAngles e;
    e.y = std::atan2(zRow[0], zRow[2]);
    e.x = std::atan2(zRow[1] * std::cos(e.y), std::fabs(zRow[2]));
    e.z = std::atan2(std::cos(e.x) * (std::sin(e.y) * yRow[2] - std::cos(e.y) * yRow[0]), yRow[1]);
    return e;
}

// Elements 4 and 8 start the orientation's Y and Z rows.
EulerAngles chipEuler(const Chip& c) { return eulerOf(&c.orientation.m[4], &c.orientation.m[8]); }

bool relativeEuler(int i, int j, EulerAngles& e) {
    const Chip* a = chipAt(j);
    if (!a) return false;
    const Chip* b = chipAt(i);
    if (!b) return false;
    // Chip i's orientation times the transpose of chip j's gives i's rotation in j's frame; the
    // 3x3 result's Y and Z rows start at elements 3 and 6.
    const Mat3 r = Mat3::multiply(Mat3::fromMat4(b->orientation), Mat3::transposed(Mat3::fromMat4(a->orientation)));
    e = eulerOf(&r.m[3], &r.m[6]);
    return true;
}

// The remote-player table has 30 slots, whatever count a session reports.
constexpr int playerSlots = 30;

bool readPlayerSlot(int k, ScriptPlayer& player) {
    // k must be below both the 30 table slots and the reported count; without a count hook
    // playerCount() is 0, so every k fails.
    if (k < 0 || k >= playerSlots || k >= static_cast<int>(playerCount()) || !scriptHooks.readPlayer) return false;
    return scriptHooks.readPlayer(k, player);
}

bool isLocalPlayer(const ScriptPlayer& player) {
    // Without a local-id hook no slot counts as the local player.
    return scriptHooks.localPlayerId && player.id == scriptHooks.localPlayerId();
}

// A counter of slot k: the local counters for the local player's own slot.
template <typename SlotField, typename LocalField>
bool playerCounter(int k, double& value, SlotField slotField, LocalField localField) {
    ScriptPlayer player;
    if (!readPlayerSlot(k, player)) return false;
    if (isLocalPlayer(player)) {
        // With no local-stats hook, the local player's counters read from this default record, all
        // zeros.
        const ScriptLocalStats none;
        value = localField(scriptHooks.localStats ? *scriptHooks.localStats : none);
    } else {
        value = slotField(player);
    }
    return true;
}

}  // namespace

// An empty mouse hook reads as an unmoved cursor with no buttons down.
double mouseX() { return scriptHooks.mouse ? scriptHooks.mouse->x : 0; }
double mouseY() { return scriptHooks.mouse ? scriptHooks.mouse->y : 0; }
double mouseLeft() { return scriptHooks.mouse ? scriptHooks.mouse->left : 0; }
double mouseRight() { return scriptHooks.mouse ? scriptHooks.mouse->right : 0; }
double mouseMiddle() { return scriptHooks.mouse ? scriptHooks.mouse->middle : 0; }

// A key outside the model's key table reads as 0 in all six key functions.
double modelKeyDown(int k) { const KeyBinding* b = keyAt(k); return b ? b->down : 0; }
double modelKeyPressed(int k) { const KeyBinding* b = keyAt(k); return b ? b->pressed : 0; }
double modelKeyReleased(int k) { const KeyBinding* b = keyAt(k); return b ? b->released : 0; }
double rawKeyDown(int k) { const KeyBinding* b = keyAt(k); return b ? b->rawDown : 0; }
double rawKeyPressed(int k) { const KeyBinding* b = keyAt(k); return b ? b->rawPressed : 0; }
double rawKeyReleased(int k) { const KeyBinding* b = keyAt(k); return b ? b->rawReleased : 0; }

double analogAxis(int a) {
    // Only axes 0 to 5 of the hooked array are read; an empty hook gives 0 too.
    if (a < 0 || a >= analogAxisSlots || !scriptHooks.analogAxes) return 0;
    return scriptHooks.analogAxes[a];
}
// Only hat 0 exists; any other number reads 0.
double hatSwitch(int h) { return h == 0 ? readInt(scriptHooks.hatValue) : 0; }

double frameTicks() { return tickCounter; }
// Overwrites the shared tick counter, so frameTicks returns n until the counter next advances.
void setFrameTicks(int n) { tickCounter = n; }
double systemTicks() { return readInt(scriptHooks.systemTickCounter); }
double deltaTime() { return physicsWorld ? physicsWorld->substepTime : 0; }
double framesPerSecond() { return scriptHooks.measuredFrameRate ? *scriptHooks.measuredFrameRate : 0; }
double baseFramesPerSecond() { return baseFrameRate; }
double modelChipCount() { return chipTableCount; }
// The model mass is kept on chip 0, the core; with no chips the weight is 0.
double modelWeight() {
    const Chip* core = chipAt(0);
    return core ? core->modelMass : 0;
}
double screenWidthPixels() { return readInt(scriptHooks.screenWidth); }
double screenHeightPixels() { return readInt(scriptHooks.screenHeight); }
double landFaceTotal() { return readInt(scriptHooks.landFaceCount); }
// Divides one generator draw by 32767: a draw of 32767 gives 1, and 16384 gives about 0.5.
double randomUnit() { return gameRand() / 32767.0; }
// Multiplies by 180/pi: pi radians gives 180.
double toDegrees(double x) { return x * 57.29577951308232; }
double toRadians(double x) { return x * 0.017453292519943295; }

double ccdZoom() { return scriptHooks.ccdFieldOfView ? *scriptHooks.ccdFieldOfView : 0; }
bool setCcdZoom(double z) {
    // The negated range test also rejects NaN. An accepted value returns true even when the
    // field-of-view slot is empty and nothing is written.
    if (!(z >= 1 && z <= 100)) return false;
    if (scriptHooks.ccdFieldOfView) *scriptHooks.ccdFieldOfView = static_cast<float>(z);
    return true;
}

double ccdSample(int column, int row) {
    if (column < 0 || column >= ccdImageSide || row < 0 || row >= ccdImageSide || !scriptHooks.ccdImage) return 0;
    // Samples lie column by column: column 2, row 3 is element 2 * 64 + 3 = 131.
    return scriptHooks.ccdImage[column * ccdImageSide + row];
}
// Red is bits 10 and up, green bits 5 to 9, blue bits 0 to 4. Sample 1057 (1024 + 32 + 1) gives
// 1/32 for each part.
double ccdRed(double sample) { return (static_cast<int>(sample) >> 10) / 32.0; }
double ccdGreen(double sample) { return ((static_cast<int>(sample) >> 5) & 31) / 32.0; }
double ccdBlue(double sample) { return (static_cast<int>(sample) & 31) / 32.0; }

void penMove3d(ScriptPen& pen, double x, double y, double z) {
    pen.position3d = Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void penLine3d(ScriptPen& pen, double x, double y, double z) {
    const Vec3 to(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    // The pen moves to the end even when no drawing is running, so the next line starts here
    // either way.
    if (scriptHooks.drawLine3d) scriptHooks.drawLine3d(pen.position3d, to, pen.color);
    pen.position3d = to;
}
void penMove2d(ScriptPen& pen, double x, double y) {
    pen.position2d[0] = static_cast<float>(x);
    pen.position2d[1] = static_cast<float>(y);
}
void penLine2d(ScriptPen& pen, double x, double y) {
    const float tx = static_cast<float>(x), ty = static_cast<float>(y);
    if (scriptHooks.drawLine2d) scriptHooks.drawLine2d(pen.position2d[0], pen.position2d[1], tx, ty, pen.color);
    pen.position2d[0] = tx;
    pen.position2d[1] = ty;
}
// Returns the colour so the script call can pass it back.
int penSetColor(ScriptPen& pen, int color) {
    pen.color = color;
    return color;
}

bool validChipIndex(int i) { return chipAt(i) != nullptr; }

#define QV_CHIP_FIELD(function, expression) \
    double function(int i) {                \
        const Chip* c = chipAt(i);          \
        return c ? (expression) : 0;        \
    }
// Each generated function gives 0 for a bad index. The link fields give -1 for a chip without its
// own link, and the parent and top indexes give -1 when that chip is missing.
QV_CHIP_FIELD(chipType, c->type)
QV_CHIP_FIELD(chipDir, c->dir)
QV_CHIP_FIELD(chipOption, c->option)
QV_CHIP_FIELD(chipEffect, c->effect)
QV_CHIP_FIELD(chipUser1, c->user1)
QV_CHIP_FIELD(chipUser2, c->user2)
QV_CHIP_FIELD(chipPower, c->power)
QV_CHIP_FIELD(chipColor, c->color)
QV_CHIP_FIELD(chipArmCharge, c->armCharge)
QV_CHIP_FIELD(chipEnergy, c->energy)
QV_CHIP_FIELD(chipMass, c->mass)
QV_CHIP_FIELD(chipLinkAngle, c->ownLink ? c->ownLink->angle : -1)
QV_CHIP_FIELD(chipLinkSpring, c->ownLink ? c->ownLink->spring : -1)
QV_CHIP_FIELD(chipLinkDamper, c->ownLink ? c->ownLink->damper : -1)
QV_CHIP_FIELD(chipLinkBrake, c->ownLink ? c->ownLink->brake : -1)
QV_CHIP_FIELD(chipParentIndex, c->parent ? c->parent->index : -1)
QV_CHIP_FIELD(chipTopIndex, c->root ? c->root->index : -1)
QV_CHIP_FIELD(chipPositionX, c->position.x)
QV_CHIP_FIELD(chipPositionY, c->position.y)
QV_CHIP_FIELD(chipPositionZ, c->position.z)
QV_CHIP_FIELD(chipBodyCentreX, c->root ? c->root->modelCentreOfMass.x : 0)
QV_CHIP_FIELD(chipBodyCentreY, c->root ? c->root->modelCentreOfMass.y : 0)
QV_CHIP_FIELD(chipBodyCentreZ, c->root ? c->root->modelCentreOfMass.z : 0)
QV_CHIP_FIELD(chipEulerX, chipEuler(*c).x)
QV_CHIP_FIELD(chipEulerY, chipEuler(*c).y)
QV_CHIP_FIELD(chipEulerZ, chipEuler(*c).z)
#undef QV_CHIP_FIELD

double chipInertia(int i, int row, int column) {
    const Chip* c = chipAt(i);
    // Row and column must each be 0 to 2.
    if (!c || row < 0 || row > 2 || column < 0 || column > 2) return 0;
    return c->worldInertia(row, column);
}

bool validObjectSlot(int j) { return objectAt(j) != nullptr; }
double objectMass(int j) {
    const Chip* o = objectAt(j);
    return o ? o->mass : 0;
}
double objectInertia(int j, int row, int column) {
    const Chip* o = objectAt(j);
    if (!o || row < 0 || row > 2 || column < 0 || column > 2) return 0;
    return o->worldInertia(row, column);
}
double objectPositionX(int j) {
    const Chip* o = objectAt(j);
    return o ? o->position.x : 0;
}
double objectPositionY(int j) {
    const Chip* o = objectAt(j);
    // An empty or bad slot gives the no-land height for y, but 0 for x and z.
    return o ? o->position.y : noLandHeight;
}
double objectPositionZ(int j) {
    const Chip* o = objectAt(j);
    return o ? o->position.z : 0;
}

double detachChipByScript(int i, int detachState) {
    Chip* c = chipAt(i);
    // A chip without a parent, such as the root, cannot be cut, and nothing changes. The detach
    // runs before detachState is set.
    if (!c || !c->parent || !physicsWorld) return 0;
    physicsWorld->detachChip(c);
    c->detachState = detachState;
    if (scriptHooks.readViewType && scriptHooks.setTargetChip) {
        const int view = scriptHooks.readViewType();
        // In view types 5 and 6 the camera is made to follow the chip just cut off.
        if (view == 5 || view == 6) scriptHooks.setTargetChip(i);
    }
    return 1;
}

double chipHeight(int i) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    const LandCollisionMesh* land = physicsWorld ? physicsWorld->land : nullptr;
    // A negative height from heightBelow, or the no-land height when there is no land, is returned
    // unchanged. Otherwise the result is the chip's y minus the land's: 12 over land at 2 gives
    // 10.
    const float h = land ? land->heightBelow(c->position.x, c->position.y, c->position.z) : noLandHeight;
    return h >= 0 ? c->position.y - h : h;
}

double chipOrientation(int i, int row, int column) {
    const Chip* c = chipAt(i);
    if (!c || row < 0 || row > 2 || column < 0 || column > 2) return 0;
    return c->orientation(row, column);
}

// Components 0 to 3 are x, y, z and w; any other gives 0.
double chipQuaternion(int i, int component) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    switch (component) {
        case 0: return c->orientationQuat.x;
        case 1: return c->orientationQuat.y;
        case 2: return c->orientationQuat.z;
        case 3: return c->orientationQuat.w;
        default: return 0;
    }
}

double chipLocalVector(int i, ChipVector which, int axis) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    Vec3 v;
    switch (which) {
        case ChipVector::angularMomentum: v = c->angularMomentum; break;
        case ChipVector::angularVelocity: v = c->angularVelocity; break;
        case ChipVector::velocity: v = c->velocity; break;
        case ChipVector::momentum: v = c->momentum; break;
    }
    // Multiplying by the transposed orientation expresses the world vector along the chip's own
    // axes. An axis outside 0 to 2 gives 0.
    const Vec3 local = transformPoint(v, c->orientationTransposed);
    return axis == 0 ? local.x : axis == 1 ? local.y : axis == 2 ? local.z : 0;
}

double chipRelativeEulerX(int i, int j) {
    EulerAngles e;
    // A bad index for either chip gives 0, the same as a genuine zero angle.
    return relativeEuler(i, j, e) ? e.x : 0;
}
double chipRelativeEulerY(int i, int j) {
    EulerAngles e;
    return relativeEuler(i, j, e) ? e.y : 0;
}
double chipRelativeEulerZ(int i, int j) {
    EulerAngles e;
    return relativeEuler(i, j, e) ? e.z : 0;
}

double chipAttitudeX(int i) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    // The angle from world up to the chip's Z row, less pi/2: a level Z row gives 0, and a Z row
    // pointing straight up gives -pi/2.
    return angleBetween(Vec3(0, 1, 0), row(c->orientation, 2)) - M_PI / 2;
}
double chipAttitudeZ(int i) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    // The same measure taken on the chip's X row.
    return angleBetween(Vec3(0, 1, 0), row(c->orientation, 0)) - M_PI / 2;
}
double chipAttitudeY(int i) {
    const Chip* c = chipAt(i);
    if (!c) return 0;
    return chipHeading(*c);
}

// Empty session hooks give 0 players and ids of 0.
double playerCount() { return scriptHooks.playerCount ? scriptHooks.playerCount() : 0; }
double playerHostId() { return scriptHooks.hostPlayerId ? scriptHooks.hostPlayerId() : 0; }
double playerMyId() { return scriptHooks.localPlayerId ? scriptHooks.localPlayerId() : 0; }

bool playerId(int k, double& value) {
    ScriptPlayer player;
    if (!readPlayerSlot(k, player)) return false;
    value = player.id;
    return true;
}
bool playerColor(int k, double& value) {
    ScriptPlayer player;
    if (!readPlayerSlot(k, player)) return false;
    // Reading the colour bits as unsigned keeps the double non-negative.
    value = static_cast<uint32_t>(player.color);
    return true;
}
bool playerChips(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.chipCount; },
        [](const ScriptLocalStats&) { return chipTableCount; });
}
bool playerArms(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.arms; }, [](const ScriptLocalStats& s) { return s.arms; });
}
bool playerCrushes(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.crushes; },
        [](const ScriptLocalStats& s) { return s.crushes; });
}
bool playerInits(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.inits; }, [](const ScriptLocalStats& s) { return s.inits; });
}
bool playerResets(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.resets; },
        [](const ScriptLocalStats& s) { return s.resets; });
}
bool playerYForces(int k, double& value) {
    return playerCounter(
        k, value, [](const ScriptPlayer& p) { return p.yForces; },
        [](const ScriptLocalStats& s) { return s.yForces; });
}

bool playerPosition(int k, int axis, double& value) {
    ScriptPlayer player;
    if (axis < 0 || axis > 2 || !readPlayerSlot(k, player)) return false;
    if (isLocalPlayer(player)) {
        // The local player's position is exact: the core chip's position, or the origin without a
        // core.
        const Chip* core = chipAt(0);
        const Vec3 p = core ? core->position : Vec3();
        value = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        return true;
    }
    // Other players are shown blurred: a fresh random term at every call and
    // a slow wobble on the script runs' phase, both growing with the model.
    static const double wobble[3][2] = {{150, 350}, {160, 360}, {140, 340}};
    // The blur scale is half the cube root of the chip count: 8 chips give 1, 1000 give 5.
    const double s = 0.5 * std::cbrt(static_cast<double>(player.chipCount));
    const double t = positionJitterTick;
    // r is the draw modulo 10000, shifted down by 5000, so 0.001 * r lies within about -5 to 5
    // before scaling.
    const int r = gameRand() % 10000 - 5000;
    const Vec3& root = player.rootPosition;
    const double p = axis == 0 ? root.x : axis == 1 ? root.y : root.z;
    // The two sine terms use different divisors per axis. At tick 0 with r = 5000 (a draw ending
    // in 0000), the value is exactly the root position.
    value = p + s * (0.001 * r + std::sin(t / wobble[axis][0])) - s * std::sin(t / wobble[axis][1]);
    return true;
}

bool playerName(int k, char* name, int capacity) {
    ScriptPlayer player;
    if (capacity <= 0 || !readPlayerSlot(k, player)) return false;
    const size_t n = strnlen(player.name, sizeof player.name);
    // At most capacity - 1 bytes are copied and the NUL always follows: "pilot" into a capacity of
    // 4 gives "pil".
    const size_t kept = n < static_cast<size_t>(capacity - 1) ? n : static_cast<size_t>(capacity - 1);
    std::memcpy(name, player.name, kept);
    name[kept] = 0;
    return true;
}
