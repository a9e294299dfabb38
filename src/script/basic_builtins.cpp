/*
 * Implements the BASIC script's built-in functions as small wrappers that take doubles and lists
 * them in builtinTable, the table the interpreter searches by name. Each wrapper turns its double
 * arguments into indices or integers, then forwards to the shared script queries, the physics
 * world, the script pen or the player list. Templates such as chipQuery, untestedChipQuery and
 * playerQuery build one wrapper per query at compile time, so table entries differ only in a
 * template argument. The e0 to e3 helpers fill the one call slot that matches each function's
 * arity, and the arity field later picks that slot.
 */
#include "script/basic_builtins.h"

#include <cmath>
#include <cstring>

#include "common/number_convert.h"
#include "model/chip_factory.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "script/script_console.h"
#include "script/script_queries.h"

namespace {

// An index argument is tested as the double it is, then truncated: -0.5 is
// out of range, NaN too. -1 stands for "out of range".
int testedIndex(double x, int limit) { return (x >= 0 && x < limit) ? static_cast<int>(x) : -1; }

// Valid chip indices run from 0 to chipTableCount - 1.
int chipArg(double x) { return testedIndex(x, chipTableCount); }
// With no physics world the limit is 0, so every object index is out of range.
int objectArg(double x) { return testedIndex(x, physicsWorld ? physicsWorld->objectCount : 0); }
// Inertia rows and columns run from 0 to 2.
int matrixArg(double x) { return testedIndex(x, 3); }

// NaN fails both comparisons and gives -1; both 0 and -0 give 0.
double sgn(double x) { return x == 0 ? 0 : x > 0 ? 1 : -1; }

// Mouse, counters and scalars.
double mx() { return mouseX(); }
double my() { return mouseY(); }
double ml() { return mouseLeft(); }
double mr() { return mouseRight(); }
double mm() { return mouseMiddle(); }
double pi() { return 3.141592653589793; }
double dt() { return deltaTime(); }
double fps() { return framesPerSecond(); }
double base() { return baseFramesPerSecond(); }
double ticks() { return frameTicks(); }
double sticks() { return systemTicks(); }
// Returns n as passed, not the converted integer that was stored, so the statement's value can
// differ from the tick count now set.
double setTicks(double n) {
    setFrameTicks(toInt(n));
    return n;
}
double chips() { return modelChipCount(); }
double weight() { return modelWeight(); }
double width() { return screenWidthPixels(); }
double height() { return screenHeightPixels(); }
double face() { return landFaceTotal(); }
// A refused zoom returns the zoom already in force, so the result shows whether the request took
// effect.
double zoom(double z) { return setCcdZoom(z) ? z : ccdZoom(); }

// Keys and sticks.
double key(double k) {
    // Any k outside 0 to modelKeyCount - 1, negative fractions and NaN included, reads as 0
    // without an error; keyDown and keyUp follow the same rule.
    const int i = testedIndex(k, modelKeyCount);
    return i < 0 ? 0 : modelKeyDown(i);
}
double keyDown(double k) {
    const int i = testedIndex(k, modelKeyCount);
    return i < 0 ? 0 : modelKeyPressed(i);
}
double keyUp(double k) {
    const int i = testedIndex(k, modelKeyCount);
    return i < 0 ? 0 : modelKeyReleased(i);
}
double analog(double a) {
    // Six analog axes, indices 0 to 5.
    const int i = testedIndex(a, 6);
    return i < 0 ? 0 : analogAxis(i);
}
double hat(double h) {
    // With limit 1, only one hat exists: _HAT(0.9) reads hat 0, while _HAT(1) gives 0.
    const int i = testedIndex(h, 1);
    return i < 0 ? 0 : hatSwitch(i);
}

// Chip queries with a tested index.
template <double (*query)(int)>
double chipQuery(double i) {
    // A bad index gives 0, so a script cannot tell it from a query whose real value is 0.
    const int c = chipArg(i);
    return c < 0 ? 0 : query(c);
}

// Chip queries whose index is only truncated; the query itself gives 0
// outside the table.
template <double (*query)(int)>
double untestedChipQuery(double i) {
    // No range test happens here, so the only range rule is the one the query applies to the
    // converted integer.
    return query(toInt(i));
}

// These templates fix the row and column, the component, or the vector and axis at compile time,
// turning each multi-argument query into a double(int) function that chipQuery and
// untestedChipQuery can take.
template <int row, int column>
double orientationElement(int i) {
    return chipOrientation(i, row, column);
}
template <int component>
double quaternionElement(int i) {
    return chipQuaternion(i, component);
}
template <ChipVector which, int axis>
double localVector(int i) {
    return chipLocalVector(i, which, axis);
}

// Reached only through chipQuery, so i has already passed chipArg before chipTable is indexed.
// Each component is widened to double before it is squared; a velocity of (3, 4, 0) gives 5.
double speed(int i) {
    const Vec3& v = chipTable[i]->velocity;
    return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z);
}

