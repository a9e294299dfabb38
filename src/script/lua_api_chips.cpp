/*
 * Lua wrappers that read every argument as an index and push the one number from the shared chip
 * and object queries or from cutting a chip off.
 */
#include "script/lua_api_chips.h"

#include "script/lua_api_args.h"
#include "script/script_queries.h"

int luaChipInertia(lua_State* L) {
    return pushResult(L, chipInertia(indexArg(L, 1), indexArg(L, 2), indexArg(L, 3)));
}

int luaObjectInertia(lua_State* L) {
    return pushResult(L, objectInertia(indexArg(L, 1), indexArg(L, 2), indexArg(L, 3)));
}

// luaBye and luaSplit differ only in the second argument given to detachChipByScript: 1 here, 0 in
// luaSplit.
int luaBye(lua_State* L) { return pushResult(L, detachChipByScript(indexArg(L, 1), 1)); }
int luaSplit(lua_State* L) { return pushResult(L, detachChipByScript(indexArg(L, 1), 0)); }
