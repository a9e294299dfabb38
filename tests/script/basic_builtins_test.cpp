// The built-in functions: every shared name against the query its Lua
// namesake reads (equal, or the BASIC side's own difference), the values the
// queries give for known poses and motions, the functions that exist only in
// BASIC, and the network player functions on a fake session.

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "basic_test_world.h"
#include "common/number_convert.h"
#include "physics/generated_land.h"
#include "physics/land_mesh.h"
#include "script/basic_builtins.h"
#include "script/script_queries.h"

namespace {

// The value of one expression, through the interpreter.
double eval(const std::string& expression) {
    std::snprintf(modelScriptText, modelScriptCapacity, "RESULT = %s", expression.c_str());
    const int code = runBasicScript();
    EXPECT_EQ(code, 0) << expression << ": " << modelConsole.errorText;
    for (const SymbolEntry& entry : symbolTable) {
        if (std::strcmp(entry.name, "RESULT") == 0) return entry.value;
    }
    return NAN;
}

std::string call(const char* name, double a) {
    char text[128];
    std::snprintf(text, sizeof text, "%s(%.17g)", name, a);
    // Negative arguments are written with the unary minus.
    return text;
}

// Every chip gets its own, distinct state, so that a built-in wired to the
// wrong field or chip shows.
void giveChipsDistinctState() {
    for (int i = 0; i < chipTableCount; ++i) {
        Chip& c = *chipTable[i];
        const float k = static_cast<float>(i + 1);
        c.position = Vec3(1 * k, 2 * k + 0.5f, -3 * k);
        c.velocity = Vec3(0.5f * k, -k, 2);
        c.momentum = Vec3(k, 3, -k);
        c.angularVelocity = Vec3(0.1f * k, 0.2f, -0.3f * k);
        c.angularMomentum = Vec3(-k, 0.7f, 0.4f * k);
        c.orientation = Mat4::rotatedX(Mat4::rotatedY(Mat4::identity(), 0.3f * k), 0.2f * k);
        c.orientationTransposed = Mat4::transposed(c.orientation);
        c.orientationQuat = c.orientation.toQuat();
        c.power = 10 * k;
        c.effect = 20 * k;
        c.user1 = 30 * k;
        c.user2 = 40 * k;
        c.armCharge = 50 * k;
        c.energy = 60 * k;
        c.option = 2 * k;
        c.color = 1000 * k;
        if (c.ownLink) {
            c.ownLink->angle = 5 * k;
            c.ownLink->spring = 6 * k;
            c.ownLink->damper = 7 * k;
            c.ownLink->brake = 8 * k;
        }
    }
    chipTable[0]->computeModelAggregates();
}

struct ChipFunction {
    const char* name;
    double (*lua)(int);  // what the Lua namesake reads at a truncated index
    bool tested;         // BASIC tests the index before truncating it
};

template <int r, int c>
double element(int i) {
    return chipOrientation(i, r, c);
}
template <int k>
double quat(int i) {
    return chipQuaternion(i, k);
}
template <ChipVector v, int a>
double local(int i) {
    return chipLocalVector(i, v, a);
}

const ChipFunction chipFunctions[] = {
    {"_X", chipPositionX, true},        {"_Y", chipPositionY, true},         {"_Z", chipPositionZ, true},
    {"_AX", chipAttitudeX, true},       {"_AY", chipAttitudeY, true},        {"_AZ", chipAttitudeZ, true},
    {"_EX", chipEulerX, true},          {"_EY", chipEulerY, true},           {"_EZ", chipEulerZ, true},
    {"_LX", local<ChipVector::angularMomentum, 0>, true},
    {"_LY", local<ChipVector::angularMomentum, 1>, true},
    {"_LZ", local<ChipVector::angularMomentum, 2>, true},
    {"_VX", local<ChipVector::velocity, 0>, true},
    {"_VY", local<ChipVector::velocity, 1>, true},
    {"_VZ", local<ChipVector::velocity, 2>, true},
    {"_FX", local<ChipVector::momentum, 0>, true},
    {"_FY", local<ChipVector::momentum, 1>, true},
    {"_FZ", local<ChipVector::momentum, 2>, true},
    {"_WX", local<ChipVector::angularVelocity, 0>, true},
    {"_WY", local<ChipVector::angularVelocity, 1>, true},
    {"_WZ", local<ChipVector::angularVelocity, 2>, true},
    {"_TYPE", chipType, true},          {"_OPTION", chipOption, true},       {"_EFFECT", chipEffect, true},
    {"_DIR", chipDir, true},            {"_POWER", chipPower, true},         {"_COLOR", chipColor, true},
    {"_ANGLE", chipLinkAngle, true},    {"_DAMPER", chipLinkDamper, true},   {"_SPRING", chipLinkSpring, true},
    {"_BRAKE", chipLinkBrake, true},    {"_TOP", chipTopIndex, true},        {"_PARENT", chipParentIndex, true},
    {"_M", chipMass, true},             {"_E", chipArmCharge, true},         {"_T", chipEnergy, true},
    {"_H", chipHeight, false},          {"_GX", chipBodyCentreX, false},     {"_GY", chipBodyCentreY, false},
    {"_GZ", chipBodyCentreZ, false},    {"_XX", element<0, 0>, false},       {"_XY", element<0, 1>, false},
    {"_XZ", element<0, 2>, false},      {"_YX", element<1, 0>, false},       {"_YY", element<1, 1>, false},
    {"_YZ", element<1, 2>, false},      {"_ZX", element<2, 0>, false},       {"_ZY", element<2, 1>, false},
    {"_ZZ", element<2, 2>, false},      {"_QX", quat<0>, false},             {"_QY", quat<1>, false},
    {"_QZ", quat<2>, false},            {"_QW", quat<3>, false},
};

TEST_F(BasicTest, ChipFunctionsMatchLuaNamesakeExceptIndexTest) {
    giveChipsDistinctState();
    for (const ChipFunction& f : chipFunctions) {
        for (int i = 0; i < chipTableCount; ++i) {
            EXPECT_DOUBLE_EQ(eval(call(f.name, i)), f.lua(i)) << f.name << "(" << i << ")";
        }
        EXPECT_DOUBLE_EQ(eval(call(f.name, 2.9)), f.lua(2)) << f.name;
        // Between -1 and 0 Lua reads chip 0; BASIC does so only where it
        // does not test the index.
        EXPECT_DOUBLE_EQ(eval(call(f.name, -0.5)), f.tested ? 0 : f.lua(0)) << f.name;
        for (double bad : {-1.0, 4.0, 1e10}) EXPECT_EQ(eval(call(f.name, bad)), 0) << f.name << "(" << bad << ")";
        EXPECT_EQ(eval(std::string(f.name) + "(_SQRT(-1))"), 0) << f.name << "(NaN)";
    }
    // The two-index functions test j first, then i.
    for (const char* name : {"_RX", "_RY", "_RZ"}) {
        const std::string n(name);
        EXPECT_NEAR(eval(n + "(1, 1)"), 0, 1e-6) << name;
        EXPECT_EQ(eval(n + "(-0.5, 1)"), 0) << name;
        EXPECT_EQ(eval(n + "(1, 4)"), 0) << name;
    }
    EXPECT_DOUBLE_EQ(eval("_RX(1, 2)"), chipRelativeEulerX(1, 2));
    EXPECT_DOUBLE_EQ(eval("_RY(2, 1)"), chipRelativeEulerY(2, 1));
    EXPECT_DOUBLE_EQ(eval("_RZ(3, 0)"), chipRelativeEulerZ(3, 0));
    EXPECT_NE(eval("_RY(2, 1)"), 0);
    // The inertia: chip, row and column each tested before truncating.
    EXPECT_DOUBLE_EQ(eval("_I(1, 2, 2)"), chipInertia(1, 2, 2));
    EXPECT_DOUBLE_EQ(eval("_I(1.5, 0.5, 2.9)"), chipInertia(1, 0, 2));
    EXPECT_EQ(eval("_I(1, -0.5, 0)"), 0);
    EXPECT_EQ(eval("_I(1, 0, 3)"), 0);
    EXPECT_EQ(eval("_I(-0.5, 0, 0)"), 0);
}

TEST_F(BasicTest, PoseAndMotionOfKnownStates) {
    Chip& c = *chipTable[2];
    const float s = std::sin(0.5235988f), k = std::cos(0.5235988f);
    struct Case {
        const char* label;
        Mat4 orientation;
        Vec3 velocity;
        std::vector<std::pair<const char*, double>> expected;
    } cases[] = {
        {"BuildPose", Mat4::identity(), Vec3(3, 0, 0),
         {{"_EX", 0}, {"_EY", 0}, {"_EZ", 0}, {"_AX", 0}, {"_AY", 0}, {"_AZ", 0}, {"_XX", 1}, {"_YY", 1}, {"_ZZ", 1},
          {"_VX", 3}, {"_VZ", 0}}},
        {"TurnedRight", Mat4::fromMat3(k, 0, -s, 0, 1, 0, s, 0, k), Vec3(0, 0, 0), {{"_AY", 0.5236}, {"_EY", 0.5236}}},
        {"TurnedLeft", Mat4::fromMat3(k, 0, s, 0, 1, 0, -s, 0, k), Vec3(0, 0, 0), {{"_AY", -0.5236}, {"_EY", -0.5236}}},
        {"ZAlongWorldX", Mat4::fromMat3(0, 0, -1, 0, 1, 0, 1, 0, 0), Vec3(3, 0, 0), {{"_VZ", 3}, {"_VX", 0}}},
        {"NoseUp", Mat4::fromMat3(1, 0, 0, 0, 0, -1, 0, 1, 0), Vec3(0, 0, 0), {{"_AX", -M_PI / 2}, {"_AY", 0}}},
    };
    for (const Case& t : cases) {
        c.orientation = t.orientation;
        c.orientationTransposed = Mat4::transposed(t.orientation);
        c.velocity = t.velocity;
        for (const auto& [name, value] : t.expected) {
            EXPECT_NEAR(eval(std::string(name) + "(2)"), value, 1e-4) << t.label << " " << name;
        }
        EXPECT_NEAR(eval("_RX(2, 2) + _RY(2, 2) + _RZ(2, 2)"), 0, 1e-6) << t.label;
    }
    // Speed is the velocity's length.
    c.velocity = Vec3(3, 4, 0);
    EXPECT_DOUBLE_EQ(eval("_VEL(2)"), 5);
    EXPECT_EQ(eval("_VEL(-0.5)"), 0);
    EXPECT_EQ(eval("_VEL(4)"), 0);
    // Without a land there is nothing below.
    EXPECT_EQ(eval("_H(2)"), noLandHeight);
}

TEST_F(BasicTest, HeightAboveTheLand) {
    struct Case {
        float (*ground)(float, float);
        float chipY;
        double expected;
    } cases[] = {
        {[](float, float) { return 5.0f; }, 7, 2},       // above a face at 5
        {[](float, float) { return -3.0f; }, 0, -3},     // a face below 0 gives its height
        {[](float, float) { return 5.0f; }, 4, -100000},  // no face below the chip
    };
    for (const Case& c : cases) {
        LandCollisionMesh* land = physicsWorld->createLand(generated_land::unitGridLand(4, 4, c.ground));
        ASSERT_NE(land, nullptr);
        const Vec3 at(1.5f, c.chipY, 1.5f);
        land->resetBroadList();
        land->markFacesNear(at, 10);
        land->resetFrameList();
        land->markListedFacesNear(at, 10);
        chipTable[3]->position = at;
        EXPECT_NEAR(eval("_H(3.5)"), c.expected, 1e-5) << c.chipY;
        EXPECT_EQ(eval("_H(-1)"), 0);
    }
}

TEST_F(BasicTest, TreeQueriesAndCuttingOff) {
    giveChipsDistinctState();
    int followed = -1;
    static int* followedChip;
    followedChip = &followed;
    scriptHooks.readViewType = [] { return 5; };
    scriptHooks.setTargetChip = [](int i) { *followedChip = i; };
    // Every chip hangs on the core; the core has no parent and no link.
    EXPECT_EQ(eval("_TOP(0) + _TOP(1) + _TOP(2) + _TOP(3)"), 0);
    EXPECT_EQ(eval("_PARENT(0)"), -1);
    EXPECT_EQ(eval("_ANGLE(0)"), -1);
    EXPECT_EQ(eval("_PARENT(2)"), 1);
    EXPECT_DOUBLE_EQ(eval("_GX(3)"), eval("_GX(0)"));
    EXPECT_EQ(eval("_ANGLE(4) + _ANGLE(-1)"), 0);

    EXPECT_EQ(eval("_BYE(1.7)"), 1);
    EXPECT_EQ(chipTable[1]->detachState, 1);
    EXPECT_EQ(followed, 1);
    EXPECT_EQ(eval("_TOP(1)"), 1);
    EXPECT_EQ(eval("_TOP(2)"), 1);  // the cut subtree keeps its own root
    EXPECT_EQ(eval("_BYE(1)"), 0);  // already off
    EXPECT_EQ(eval("_SPLIT(3)"), 1);
    EXPECT_EQ(chipTable[3]->detachState, 0);
    EXPECT_EQ(eval("_SPLIT(-0.5) + _BYE(4) + _BYE(-1)"), 0);  // -0.5 truncates to the core, which has no parent
}

TEST_F(BasicTest, CountersKeysSticksAndMouse) {
    static ScriptMouse mouse;
    mouse = ScriptMouse{};
    mouse.x = 120;
    mouse.y = 80;
    mouse.left = 1;
    mouse.middle = 1;
    mouse.ctrl = 1;  // the BASIC mouse is live whatever Ctrl does
    static const int axes[6] = {11, 12, 13, 14, 15, 16};
    static const int hat = 9000;
    static const double fps = 29.5;
    static const int width = 640, height = 480, faces = 1234, systemTicks = 77;
    static float fieldOfView = 17.188734f;
    scriptHooks.mouse = &mouse;
    scriptHooks.analogAxes = axes;
    scriptHooks.hatValue = &hat;
    scriptHooks.measuredFrameRate = &fps;
    scriptHooks.screenWidth = &width;
    scriptHooks.screenHeight = &height;
    scriptHooks.landFaceCount = &faces;
    scriptHooks.systemTickCounter = &systemTicks;
    scriptHooks.ccdFieldOfView = &fieldOfView;
    keyBindings[0].down = 1;
    keyBindings[2].pressed = 1;
    keyBindings[16].released = 1;
    keyBindings[5].rawDown = 1;  // locked away from the model: its view is up
    tickCounter = 42;

    const std::pair<const char*, double> cases[] = {
        {"_MX", 120}, {"_MY", 80}, {"_ML", 1}, {"_MR", 0}, {"_MM", 1},
        {"_DT", physicsWorld->substepTime}, {"_FPS", 29.5}, {"_BASE", 30}, {"_TICKS", 42}, {"_STICKS", 77},
        {"_CHIPS", 4}, {"_WEIGHT", chipTable[0]->modelMass}, {"_WIDTH", 640}, {"_HEIGHT", 480}, {"_FACE", 1234},
        {"_KEY(0)", 1}, {"_KEY(0.9)", 1}, {"_KEY(-0.5)", 0}, {"_KEY(17)", 0}, {"_KEY(5)", 0},
        {"_KEYDOWN(2.5)", 1}, {"_KEYDOWN(0)", 0}, {"_KEYUP(16.5)", 1}, {"_KEYUP(-0.1)", 0},
        {"_ANALOG(0)", 11}, {"_ANALOG(5.9)", 16}, {"_ANALOG(-0.5)", 0}, {"_ANALOG(6)", 0},
        {"_HAT(0)", 9000}, {"_HAT(0.5)", 9000}, {"_HAT(-0.5)", 0}, {"_HAT(1)", 0},
        {"_ZOOM(0)", 17.188734f}, {"_ZOOM(150)", 17.188734f}, {"_ZOOM(0.5)", 17.188734f},
    };
    for (const auto& [expression, value] : cases) EXPECT_DOUBLE_EQ(eval(expression), value) << expression;

    // _SETTICKS keeps the argument as given; _ZOOM returns what it set.
    EXPECT_DOUBLE_EQ(eval("_SETTICKS(7.9)"), 7.9);
    EXPECT_EQ(tickCounter, 7);
    EXPECT_DOUBLE_EQ(eval("_SETTICKS(-2.5)"), -2.5);
    EXPECT_EQ(tickCounter, -2);
    EXPECT_DOUBLE_EQ(eval("_ZOOM(30.25)"), 30.25);
    EXPECT_FLOAT_EQ(fieldOfView, 30.25f);
    EXPECT_DOUBLE_EQ(eval("_ZOOM(100) + _ZOOM(1)"), 101);
    EXPECT_FLOAT_EQ(fieldOfView, 1);

    // Without the app's state everything reads 0 and nothing is written.
    scriptHooks = ScriptHooks{};
    EXPECT_EQ(eval("_MX + _MY + _ML + _FPS + _WIDTH + _FACE + _STICKS + _ANALOG(0) + _HAT(0) + _ZOOM(0)"), 0);
    EXPECT_EQ(eval("_ZOOM(50)"), 50);
}

TEST_F(BasicTest, BallObjects) {
    EXPECT_EQ(eval("_OX(0) + _OZ(0) + _MOBJ(0) + _IOBJ(0, 0, 0)"), 0);
    EXPECT_EQ(eval("_OY(0)"), noLandHeight);
    Chip* ball = physicsWorld->addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0);
    ASSERT_NE(ball, nullptr);
    ball->position = Vec3(4, 5, 6);
    EXPECT_EQ(eval("_OX(0)"), 4);
    EXPECT_EQ(eval("_OY(0.5)"), 5);
    EXPECT_EQ(eval("_OZ(0)"), 6);
    EXPECT_DOUBLE_EQ(eval("_MOBJ(0)"), ball->mass);
    EXPECT_DOUBLE_EQ(eval("_IOBJ(0, 1, 1)"), ball->worldInertia(1, 1));
    // Past the objects in use, and between -1 and 0, there is none.
    EXPECT_EQ(eval("_OX(1) + _OX(-0.5) + _MOBJ(1) + _IOBJ(0, 3, 0) + _IOBJ(0, 0, -0.5) + _IOBJ(-0.5, 0, 0)"), 0);
    EXPECT_EQ(eval("_OY(1)"), noLandHeight);
    EXPECT_EQ(eval("_OY(-0.5)"), noLandHeight);
}