// The second index is tested first; if either index is bad the result is 0 and the query is never
// called.
template <double (*query)(int, int)>
double relativeQuery(double i, double j) {
    const int second = chipArg(j);
    if (second < 0) return 0;
    const int first = chipArg(i);
    if (first < 0) return 0;
    return query(first, second);
}

// All three indices must pass: the chip against the chip table, and the row and column against 0
// to 2 of the 3 x 3 matrix.
double inertia(double i, double r, double c) {
    const int chip = chipArg(i);
    const int row = matrixArg(r);
    const int column = matrixArg(c);
    if (chip < 0 || row < 0 || column < 0) return 0;
    return chipInertia(chip, row, column);
}

// Ball objects, tested against the objects in use.
double objX(double j) {
    const int o = objectArg(j);
    return o < 0 ? 0 : objectPositionX(o);
}
double objY(double j) {
    const int o = objectArg(j);
    // A bad object index gives noLandHeight for y, not 0, as playerCoordinate<1> does for a
    // missing player.
    return o < 0 ? noLandHeight : objectPositionY(o);
}
double objZ(double j) {
    const int o = objectArg(j);
    return o < 0 ? 0 : objectPositionZ(o);
}
double objMass(double j) {
    const int o = objectArg(j);
    return o < 0 ? 0 : objectMass(o);
}
double objInertia(double j, double r, double c) {
    const int o = objectArg(j);
    // Besides the index range, the slot must also pass validObjectSlot before its matrix is read.
    if (o < 0 || !validObjectSlot(o)) return 0;
    const int row = matrixArg(r);
    const int column = matrixArg(c);
    if (row < 0 || column < 0) return 0;
    return objectInertia(o, row, column);
}

// The small camera: (a, b) is column a, row b.
double ccd(double a, double b) { return ccdSample(toInt(a), toInt(b)); }
// The coordinates are only converted, not range-tested here; ccdRed, ccdGreen and ccdBlue take
// their channel from the same sample that _CCD returns.
double red(double a, double b) { return ccdRed(ccd(a, b)); }
double green(double a, double b) { return ccdGreen(ccd(a, b)); }
double blue(double a, double b) { return ccdBlue(ccd(a, b)); }

// _BYE and _SPLIT differ only in the flag passed to detachChipByScript (1 versus 0), and each
// returns whatever that call reports.
double bye(double i) { return detachChipByScript(toInt(i), 1); }
double split(double i) { return detachChipByScript(toInt(i), 0); }

