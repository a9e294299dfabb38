#include "script/variable_exchange.h"

#include <lua.hpp>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>

#include "model/model_variables.h"
#include "script/lua_host.h"

namespace {

// A double rounded to float as the hardware does: beyond the largest float
// (by more than half a step) it becomes infinity.
float roundToFloat(double number) {
    constexpr double limit = double(FLT_MAX) + 0x1p103;  // FLT_MAX plus half its step
    if (number >= limit) return std::numeric_limits<float>::infinity();
    if (number <= -limit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

}  // namespace

void pushVariablesToGlobals(lua_State* L) {
    for (int i = 0; i < variableCount; ++i) {
        lua_pushnumber(L, variableTable[i].value);
        lua_setglobal(L, variableTable[i].name);
    }
}

void readVariablesFromGlobals(lua_State* L) {
    // Raw reads: no metamethod of the script runs here, so this works after
    // a call stopped for time too. Converting a string of megabytes takes
    // milliseconds, though: a string is read only while the call is within
    // its time, else its variable keeps its value.
    const std::atomic<bool>& timeUp = scriptTimeUpFlag(L);
    for (int i = 0; i < variableCount; ++i) {
        ModelVariable& variable = variableTable[i];
        lua_pushstring(L, variable.name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (lua_type(L, -1) == LUA_TSTRING && timeUp.load(std::memory_order_relaxed)) {
            lua_pop(L, 1);
            continue;
        }
        const double number = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (number != static_cast<double>(variable.value)) variable.changed = 1;
        float value = roundToFloat(number);
        if (value > variable.maxValue) value = variable.maxValue;
        if (value < variable.minValue) value = variable.minValue;
        variable.value = value;
    }
}

void applyVariablesToChips() {
    for (int i = 0; i < variableCount; ++i) pushVariable(variableTable[i]);
}
