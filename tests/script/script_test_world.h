#pragma once
// A fresh world, empty model tables, clean consoles and no Lua states for
// every script test; the model code comes from text held in memory or from a
// fixture file, through the script host's own model hooks.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/game_random.h"
#include "model/model_test_world.h"
#include "script/lua_host.h"
#include "script/model_script.h"
#include "script/scenario_script.h"
#include "script/script_console.h"
#include "script/script_hooks.h"
#include "script/variable_exchange.h"

// Runs `return <expression>` in L and describes every result (type and
// text) or the error, the same way for any two states compared.
inline std::string describeResults(lua_State* L, const std::string& expression) {
    const std::string chunk =
        "local function describe(ok, ...)"
        "  if not ok then return 'error:' .. tostring((...)) end"
        "  local parts = {}"
        "  for i = 1, select('#', ...) do local v = select(i, ...) parts[#parts + 1] = type(v) .. ':' .. tostring(v) end"
        "  return table.concat(parts, '|')"
        "end "
        "return describe(pcall(function() return " +
        expression + " end))";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "chunk failed: " + message;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

// Each expression answered by L exactly as by a stock Lua state with all its
// libraries: results, error texts and all.
template <size_t count>
void expectAnswersOfStockLua(lua_State* L, const char* const (&expressions)[count]) {
    lua_State* stock = luaL_newstate();
    luaL_openlibs(stock);
    for (const char* expression : expressions) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(describeResults(L, expression), describeResults(stock, expression));
    }
    lua_close(stock);
}

class ScriptTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        installModelScriptHooks();
        modelConsole = ScriptConsole{};
        scenarioConsole = ScriptConsole{};
        luaPen = ScriptPen{};
        positionJitterTick = 0;
        scriptHooks = ScriptHooks{};
        scriptInstructionLimit = scriptInstructionBudget;
        scriptTimeLimit = scriptTimeBudget;
        scenarioScriptText[0] = '\0';
        gameSrand(0);
    }

    void TearDown() override {
        closeModelScript(modelScriptState);
        modelScriptState = nullptr;
        closeScenarioScript();
        ModelTest::TearDown();
    }

    // A variable as a VAL entry makes it: value at its default.
    static ModelVariable& addVariable(const char* name, float value, float minValue, float maxValue) {
        ModelVariable* v = startVariable(name);
        v->minValue = minValue;
        v->maxValue = maxValue;
        v->defaultValue = value;
        v->value = value;
        ++variableCount;
        return *v;
    }

    // Builds the model state from the text; fails the test when it does not build.
    static lua_State* model(const char* text) {
        modelScriptState = createModelScript(text);
        EXPECT_NE(modelScriptState, nullptr) << modelConsole.errorText;
        return modelScriptState;
    }

    static void frame() { runModelCallback(modelScriptState, "OnFrame"); }

    // A global of the state as text ("nil" when unset).
    static std::string global(lua_State* L, const char* name) {
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
        return text;
    }

    static int scenario(const char* text) {
        std::snprintf(scenarioScriptText, sizeof scenarioScriptText, "%s", text);
        return createScenarioScript();
    }
};
