#pragma once
// The Lua API tests' world: the every-chip model fixture loaded through the
// model reader (which builds its model state), an empty scenario state
// beside it, and every script hook pointing at a value the test owns.

#include <cmath>
#include <string>

#include "model/model_reader.h"
#include "model/model_reset.h"
#include "physics/land_mesh.h"
#include "script/lua_api_input.h"
#include "script_test_world.h"

class LuaApiTest : public ScriptTest {
protected:
    ScriptMouse mouse;
    int analogAxes[analogAxisSlots] = {11, -22, 33, -44, 55, -66};
    int hatValue = 9000;
    double frameRate = 29.5;
    int width = 800, height = 600, faces = 1234, systemTicks = 0;
    float fieldOfView = 17.188734f;
    int image[ccdImageSide * ccdImageSide] = {};
    int viewType = 0, targetChip = -1;
    bool cameraPending = false;
    int cameraUpdates = 0;

    static LuaApiTest* current;

    void SetUp() override {
        ScriptTest::SetUp();
        current = this;
        tickCounter = 0;
        modelCursorMemory = CursorMemory{};
        scenarioCursorMemory = CursorMemory{};
        for (KeyBinding& k : keyBindings) k = KeyBinding{};
        const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_lua.txt";
        ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
        ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
        ASSERT_NE(modelScriptState, nullptr) << modelConsole.errorText;
        ASSERT_EQ(scenario("-- nothing of its own"), 0) << scenarioConsole.errorText;
        ASSERT_GT(chipTableCount, 4);

        scriptHooks.mouse = &mouse;
        scriptHooks.analogAxes = analogAxes;
        scriptHooks.hatValue = &hatValue;
        scriptHooks.measuredFrameRate = &frameRate;
        scriptHooks.screenWidth = &width;
        scriptHooks.screenHeight = &height;
        scriptHooks.landFaceCount = &faces;
        scriptHooks.systemTickCounter = &systemTicks;
        scriptHooks.ccdFieldOfView = &fieldOfView;
        scriptHooks.ccdImage = image;
        scriptHooks.cameraPending = &cameraPending;
        scriptHooks.readViewType = [] { return current->viewType; };
        scriptHooks.setTargetChip = [](int i) { current->targetChip = i; };
        scriptHooks.updateCamera = [] { ++current->cameraUpdates; };
    }

    void TearDown() override {
        current = nullptr;
        ScriptTest::TearDown();
    }

    static lua_State* modelState() { return modelScriptState; }
    static lua_State* scenarioState() { return scenarioScriptState; }

    // The number an expression gives in the state; a failed or non-numeric
    // evaluation fails the test and reads NaN. The stack is left as found.
    static double eval(lua_State* L, const std::string& expression) {
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        double result = NAN;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        } else if (!lua_isnumber(L, -1)) {
            ADD_FAILURE() << expression << " gave no number";
        } else {
            result = lua_tonumber(L, -1);
        }
        lua_settop(L, top);
        return result;
    }
    static double model(const std::string& expression) { return eval(modelScriptState, expression); }
    static double scen(const std::string& expression) { return eval(scenarioScriptState, expression); }

    static std::string count() { return std::to_string(chipTableCount); }

    // Orientation given by its three rows, the transposed copy kept with it.
    static void orient(Chip* c, Vec3 x, Vec3 y, Vec3 z) {
        c->orientation = Mat4::fromMat3(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
        c->orientationTransposed = Mat4::transposed(c->orientation);
    }

    // A flat square land at height y around the origin, its faces all in the
    // frame's candidate list.
    static void flatLand(float y) {
        LandMeshData land;
        land.positions = {{-50, y, -50}, {50, y, -50}, {50, y, 50}, {-50, y, 50}};
        land.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
        land.materialEmissive = {{0, 0, 0}};
        ASSERT_NE(physicsWorld->createLand(land), nullptr);
        LandCollisionMesh& mesh = *physicsWorld->land;
        for (int k = 0; k < mesh.faceCount; ++k) mesh.frameList[k] = k;
        mesh.frameCount = mesh.faceCount;
    }
};

inline LuaApiTest* LuaApiTest::current = nullptr;