// Mathematics of the C library.
double abs1(double x) { return std::fabs(x); }
double mod2(double x, double y) { return std::fmod(x, y); }
double sqrt1(double x) { return std::sqrt(x); }
double sin1(double x) { return std::sin(x); }
double cos1(double x) { return std::cos(x); }
double tan1(double x) { return std::tan(x); }
double sgn1(double x) { return sgn(x); }
// The argument is ignored, but the arity is 1: a bare _RND is a missing-"(" error and _RND() is a
// missing-comma error, so scripts must write something like _RND(0).
double rnd(double) { return randomUnit(); }
double deg(double x) { return toDegrees(x); }
double rad(double x) { return toRadians(x); }
double asin1(double x) { return std::asin(x); }
double acos1(double x) { return std::acos(x); }
double atan1(double x) { return std::atan(x); }
double atan2_2(double y, double x) { return std::atan2(y, x); }
double pow2(double x, double y) { return std::pow(x, y); }
double exp1(double x) { return std::exp(x); }
double int1(double x) { return toInt(x); }
// Rounds half away from zero through the magnitude: -2.5 gives -1 * toInt(3.0) = -3, and 1.5 gives
// 2.
double round1(double x) { return sgn(x) * toInt(std::fabs(x) + 0.5); }
// Works on the magnitude and then restores the sign, so -2.7 and 2.7 give results that differ only
// in sign.
double fix1(double x) { return sgn(x) * toInt(std::fabs(x)); }
double floor1(double x) { return std::floor(x); }
double ceil1(double x) { return std::ceil(x); }
double log1(double x) { return std::log(x); }
double log10_1(double x) { return std::log10(x); }
double len3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }
double len2(double x, double y) { return std::sqrt(x * x + y * y); }

// The pen of the BASIC script.
double move3d(double x, double y, double z) {
    // The pen calls have no value of their own; they return 0 because every built-in must return a
    // double.
    penMove3d(basicPen, x, y, z);
    return 0;
}
double line3d(double x, double y, double z) {
    penLine3d(basicPen, x, y, z);
    return 0;
}
double move2d(double x, double y) {
    penMove2d(basicPen, x, y);
    return 0;
}
double line2d(double x, double y) {
    penLine2d(basicPen, x, y);
    return 0;
}
// Returns penSetColor's own result, not the colour that was passed.
double setColor(double c) { return penSetColor(basicPen, toInt(c)); }

// Network players: a bad index gives 0 (-100000 for y).
double players() { return playerCount(); }
double hostId() { return playerHostId(); }
double myId() { return playerMyId(); }

// value is read only when the query reports success; otherwise the result is 0.
template <bool (*query)(int, double&)>
double playerQuery(double k) {
    double value = 0;
    return query(toInt(k), value) ? value : 0;
}
template <int axis>
double playerCoordinate(double k) {
    double value = 0;
    // A failed lookup gives noLandHeight for the y axis (axis 1) and 0 for x and z.
    return playerPosition(toInt(k), axis, value) ? value : (axis == 1 ? noLandHeight : 0);
}

// For name2, a 256-character name with no NUL gives length 256 and accepts part 64; there the
// available count drops to 0 and nothing is packed.
constexpr int nameBuffer = 256;

double name(double k) {
    char text[nameBuffer];
    if (!playerName(toInt(k), text, nameBuffer)) return 0;
    return packNameBytes(text, nameBuffer);
}
// Part j packs bytes 4j to 4j+3. For a 10-character name, length / 4 is 2, so parts 0 to 2 are
// accepted and part 2 packs the last two characters. For an 8-character name, part 2 starts at the
// NUL and gives 0.
double name2(double k, double j) {
    char text[nameBuffer];
    if (!playerName(toInt(k), text, nameBuffer)) return 0;
    const int part = toInt(j);
    const int length = static_cast<int>(strnlen(text, nameBuffer));
    if (part < 0 || part > length / 4) return 0;
    return packNameBytes(text + 4 * part, nameBuffer - 4 * part);
}

// Each helper fills only the pointer of its own arity and leaves the others null; invoke then
// calls the slot that the arity field names.
constexpr BuiltinEntry e0(const char* n, double (*f)()) { return {n, f, nullptr, nullptr, nullptr, 0}; }
constexpr BuiltinEntry e1(const char* n, double (*f)(double)) { return {n, nullptr, f, nullptr, nullptr, 1}; }
constexpr BuiltinEntry e2(const char* n, double (*f)(double, double)) { return {n, nullptr, nullptr, f, nullptr, 2}; }
constexpr BuiltinEntry e3(const char* n, double (*f)(double, double, double)) {
    return {n, nullptr, nullptr, nullptr, f, 3};
}

using AV = ChipVector;

}  // namespace