TEST_F(BasicTest, SmallCameraIsReadColumnFirst) {
    static int image[64 * 64];
    std::fill(std::begin(image), std::end(image), 0);
    image[3 * 64 + 5] = 0x7FFF;
    image[5 * 64 + 3] = (3 << 10) | (7 << 5) | 9;
    EXPECT_EQ(eval("_CCD(3, 5)"), 0);  // no image yet
    scriptHooks.ccdImage = image;
    EXPECT_EQ(eval("_CCD(3, 5)"), 0x7FFF);
    EXPECT_EQ(eval("_CCD(3, 5)"), ccdSample(3, 5));
    EXPECT_DOUBLE_EQ(eval("_RED(3, 5) + _GREEN(3, 5) + _BLUE(3, 5)"), 3 * 0.96875);
    EXPECT_DOUBLE_EQ(eval("_RED(5.9, 3)"), 3 / 32.0);
    EXPECT_DOUBLE_EQ(eval("_GREEN(5, 3)"), 7 / 32.0);
    EXPECT_DOUBLE_EQ(eval("_BLUE(5, 3)"), 9 / 32.0);
    // Each coordinate is its own 0 to 63: no wrapping into the next column.
    EXPECT_EQ(eval("_CCD(2, 69) + _CCD(-1, 5) + _CCD(64, 0) + _CCD(0, 64) + _CCD(_SQRT(-1), 0)"), 0);
}

