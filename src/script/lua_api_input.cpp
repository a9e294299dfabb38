/*
 * Lua bindings for the mouse, the frame counter, the small camera and luaPen. Most of the mouse
 * functions come from two templates that take the ownership test, the state's CursorMemory and the
 * axis or button as template arguments. A cursor read refreshes that memory only while the state
 * owns the mouse, so a state that loses it keeps seeing its last live position, and its button
 * reads give 0. The pen's line functions first bring a pending camera change up to date through
 * scriptHooks, then draw.
 */
#include "script/lua_api_input.h"

#include "physics/world.h"
#include "script/lua_api_args.h"
#include "script/script_console.h"
#include "script/script_hooks.h"
#include "script/script_queries.h"

// One memory per Lua state, shared by that state's X and Y functions; both fields stay at 0 until
// the first live read.
CursorMemory modelCursorMemory;
CursorMemory scenarioCursorMemory;

namespace {

// A missing mouse hook counts as Ctrl up, and a missing world counts as not paused.
bool ctrlHeld() { return scriptHooks.mouse && scriptHooks.mouse->ctrl != 0; }
bool worldPaused() { return physicsWorld && physicsWorld->paused != 0; }

// Whether the state of the binding sees the mouse live now.
bool modelOwnsMouse() { return !ctrlHeld(); }
// The model's test ignores pausing, so in a paused world with Ctrl up both states see the mouse
// live at once.
bool scenarioOwnsMouse() { return ctrlHeld() || worldPaused(); }

// Each instantiation binds one memory at compile time, so each function writes only its own
// state's field.
template <bool (*owns)(), CursorMemory& memory, int axis>
int cursorApi(lua_State* L) {
    // Axis 0 picks x and any other value picks y.
    int& remembered = axis == 0 ? memory.x : memory.y;
    // The live cursor is truncated to an integer. When the state does not own the mouse, the
    // stored value is answered unchanged: a model that last read x = 120 keeps answering 120 while
    // Ctrl is held.
    if (owns()) remembered = static_cast<int>(axis == 0 ? mouseX() : mouseY());
    return pushResult(L, remembered);
}

template <bool (*owns)(), double (*button)()>
int buttonApi(lua_State* L) {
    // A state without the mouse reads every button as 0, whatever is pressed.
    return pushResult(L, owns() ? button() : 0);
}

// A line first brings a changed view up to date, so that it lands where
// this frame's camera looks.
void updatePendingCamera() {
    // The flag is cleared even when there is no update hook, so later lines do not try again.
    if (!scriptHooks.cameraPending || !*scriptHooks.cameraPending) return;
    if (scriptHooks.updateCamera) scriptHooks.updateCamera();
    *scriptHooks.cameraPending = false;
}

// The second argument is passed first, so the script's (row, column) reaches ccdSample as (column,
// row).
double sampleAt(lua_State* L) { return ccdSample(indexArg(L, 2), indexArg(L, 1)); }

}  // namespace

int luaModelMouseX(lua_State* L) { return cursorApi<modelOwnsMouse, modelCursorMemory, 0>(L); }
int luaModelMouseY(lua_State* L) { return cursorApi<modelOwnsMouse, modelCursorMemory, 1>(L); }
int luaModelMouseLeft(lua_State* L) { return buttonApi<modelOwnsMouse, mouseLeft>(L); }
int luaModelMouseRight(lua_State* L) { return buttonApi<modelOwnsMouse, mouseRight>(L); }
int luaModelMouseMiddle(lua_State* L) { return buttonApi<modelOwnsMouse, mouseMiddle>(L); }
int luaScenarioMouseX(lua_State* L) { return cursorApi<scenarioOwnsMouse, scenarioCursorMemory, 0>(L); }
int luaScenarioMouseY(lua_State* L) { return cursorApi<scenarioOwnsMouse, scenarioCursorMemory, 1>(L); }
int luaScenarioMouseLeft(lua_State* L) { return buttonApi<scenarioOwnsMouse, mouseLeft>(L); }
int luaScenarioMouseRight(lua_State* L) { return buttonApi<scenarioOwnsMouse, mouseRight>(L); }
int luaScenarioMouseMiddle(lua_State* L) { return buttonApi<scenarioOwnsMouse, mouseMiddle>(L); }

int luaSetTicks(lua_State* L) {
    // The value answered is the one set, as converted by indexArg. It is not read back.
    const int n = indexArg(L, 1);
    setFrameTicks(n);
    return pushResult(L, n);
}

int luaZoom(lua_State* L) {
    // The zoom is read back from ccdZoom after setting, so any limiting done by the setter shows
    // in the answer.
    setCcdZoom(numberArg(L, 1));
    return pushResult(L, ccdZoom());
}

int luaCcd(lua_State* L) { return pushResult(L, sampleAt(L)); }
int luaRed(lua_State* L) { return pushResult(L, ccdRed(sampleAt(L))); }
int luaGreen(lua_State* L) { return pushResult(L, ccdGreen(sampleAt(L))); }
int luaBlue(lua_State* L) { return pushResult(L, ccdBlue(sampleAt(L))); }

int luaMove3d(lua_State* L) {
    // Only the line functions bring the camera up to date; moves skip it. Every pen function
    // answers 0 except the colour setter.
    penMove3d(luaPen, numberArg(L, 1), numberArg(L, 2), numberArg(L, 3));
    return pushResult(L, 0);
}
int luaLine3d(lua_State* L) {
    updatePendingCamera();
    penLine3d(luaPen, numberArg(L, 1), numberArg(L, 2), numberArg(L, 3));
    return pushResult(L, 0);
}
int luaMove2d(lua_State* L) {
    penMove2d(luaPen, numberArg(L, 1), numberArg(L, 2));
    return pushResult(L, 0);
}
int luaLine2d(lua_State* L) {
    updatePendingCamera();
    penLine2d(luaPen, numberArg(L, 1), numberArg(L, 2));
    return pushResult(L, 0);
}
// Answers whatever penSetColor returns.
int luaSetColor(lua_State* L) { return pushResult(L, penSetColor(luaPen, indexArg(L, 1))); }
