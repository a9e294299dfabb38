#include "script/script_registry.h"

#include <lua.hpp>

#include "script/lua_api_args.h"
#include "script/lua_api_chips.h"
#include "script/lua_api_input.h"
#include "script/lua_api_pose.h"
#include "script/lua_host.h"
#include "script/script_queries.h"
#include "script/script_locale.h"
#include "script/script_output.h"

// Rows in the order the names are registered. A function that one state
// knows under another name gets a row per name: the Y-force counter is
// `_PLAYERYFORCES` in the model state and `_PLAYEYFORCES` (spelt so) in the
// scenario state.
const ScriptFunctionEntry scriptFunctionTable[] = {
    {"out", &out, bothScriptStates},

    // Input: the mouse and keys have a binding per state.
    {"_MX", &luaModelMouseX, modelStateOnly},
    {"_MY", &luaModelMouseY, modelStateOnly},
    {"_ML", &luaModelMouseLeft, modelStateOnly},
    {"_MR", &luaModelMouseRight, modelStateOnly},
    {"_MM", &luaModelMouseMiddle, modelStateOnly},
    {"_MX", &luaScenarioMouseX, scenarioStateOnly},
    {"_MY", &luaScenarioMouseY, scenarioStateOnly},
    {"_ML", &luaScenarioMouseLeft, scenarioStateOnly},
    {"_MR", &luaScenarioMouseRight, scenarioStateOnly},
    {"_MM", &luaScenarioMouseMiddle, scenarioStateOnly},
    {"_KEY", &indexApi<modelKeyDown>, modelStateOnly},
    {"_KEYDOWN", &indexApi<modelKeyPressed>, modelStateOnly},
    {"_KEYUP", &indexApi<modelKeyReleased>, modelStateOnly},
    {"_KEY", &indexApi<rawKeyDown>, scenarioStateOnly},
    {"_KEYDOWN", &indexApi<rawKeyPressed>, scenarioStateOnly},
    {"_KEYUP", &indexApi<rawKeyReleased>, scenarioStateOnly},
    {"_ANALOG", &indexApi<analogAxis>, bothScriptStates},
    {"_HAT", &indexApi<hatSwitch>, bothScriptStates},

    // Counters and scalars.
    {"_DT", &scalarApi<deltaTime>, bothScriptStates},
    {"_FPS", &scalarApi<framesPerSecond>, bothScriptStates},
    {"_BASE", &scalarApi<baseFramesPerSecond>, bothScriptStates},
    {"_TICKS", &scalarApi<frameTicks>, bothScriptStates},
    {"_SETTICKS", &luaSetTicks, bothScriptStates},
    {"_CHIPS", &scalarApi<modelChipCount>, bothScriptStates},
    {"_WEIGHT", &scalarApi<modelWeight>, bothScriptStates},
    {"_WIDTH", &scalarApi<screenWidthPixels>, bothScriptStates},
    {"_HEIGHT", &scalarApi<screenHeightPixels>, bothScriptStates},
    {"_FACE", &scalarApi<landFaceTotal>, bothScriptStates},
    {"_ZOOM", &luaZoom, bothScriptStates},
    {"_RND", &scalarApi<randomUnit>, bothScriptStates},
    {"_TODEG", &numberApi<toDegrees>, bothScriptStates},
    {"_TORAD", &numberApi<toRadians>, bothScriptStates},

    // The small camera's image.
    {"_CCD", &luaCcd, bothScriptStates},
    {"_RED", &luaRed, bothScriptStates},
    {"_GREEN", &luaGreen, bothScriptStates},
    {"_BLUE", &luaBlue, bothScriptStates},

    // The pen.
    {"_MOVE3D", &luaMove3d, bothScriptStates},
    {"_LINE3D", &luaLine3d, bothScriptStates},
    {"_MOVE2D", &luaMove2d, bothScriptStates},
    {"_LINE2D", &luaLine2d, bothScriptStates},
    {"_SETCOLOR", &luaSetColor, bothScriptStates},

    // Chip parameters.
    {"_TYPE", &indexApi<chipType>, bothScriptStates},
    {"_OPTION", &indexApi<chipOption>, bothScriptStates},
    {"_EFFECT", &indexApi<chipEffect>, bothScriptStates},
    {"_USER1", &indexApi<chipUser1>, bothScriptStates},
    {"_USER2", &indexApi<chipUser2>, bothScriptStates},
    {"_DIR", &indexApi<chipDir>, bothScriptStates},
    {"_ANGLE", &indexApi<chipLinkAngle>, bothScriptStates},
    {"_POWER", &indexApi<chipPower>, bothScriptStates},
    {"_SPRING", &indexApi<chipLinkSpring>, bothScriptStates},
    {"_DAMPER", &indexApi<chipLinkDamper>, bothScriptStates},
    {"_BRAKE", &indexApi<chipLinkBrake>, bothScriptStates},
    {"_COLOR", &indexApi<chipColor>, bothScriptStates},
    {"_PARENT", &indexApi<chipParentIndex>, bothScriptStates},
    {"_TOP", &indexApi<chipTopIndex>, bothScriptStates},
    {"_M", &indexApi<chipMass>, bothScriptStates},
    {"_I", &luaChipInertia, bothScriptStates},
    {"_E", &indexApi<chipArmCharge>, bothScriptStates},
    {"_T", &indexApi<chipEnergy>, bothScriptStates},

    // Ball objects.
    {"_MOBJ", &indexApi<objectMass>, bothScriptStates},
    {"_IOBJ", &luaObjectInertia, bothScriptStates},
    {"_OX", &indexApi<objectPositionX>, bothScriptStates},
    {"_OY", &indexApi<objectPositionY>, bothScriptStates},
    {"_OZ", &indexApi<objectPositionZ>, bothScriptStates},

    // Cutting a chip off.
    {"_BYE", &luaBye, bothScriptStates},
    {"_SPLIT", &luaSplit, bothScriptStates},

    // Pose and motion.
    {"_X", &indexApi<chipPositionX>, bothScriptStates},
    {"_Y", &indexApi<chipPositionY>, bothScriptStates},
    {"_Z", &indexApi<chipPositionZ>, bothScriptStates},
    {"_H", &indexApi<chipHeight>, bothScriptStates},
    {"_AX", &indexApi<chipAttitudeX>, bothScriptStates},
    {"_AY", &indexApi<chipAttitudeY>, bothScriptStates},
    {"_AZ", &indexApi<chipAttitudeZ>, bothScriptStates},
    {"_EX", &indexApi<chipEulerX>, bothScriptStates},
    {"_EY", &indexApi<chipEulerY>, bothScriptStates},
    {"_EZ", &indexApi<chipEulerZ>, bothScriptStates},
    {"_GX", &indexApi<chipBodyCentreX>, bothScriptStates},
    {"_GY", &indexApi<chipBodyCentreY>, bothScriptStates},
    {"_GZ", &indexApi<chipBodyCentreZ>, bothScriptStates},
    {"_XX", &orientationApi<0, 0>, bothScriptStates},
    {"_XY", &orientationApi<0, 1>, bothScriptStates},
    {"_XZ", &orientationApi<0, 2>, bothScriptStates},
    {"_YX", &orientationApi<1, 0>, bothScriptStates},
    {"_YY", &orientationApi<1, 1>, bothScriptStates},
    {"_YZ", &orientationApi<1, 2>, bothScriptStates},
    {"_ZX", &orientationApi<2, 0>, bothScriptStates},
    {"_ZY", &orientationApi<2, 1>, bothScriptStates},
    {"_ZZ", &orientationApi<2, 2>, bothScriptStates},
    {"_QX", &quaternionApi<0>, bothScriptStates},
    {"_QY", &quaternionApi<1>, bothScriptStates},
    {"_QZ", &quaternionApi<2>, bothScriptStates},
    {"_QW", &quaternionApi<3>, bothScriptStates},
    {"_RX", &luaRelativeEulerX, bothScriptStates},
    {"_RY", &luaRelativeEulerY, bothScriptStates},
    {"_RZ", &luaRelativeEulerZ, bothScriptStates},
    {"_LX", &localVectorApi<ChipVector::angularMomentum, 0>, bothScriptStates},
    {"_LY", &localVectorApi<ChipVector::angularMomentum, 1>, bothScriptStates},
    {"_LZ", &localVectorApi<ChipVector::angularMomentum, 2>, bothScriptStates},
    {"_VX", &localVectorApi<ChipVector::velocity, 0>, bothScriptStates},
    {"_VY", &localVectorApi<ChipVector::velocity, 1>, bothScriptStates},
    {"_VZ", &localVectorApi<ChipVector::velocity, 2>, bothScriptStates},
    {"_FX", &localVectorApi<ChipVector::momentum, 0>, bothScriptStates},
    {"_FY", &localVectorApi<ChipVector::momentum, 1>, bothScriptStates},
    {"_FZ", &localVectorApi<ChipVector::momentum, 2>, bothScriptStates},
    {"_WX", &localVectorApi<ChipVector::angularVelocity, 0>, bothScriptStates},
    {"_WY", &localVectorApi<ChipVector::angularVelocity, 1>, bothScriptStates},
    {"_WZ", &localVectorApi<ChipVector::angularVelocity, 2>, bothScriptStates},
};

const int scriptFunctionCount = static_cast<int>(sizeof scriptFunctionTable / sizeof scriptFunctionTable[0]);

namespace {

// Every registered function runs in the C locale, whatever locale the
// script itself runs under, so what it writes to files reads back anywhere.
int callInCLocale(lua_State* L) {
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    CLocaleScope scope;
    return function(L);
}

}  // namespace

void registerScriptFunction(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    lua_pushcclosure(L, &callInCLocale, 1);
    lua_setglobal(L, name);
}

void registerScriptFunctions(lua_State* L, ScriptStateKind kind) {
    const uint8_t mask = static_cast<uint8_t>(kind);
    for (int i = 0; i < scriptFunctionCount; ++i) {
        const ScriptFunctionEntry& entry = scriptFunctionTable[i];
        if ((entry.states & mask) != 0) registerScriptFunction(L, entry.name, entry.function);
    }
}

ScriptStateKind scriptStateKindOf(lua_State* L) { return scriptContextOf(L)->kind; }

ScriptConsole& scriptConsoleOf(lua_State* L) { return *scriptContextOf(L)->console; }