TEST_F(BasicTest, PenDrawsThroughTheHooks) {
    struct Line {
        Vec3 from, to;
        int color;
    };
    static std::vector<Line> lines;
    lines.clear();
    scriptHooks.drawLine3d = [](const Vec3& a, const Vec3& b, int color) { lines.push_back({a, b, color}); };
    scriptHooks.drawLine2d = [](float x0, float y0, float x1, float y1, int color) {
        lines.push_back({Vec3(x0, y0, 0), Vec3(x1, y1, 0), color});
    };
    basicPen.position2d[0] = 7;
    EXPECT_EQ(run("A = _SETCOLOR(#FF8000) _LINE3D(1, 2, 3): _LINE3D(4, 5, 6): _MOVE3D(0, 1, 0): "
                  "_SETCOLOR(255.9): _LINE2D(10, 20): B = _MOVE2D(1, 1)"),
              0);
    EXPECT_EQ(*symbol("A"), 0xFF8000);
    EXPECT_EQ(*symbol("B"), 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].from.x, 0);  // the run put the 3-D start at the origin
    EXPECT_EQ(lines[0].to.z, 3);
    EXPECT_EQ(lines[0].color, 0xFF8000);
    EXPECT_EQ(lines[1].from.x, 1);
    EXPECT_EQ(lines[2].from.x, 7);  // the 2-D start survives the run's reset
    EXPECT_EQ(lines[2].to.y, 20);
    EXPECT_EQ(lines[2].color, 255);
    EXPECT_EQ(basicPen.position3d.y, 1);
    EXPECT_EQ(basicPen.position2d[0], 1);
}

