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
    // A call already out of time reads nothing back.
    if (scriptCallOutOfTime(L)) return;
    // A metamethod that gives a global runs under the count hook, but a
    // string of megabytes takes milliseconds to convert, unseen by it: once
    // the watchdog finds the call out of time the rest keep their values.
    const std::atomic<bool>& timeUp = scriptTimeUpFlag(L);
    for (int i = 0; i < variableCount; ++i) {
        if (timeUp.load(std::memory_order_relaxed)) {
            scriptCallOutOfTime(L);  // the call's own record of it, which its error follows
            return;
        }
        ModelVariable& variable = variableTable[i];
        lua_getglobal(L, variable.name);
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