// Packs the bytes low byte first, stopping at a zero byte or after available bytes: "AB" gives 65
// + 66 * 256 = 16961. The result stays below 2^32, so it fits a double exactly.
double packNameBytes(const char* bytes, int available) {
    uint32_t packed = 0;
    for (int k = 0; k < 4 && k < available; ++k) {
        const uint32_t b = static_cast<unsigned char>(bytes[k]);
        if (b == 0) break;
        packed |= b << (8 * k);
    }
    return packed;
}

// The array has exactly builtinCount + 1 slots: one extra entry fails to compile, but a missing
// one leaves a zero entry with a null name ahead of the sentinel, so builtinCount must change
// together with the list. Entries are searched in this order.
const BuiltinEntry builtinTable[builtinCount + 1] = {
    e0("_MX", mx),
    e0("_MY", my),
    e0("_ML", ml),
    e0("_MR", mr),
    e0("_MM", mm),
    e0("_PI", pi),
    e0("_DT", dt),
    e0("_FPS", fps),
    e0("_BASE", base),
    e0("_TICKS", ticks),
    e0("_STICKS", sticks),
    e1("_SETTICKS", setTicks),
    e1("_KEY", key),
    e1("_KEYDOWN", keyDown),
    e1("_KEYUP", keyUp),
    e1("_ANALOG", analog),
    e1("_HAT", hat),
    e1("_VEL", chipQuery<speed>),
    e0("_CHIPS", chips),
    e0("_WEIGHT", weight),
    e0("_WIDTH", width),
    e0("_HEIGHT", height),
    e0("_FACE", face),
    e1("_ZOOM", zoom),
    e1("_X", chipQuery<chipPositionX>),
    e1("_Y", chipQuery<chipPositionY>),
    e1("_Z", chipQuery<chipPositionZ>),
    e1("_OX", objX),
    e1("_OY", objY),
    e1("_OZ", objZ),
    e1("_AX", chipQuery<chipAttitudeX>),
    e1("_AY", chipQuery<chipAttitudeY>),
    e1("_AZ", chipQuery<chipAttitudeZ>),
    e1("_EX", chipQuery<chipEulerX>),
    e1("_EY", chipQuery<chipEulerY>),
    e1("_EZ", chipQuery<chipEulerZ>),
    e2("_RX", relativeQuery<chipRelativeEulerX>),
    e2("_RY", relativeQuery<chipRelativeEulerY>),
    e2("_RZ", relativeQuery<chipRelativeEulerZ>),
    e1("_LX", chipQuery<localVector<AV::angularMomentum, 0>>),
    e1("_LY", chipQuery<localVector<AV::angularMomentum, 1>>),
    e1("_LZ", chipQuery<localVector<AV::angularMomentum, 2>>),
    e1("_VX", chipQuery<localVector<AV::velocity, 0>>),
    e1("_VY", chipQuery<localVector<AV::velocity, 1>>),
    e1("_VZ", chipQuery<localVector<AV::velocity, 2>>),
    e1("_FX", chipQuery<localVector<AV::momentum, 0>>),
    e1("_FY", chipQuery<localVector<AV::momentum, 1>>),
    e1("_FZ", chipQuery<localVector<AV::momentum, 2>>),
    e1("_WX", chipQuery<localVector<AV::angularVelocity, 0>>),
    e1("_WY", chipQuery<localVector<AV::angularVelocity, 1>>),
    e1("_WZ", chipQuery<localVector<AV::angularVelocity, 2>>),
    e1("_ABS", abs1),
    e2("_MOD", mod2),
    e2("_CCD", ccd),
    e2("_RED", red),
    e2("_GREEN", green),
    e2("_BLUE", blue),
    e1("_SQRT", sqrt1),
    e1("_SIN", sin1),
    e1("_COS", cos1),
    e1("_TAN", tan1),
    e1("_H", untestedChipQuery<chipHeight>),
    e1("_BYE", bye),
    e1("_SPLIT", split),
    e1("_SGN", sgn1),
    e1("_RND", rnd),
    e1("_TODEG", deg),
    e1("_TORAD", rad),
    e1("_ASIN", asin1),
    e1("_ACOS", acos1),
    e1("_ATAN", atan1),
    e2("_ATAN2", atan2_2),
    e2("_POW", pow2),
    e1("_EXP", exp1),
    e1("_INT", int1),
    e1("_ROUND", round1),
    e1("_FIX", fix1),
    e1("_FLOOR", floor1),
    e1("_CEIL", ceil1),
    e1("_LOG", log1),
    e1("_LOG10", log10_1),
    e3("_LEN3", len3),
    e2("_LEN2", len2),
    e1("_GX", untestedChipQuery<chipBodyCentreX>),
    e1("_GY", untestedChipQuery<chipBodyCentreY>),
    e1("_GZ", untestedChipQuery<chipBodyCentreZ>),
    e1("_XX", untestedChipQuery<orientationElement<0, 0>>),
    e1("_XY", untestedChipQuery<orientationElement<0, 1>>),
    e1("_XZ", untestedChipQuery<orientationElement<0, 2>>),
    e1("_YX", untestedChipQuery<orientationElement<1, 0>>),
    e1("_YY", untestedChipQuery<orientationElement<1, 1>>),
    e1("_YZ", untestedChipQuery<orientationElement<1, 2>>),
    e1("_ZX", untestedChipQuery<orientationElement<2, 0>>),
    e1("_ZY", untestedChipQuery<orientationElement<2, 1>>),
    e1("_ZZ", untestedChipQuery<orientationElement<2, 2>>),
    e1("_QX", untestedChipQuery<quaternionElement<0>>),
    e1("_QY", untestedChipQuery<quaternionElement<1>>),
    e1("_QZ", untestedChipQuery<quaternionElement<2>>),
    e1("_QW", untestedChipQuery<quaternionElement<3>>),
    e1("_TYPE", chipQuery<chipType>),
    e1("_OPTION", chipQuery<chipOption>),
    e1("_EFFECT", chipQuery<chipEffect>),
    e1("_DIR", chipQuery<chipDir>),
    e1("_POWER", chipQuery<chipPower>),
    e1("_COLOR", chipQuery<chipColor>),
    e1("_ANGLE", chipQuery<chipLinkAngle>),
    e1("_DAMPER", chipQuery<chipLinkDamper>),
    e1("_SPRING", chipQuery<chipLinkSpring>),
    e1("_BRAKE", chipQuery<chipLinkBrake>),
    e1("_TOP", chipQuery<chipTopIndex>),
    e1("_PARENT", chipQuery<chipParentIndex>),
    e1("_M", chipQuery<chipMass>),
    e3("_I", inertia),
    e1("_MOBJ", objMass),
    e3("_IOBJ", objInertia),
    e1("_E", chipQuery<chipArmCharge>),
    e3("_MOVE3D", move3d),
    e3("_LINE3D", line3d),
    e2("_MOVE2D", move2d),
    e2("_LINE2D", line2d),
    e1("_SETCOLOR", setColor),
    e1("_T", chipQuery<chipEnergy>),
    e0("_PLAYERS", players),
    e0("_PLAYERHOSTID", hostId),
    e0("_PLAYERMYID", myId),
    e1("_PLAYERID", playerQuery<playerId>),
    e1("_PLAYERCHIPS", playerQuery<playerChips>),
    e1("_PLAYERCOLOR", playerQuery<playerColor>),
    e1("_PLAYERCRUSHES", playerQuery<playerCrushes>),
    e1("_PLAYERRESETS", playerQuery<playerResets>),
    e1("_PLAYERINITS", playerQuery<playerInits>),
    e1("_PLAYERX", playerCoordinate<0>),
    e1("_PLAYERY", playerCoordinate<1>),
    e1("_PLAYERZ", playerCoordinate<2>),
    e1("_PLAYERARMS", playerQuery<playerArms>),
    e1("_PLAYERYFORCES", playerQuery<playerYForces>),
    e1("_PLAYERNAME", name),
    e2("_PLAYERNAME2", name2),
    {"???", nullptr, nullptr, nullptr, nullptr, 0},
};