TEST_F(BasicTest, MathematicsOfBasicItself) {
    const std::pair<const char*, double> cases[] = {
        {"_PI", 3.141592653589793},
        {"_SGN(0)", 0}, {"_SGN(-0.1)", -1}, {"_SGN(3)", 1}, {"_SGN(_SQRT(-1))", -1},
        {"_ROUND(-2.5)", -3}, {"_ROUND(2.5)", 3}, {"_ROUND(2.4)", 2}, {"_FIX(-2.7)", -2}, {"_INT(2.7)", 2},
        {"_INT(-2.7)", -2}, {"_INT(_SQRT(-1))", INT_MIN}, {"_INT(#7FFFFFFF * 2)", INT_MIN},
        {"_MOD(-7, 3)", -1}, {"_MOD(7, -3)", 1}, {"_ATAN2(1, 0)", M_PI / 2}, {"_ATAN2(0, -1)", M_PI},
        {"_TODEG(_PI)", 180}, {"_TORAD(180)", M_PI}, {"_LEN3(2, 3, 6)", 7}, {"_LEN2(3, 4)", 5},
        {"_POW(2, 10)", 1024}, {"_LOG10(1000)", 3}, {"_EXP(0)", 1}, {"_LOG(_EXP(2))", 2},
        {"_FLOOR(-1.5)", -2}, {"_CEIL(-1.5)", -1}, {"_ABS(-4)", 4}, {"_SQRT(16)", 4},
        {"_SIN(_PI / 2)", 1}, {"_COS(0)", 1}, {"_TAN(0)", 0}, {"_ASIN(1)", M_PI / 2}, {"_ACOS(1)", 0},
        {"_ATAN(1)", M_PI / 4},
    };
    for (const auto& [expression, value] : cases) EXPECT_DOUBLE_EQ(eval(expression), value) << expression;
    // Out of the domain: what the library gives, never an error.
    EXPECT_TRUE(std::isnan(eval("_ASIN(2)")));
    EXPECT_TRUE(std::isnan(eval("_SQRT(-1)")));
    EXPECT_EQ(eval("_LOG(0)"), -INFINITY);
    // _RND ignores its argument and takes one draw of the game's generator.
    gameSrand(0);
    const double first = eval("_RND(5)");  // the run draws once more after the call
    EXPECT_DOUBLE_EQ(first, 38 / 32767.0);
    gameSrand(0);
    EXPECT_DOUBLE_EQ(eval("_RND(0)"), 38 / 32767.0);
}

