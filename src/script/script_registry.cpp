/*
 * Holds the table of every name a Lua script can call, and installs those names as globals in a
 * Lua state. registerScriptFunctions walks scriptFunctionTable in order. It registers each row
 * whose state bits include the kind of state being set up by passing the row's name and C function
 * to registerScriptFunction. That function stores the pointer as the single upvalue of a
 * callInCLocale closure, so each call from a script enters the wrapper first and then runs the
 * real function on the same stack and arguments. The two accessors at the end read the kind and
 * the console from the per-state context that scriptContextOf returns.
 */
#include "script/script_registry.h"

#include <lua.hpp>

#include "script/lua_api_args.h"
#include "script/lua_api_add_chip.h"
#include "script/lua_api_chips.h"
#include "script/lua_api_files.h"
#include "script/lua_api_input.h"
#include "script/lua_api_players.h"
#include "script/lua_api_pose.h"
#include "script/lua_api_properties.h"
#include "script/lua_api_rings.h"
#include "script/lua_api_scenario.h"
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

    // The network players.
    {"_PLAYERS", &luaPlayers, bothScriptStates},
    {"_PLAYERHOSTID", &luaPlayerHostId, bothScriptStates},
    {"_PLAYERMYID", &luaPlayerMyId, bothScriptStates},
    {"_PLAYERID", &luaPlayerId, bothScriptStates},
    {"_PLAYERCHIPS", &luaPlayerChips, bothScriptStates},
    {"_PLAYERCRUSHES", &luaPlayerCrushes, bothScriptStates},
    {"_PLAYERRESETS", &luaPlayerResets, bothScriptStates},
    {"_PLAYERINITS", &luaPlayerInits, bothScriptStates},
    {"_PLAYERCOLOR", &luaPlayerColor, bothScriptStates},
    {"_PLAYERX", &luaPlayerX, bothScriptStates},
    {"_PLAYERY", &luaPlayerY, bothScriptStates},
    {"_PLAYERZ", &luaPlayerZ, bothScriptStates},
    {"_PLAYERARMS", &luaPlayerArms, bothScriptStates},
    {"_PLAYERNAME", &luaPlayerName, bothScriptStates},
    {"_PLAYERYFORCES", &luaPlayerYForces, modelStateOnly},
    {"_PLAYEYFORCES", &luaPlayerYForces, scenarioStateOnly},

    // The scenario's direction of the game: rules, time and keys.
    {"_SETREG", &luaSetRegulation, scenarioStateOnly},
    {"_PAUSE", &luaPause, scenarioStateOnly},
    {"_PLAY", &luaPlay, scenarioStateOnly},
    {"_STICKS", &luaSystemTicks, scenarioStateOnly},
    {"_KEYLOCK", &luaKeyLock, scenarioStateOnly},
    {"_SKEY", &luaSystemKey, scenarioStateOnly},
    {"_SKEYDOWN", &luaSystemKeyDown, scenarioStateOnly},
    {"_SKEYUP", &luaSystemKeyUp, scenarioStateOnly},

    // Camera and compass.
    {"_SETVIEW", &luaSetView, scenarioStateOnly},
    {"_SETVIEWUP", &luaSetViewUp, scenarioStateOnly},
    {"_GETVIEW", &luaGetView, scenarioStateOnly},
    {"_SETVIEWTYPE", &luaSetViewType, scenarioStateOnly},
    {"_GETVIEWTYPE", &luaGetViewType, scenarioStateOnly},
    {"_SETVIEWZOOM", &luaSetViewZoom, scenarioStateOnly},
    {"_GETVIEWZOOM", &luaGetViewZoom, scenarioStateOnly},
    {"_COMPASS", &luaCompass, scenarioStateOnly},

    // Wind, land and files.
    {"_SETWIND", &luaSetWind, scenarioStateOnly},
    {"_GETWIND", &luaGetWind, scenarioStateOnly},
    {"_GETY", &luaGetY, scenarioStateOnly},
    {"_LOADLAND", &luaLoadLand, scenarioStateOnly},
    {"_SAVE", &luaSave, scenarioStateOnly},
    {"_RELOAD", &luaReload, scenarioStateOnly},

    // Free balls.
    {"_ADDBALL", &luaAddBall, scenarioStateOnly},
    {"_SETOBJFIX", &luaSetObjectFixed, scenarioStateOnly},
    {"_SETOBJCOLOR", &luaSetObjectColor, scenarioStateOnly},

    // Chip properties by name.
    {"_GET", &luaGetProperty, scenarioStateOnly},
    {"_SET", &luaSetProperty, scenarioStateOnly},
    {"_GETCHILD", &luaGetChild, scenarioStateOnly},

    // Moving, turning, stopping and pushing bodies; their hits.
    {"_WARP", &luaWarp, scenarioStateOnly},
    {"_WARPOBJ", &luaWarpObject, scenarioStateOnly},
    {"_ROTATE", &luaRotate, scenarioStateOnly},
    {"_ROTATEOBJ", &luaRotateObject, scenarioStateOnly},
    {"_DIRECT", &luaDirect, scenarioStateOnly},
    {"_DIRECTOBJ", &luaDirectObject, scenarioStateOnly},
    {"_RESET", &luaResetChip, scenarioStateOnly},
    {"_ENERVATE", &luaEnervate, scenarioStateOnly},
    {"_ENERVATEOBJ", &luaEnervateObject, scenarioStateOnly},
    {"_FORCE", &luaForce, scenarioStateOnly},
    {"_FORCEOBJ", &luaForceObject, scenarioStateOnly},
    {"_TORQUE", &luaTorque, scenarioStateOnly},
    {"_TORQUEOBJ", &luaTorqueObject, scenarioStateOnly},
    {"_GETHIT", &luaGetHit, scenarioStateOnly},
    {"_GETHITOBJ", &luaGetHitObject, scenarioStateOnly},

    // Rings.
    {"_SETRINGSTATE", &luaSetRingState, scenarioStateOnly},
    {"_GETRINGSTATE", &luaGetRingState, scenarioStateOnly},
    {"_SETRINGCOLOR", &luaSetRingColor, scenarioStateOnly},
    {"_SETRING", &luaSetRing, scenarioStateOnly},
    {"_GETRING", &luaGetRing, scenarioStateOnly},
    {"_CHECK", &luaCheck, scenarioStateOnly},
    {"_CHECKOBJ", &luaCheckObject, scenarioStateOnly},
    {"_CHECK2", &luaCheck2, scenarioStateOnly},
    {"_CHECK2OBJ", &luaCheck2Object, scenarioStateOnly},

    // Growing the model.
    {"_ADDCHIP", &luaAddChip, scenarioStateOnly},
};

