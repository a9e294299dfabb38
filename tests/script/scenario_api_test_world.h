#pragma once
// The scenario API tests' world: the Lua API world (the every-chip model and
// an empty scenario) with the scenario's own slots pointing at a camera,
// rules and a folder the test owns, a menu update that is counted, and a
// flat land to stand on.

#include <string>

#include "lua_api_test_world.h"
#include "script/scenario_state.h"

class ScenarioApiTest : public LuaApiTest {
protected:
    RegulationFlags rules;
    int menuSyncs = 0;
    Vec3 eye, lookAt, up{0, 1, 0};
    float cameraFieldOfView = 45.0f;
    static ScenarioApiTest* scenarioTest;

    void SetUp() override {
        LuaApiTest::SetUp();
        scenarioTest = this;
        resetRings();
        clearCompassTarget();
        windVelocity = Vec3();
        for (int k = 0; k < systemKeyCount; ++k) systemKeyDown[k] = systemKeyPressed[k] = systemKeyReleased[k] = 0;
        scriptHooks.regulation = &rules;
        scriptHooks.syncOptionMenu = [] { ++scenarioTest->menuSyncs; };
        scriptHooks.viewType = &viewType;
        scriptHooks.scriptedEye = &eye;
        scriptHooks.scriptedLookAt = &lookAt;
        scriptHooks.scriptedUp = &up;
        scriptHooks.fieldOfView = &cameraFieldOfView;
    }

    void TearDown() override {
        scenarioTest = nullptr;
        windVelocity = Vec3();
        LuaApiTest::TearDown();
    }

    // Runs a statement (or several) in the scenario state; fails the test on error.
    static void run(const std::string& code) {
        lua_State* L = scenarioScriptState;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }

    // Every result of the call, as text ("nil" for nil), joined by spaces.
    static std::string results(const std::string& call) {
        lua_State* L = scenarioScriptState;
        const int top = lua_gettop(L);
        const std::string code = "return " + call;
        std::string text;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            ADD_FAILURE() << call << ": " << lua_tostring(L, -1);
        } else {
            for (int k = top + 1; k <= lua_gettop(L); ++k) {
                if (!text.empty()) text += ' ';
                char number[64];
                if (lua_type(L, k) == LUA_TNUMBER) {
                    std::snprintf(number, sizeof number, "%.6g", lua_tonumber(L, k));
                    text += number;
                } else {
                    text += lua_isnil(L, k) ? "nil" : lua_tostring(L, k);
                }
            }
        }
        lua_settop(L, top);
        return text.empty() ? "(none)" : text;
    }
};

inline ScenarioApiTest* ScenarioApiTest::scenarioTest = nullptr;