TEST_F(BasicTest, TableShape) {
    // Arities as the language knows them: 19 without arguments, 100 with
    // one, 14 with two, 5 with three, then the closing entry.
    int arities[4] = {};
    for (int i = 0; i < builtinCount; ++i) {
        const BuiltinEntry& e = builtinTable[i];
        ASSERT_GE(e.arity, 0);
        ASSERT_LE(e.arity, 3);
        ++arities[e.arity];
        const bool slots[4] = {e.call0 != nullptr, e.call1 != nullptr, e.call2 != nullptr, e.call3 != nullptr};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(slots[k], k == e.arity) << e.name;
        // Named bare, a function with arguments misses its "(".
        std::snprintf(modelScriptText, modelScriptCapacity, "A = %s", e.name);
        EXPECT_EQ(runBasicScript(), e.arity == 0 ? 0 : 2) << e.name;
    }
    EXPECT_EQ(arities[0], 19);
    EXPECT_EQ(arities[1], 100);
    EXPECT_EQ(arities[2], 14);
    EXPECT_EQ(arities[3], 5);
    EXPECT_STREQ(builtinTable[builtinCount].name, "???");
    EXPECT_EQ(run("A = ???"), 4);  // not a name at all
}

// A session of two players: slot 0 is this player, slot 1 another.
struct FakeSession {
    static inline ScriptPlayer slots[2];
    static inline ScriptLocalStats local;
    static void install() {
        slots[0] = ScriptPlayer{};
        slots[0].id = 11;
        slots[0].crushes = 99;  // the slot's own counters are not the local ones
        std::strcpy(slots[0].name, "Me");
        slots[1] = ScriptPlayer{};
        slots[1].id = 0xFFFFFFF0u;
        slots[1].color = 0xFF0000;
        slots[1].chipCount = 8;
        slots[1].arms = 2;
        slots[1].crushes = 3;
        slots[1].inits = 4;
        slots[1].resets = 5;
        slots[1].yForces = 6;
        slots[1].rootPosition = Vec3(10, 20, 30);
        std::strcpy(slots[1].name, "ABCDEF");
        local = ScriptLocalStats{1, 2, 3, 4, 5};
        scriptHooks.playerCount = [] { return 2; };
        scriptHooks.localPlayerId = [] { return 11u; };
        scriptHooks.hostPlayerId = [] { return 0xFFFFFFF0u; };
        scriptHooks.readPlayer = [](int k, ScriptPlayer& p) {
            p = slots[k];
            return true;
        };
        scriptHooks.localStats = &local;
    }
};