// The count comes from the array's own size, so adding or removing a row changes it with nothing
// else to edit. The registration loop uses it as its bound, so the table needs no terminating
// sentinel row.
const int scriptFunctionCount = static_cast<int>(sizeof scriptFunctionTable / sizeof scriptFunctionTable[0]);

namespace {

// Every registered function runs in the C locale, whatever locale the
// script itself runs under, so what it writes to files reads back anywhere.
int callInCLocale(lua_State* L) {
    // Upvalue 1 is the light userdata that registerScriptFunction pushed: the real function's
    // pointer, cast back here to its function type. Each registered global is a separate closure
    // over its own pointer, so this one wrapper serves every row.
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    // Built before the wrapped call and destroyed when this function returns, so all of the
    // wrapped function's work happens inside the scope.
    CLocaleScope scope;
    // The wrapped function's return value, the number of results it left on the stack, goes
    // straight back to Lua. The wrapper itself leaves nothing on the stack.
    return function(L);
}

}  // namespace

// Both the table loop and outside callers come through here, so every function a script can see
// gets the same wrapper.
void registerScriptFunction(lua_State* L, const char* name, lua_CFunction function) {
    // Pushed first so that lua_pushcclosure, told of one upvalue, pops this value into the
    // closure. The closure it leaves is then popped into the named global, which overwrites any
    // global already holding that name.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    lua_pushcclosure(L, &callInCLocale, 1);
    lua_setglobal(L, name);
}

void registerScriptFunctions(lua_State* L, ScriptStateKind kind) {
    // ScriptStateKind's values equal the ScriptStateMask bits (model 1, scenario 2), so the cast
    // gives a one-bit mask. For a scenario state the mask is 2. A modelStateOnly row (1 & 2 = 0)
    // is skipped, while scenarioStateOnly (2) and bothScriptStates (3 & 2 = 2) rows are
    // registered. This is how `_MX` gets the scenario's function in one state and the model's
    // function in the other.
    const uint8_t mask = static_cast<uint8_t>(kind);
    for (int i = 0; i < scriptFunctionCount; ++i) {
        const ScriptFunctionEntry& entry = scriptFunctionTable[i];
        // Rows register in table order, and a later global of the same name replaces an earlier
        // one. The names that appear twice (`_MX` to `_MM`, `_KEY`, `_KEYDOWN`, `_KEYUP`) carry
        // disjoint bits, so each state ends up with exactly one function per name.
        if ((entry.states & mask) != 0) registerScriptFunction(L, entry.name, entry.function);
    }
}

// Lets a function registered in both states tell which kind of state called it, from the kind
// recorded in the context.
ScriptStateKind scriptStateKindOf(lua_State* L) { return scriptContextOf(L)->kind; }

// Dereferences the context's console pointer, so the context must already hold a console before
// any registered function calls this.
ScriptConsole& scriptConsoleOf(lua_State* L) { return *scriptContextOf(L)->console; }
