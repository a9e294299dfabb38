#include "script/variable_exchange.h"

#include <lua.hpp>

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
    // A call already out of time reads nothing back.
    if (scriptCallOutOfTime(L)) return;
    for (int i = 0; i < variableCount; ++i) {
        ModelVariable& variable = variableTable[i];
        // A metamethod that gives the global runs under the count hook; a
        // string may take milliseconds to convert, so the clock is read
        // first: once the call is out of time the rest keep their values.
        lua_getglobal(L, variable.name);
        if (lua_type(L, -1) == LUA_TSTRING && scriptCallOutOfTime(L)) {
            lua_pop(L, 1);
            return;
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