TEST_F(BasicTest, PlayersWithoutSession) {
    EXPECT_EQ(eval("_PLAYERS + _PLAYERHOSTID + _PLAYERMYID"), 0);
    for (const char* name : {"_PLAYERID", "_PLAYERCHIPS", "_PLAYERCOLOR", "_PLAYERCRUSHES", "_PLAYERRESETS",
                             "_PLAYERINITS", "_PLAYERX", "_PLAYERZ", "_PLAYERARMS", "_PLAYERYFORCES", "_PLAYERNAME"}) {
        EXPECT_EQ(eval(std::string(name) + "(0)"), 0) << name;
    }
    EXPECT_EQ(eval("_PLAYERY(0)"), -100000);
    EXPECT_EQ(eval("_PLAYERNAME2(0, 0)"), 0);
}

TEST_F(BasicTest, PlayersOfASession) {
    FakeSession::install();
    chipTable[0]->position = Vec3(1.25f, 2.5f, 3.75f);
    const std::pair<const char*, double> cases[] = {
        {"_PLAYERS", 2}, {"_PLAYERHOSTID", 4294967280.0}, {"_PLAYERMYID", 11},
        {"_PLAYERID(1.9)", 4294967280.0}, {"_PLAYERCOLOR(1)", 0xFF0000},
        // Counters: the local ones for this player's slot.
        {"_PLAYERCHIPS(0)", 4}, {"_PLAYERCHIPS(1)", 8}, {"_PLAYERARMS(0)", 1}, {"_PLAYERARMS(1)", 2},
        {"_PLAYERCRUSHES(0)", 2}, {"_PLAYERCRUSHES(1)", 3}, {"_PLAYERINITS(0)", 3}, {"_PLAYERINITS(1)", 4},
        {"_PLAYERRESETS(0)", 4}, {"_PLAYERRESETS(1)", 5}, {"_PLAYERYFORCES(0)", 5}, {"_PLAYERYFORCES(1)", 6},
        // This player's own position is exact.
        {"_PLAYERX(0)", 1.25}, {"_PLAYERY(0)", 2.5}, {"_PLAYERZ(0)", 3.75},
        // A bad index: 0, except -100000 for y; -0.5 truncates to slot 0.
        {"_PLAYERX(99)", 0}, {"_PLAYERY(99)", -100000}, {"_PLAYERY(-1)", -100000}, {"_PLAYERY(2)", -100000},
        {"_PLAYERID(-0.5)", 11}, {"_PLAYERCOLOR(2)", 0}, {"_PLAYERCRUSHES(-1)", 0},
        // Names four bytes at a time, low byte first.
        {"_PLAYERNAME(1)", 'A' + 256.0 * 'B' + 65536.0 * 'C' + 16777216.0 * 'D'},
        {"_PLAYERNAME(0)", 'M' + 256.0 * 'e'},
        {"_PLAYERNAME2(1, 1)", 'E' + 256.0 * 'F'}, {"_PLAYERNAME2(1, 2)", 0}, {"_PLAYERNAME2(1, -1)", 0},
        {"_PLAYERNAME2(1, 0)", 'A' + 256.0 * 'B' + 65536.0 * 'C' + 16777216.0 * 'D'}, {"_PLAYERNAME2(2, 0)", 0},
    };
    for (const auto& [expression, value] : cases) EXPECT_DOUBLE_EQ(eval(expression), value) << expression;

    EXPECT_EQ(run("PRINT 0, $ _PLAYERNAME(1), $ _PLAYERNAME2(1, 1), \"!\""), 0);
    EXPECT_STREQ(modelConsole.outputLines[0], "ABCDEF!");

    // Another player is blurred: s = 0.5 * cbrt(8) = 1, so within 5 + 2 of
    // its root, and each call draws afresh.
    EXPECT_EQ(run("A = _PLAYERX(1) B = _PLAYERX(1) C = _PLAYERY(1) D = _PLAYERZ(1)"), 0);
    EXPECT_NEAR(*symbol("A"), 10, 7);
    EXPECT_NE(*symbol("A"), *symbol("B"));
    EXPECT_NEAR(*symbol("C"), 20, 7);
    EXPECT_NEAR(*symbol("D"), 30, 7);
    // The draw and the phase make it exactly reproducible.
    gameSrand(0);
    positionJitterTick = 300;
    const double expected = 10 + (0.001 * (38 % 10000 - 5000) + std::sin(300 / 150.0)) - std::sin(300 / 350.0);
    EXPECT_DOUBLE_EQ(eval("_PLAYERX(1)"), expected);
}

TEST_F(BasicTest, ModelScriptFromTheFileShowsSpeed) {
    // The reader stored the SCRIPT block of the model: run it as the frame does.
    chipTable[0]->velocity = Vec3(3, 4, 0);
    EXPECT_EQ(modelScriptKind, ScriptKind::basic);
    EXPECT_EQ(runBasicScript(), 0) << modelConsole.errorText << " in " << modelScriptText;
    EXPECT_STREQ(modelConsole.outputLines[0], "v=5.00");
}

}  // namespace
