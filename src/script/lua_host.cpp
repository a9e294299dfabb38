#include "script/lua_host.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "script/lua_sandbox.h"
#include "script/script_console.h"
#include "script/script_locale.h"
#include "script/variable_exchange.h"

long scriptInstructionLimit = scriptInstructionBudget;
std::chrono::milliseconds scriptTimeLimit = scriptTimeBudget;

namespace {

using ScriptClock = std::chrono::steady_clock;

// Bytes a call may allocate between two reads of the clock: a copy of a
// large string costs far more than a read.
constexpr size_t timeCheckBytes = size_t(256) << 10;

void countInstructions(lua_State* L, lua_Debug*);

// The processor time this thread has used: a system call, so read at a
// call's start and then only once the cheap wall clock says the call may be
// over its time.
std::chrono::nanoseconds threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Whether the running call is past its time; once it is, the budget is
// spent for the rest of the call.
bool runOutOfTime(LuaStateContext* context) {
    if (!context->timed || context->outOfTime) return context->outOfTime;
    const ScriptClock::time_point now = ScriptClock::now();
    if (now <= context->deadline) return false;
    // The thread may have waited for a processor: the call is over only when
    // it worked that long itself; else the wall clock gets what is left.
    const std::chrono::nanoseconds worked = threadTime() - context->threadTimeAtStart;
    if (worked < scriptTimeLimit) {
        context->deadline = now + (scriptTimeLimit - worked);
        return false;
    }
    context->outOfTime = true;
    context->budgetSpent = true;
    return true;
}

// Lua's allocator with a ceiling: growth beyond the state's limit fails,
// which Lua turns into its memory error. Shrinking and freeing never fail.
// Growth is also where copies of large strings show: every so many bytes
// the clock is read, and a call past its time gets no more memory. Its main
// thread is then stopped at the next instruction (a coroutine that catches
// the memory error returns there soon: it can allocate nothing more).
void* allocateWithLimit(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* context = static_cast<LuaStateContext*>(data);
    if (newSize == 0) {
        std::free(block);
        context->bytesInUse -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && context->timed) {
        context->bytesSinceTimeCheck += newSize - oldSize;
        if (context->bytesSinceTimeCheck >= timeCheckBytes) {
            context->bytesSinceTimeCheck = 0;
            if (!context->outOfTime && runOutOfTime(context)) {
                lua_sethook(context->mainThread, &countInstructions, LUA_MASKCOUNT, 1);
            }
        }
        if (context->outOfTime) return nullptr;
    }
    if (newSize > oldSize && context->bytesInUse - oldSize + newSize > context->byteLimit) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown == nullptr) return nullptr;
    context->bytesInUse = context->bytesInUse - oldSize + newSize;
    return grown;
}

char budgetMessage[96];

const char* budgetSpentMessage(const LuaStateContext* context) {
    if (context->outOfTime) {
        std::snprintf(budgetMessage, sizeof budgetMessage, "script stopped: more than %.1f seconds in one call",
                      std::chrono::duration<double>(scriptTimeLimit).count());
    } else {
        std::snprintf(budgetMessage, sizeof budgetMessage, "script stopped: more than %ld instructions in one call",
                      scriptInstructionLimit);
    }
    return budgetMessage;
}

int hookInterval() {
    if (scriptInstructionLimit < 1) return 1;
    return scriptInstructionLimit < scriptHookInterval ? static_cast<int>(scriptInstructionLimit) : scriptHookInterval;
}

// Once the budget is spent: raises an error on every instruction of every
// thread of the state until the host's call returns, so a pcall in the
// script cannot swallow it for long.
[[noreturn]] void raiseBudgetSpent(lua_State* L, LuaStateContext* context) {
    context->budgetSpent = true;
    if (lua_gethookcount(L) != 1) lua_sethook(L, &countInstructions, LUA_MASKCOUNT, 1);
    if (L != context->mainThread) lua_sethook(context->mainThread, &countInstructions, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", budgetSpentMessage(context));
    std::abort();  // luaL_error does not return
}

// Counts instructions in blocks and stops the call once the budget is spent.
void countInstructions(lua_State* L, lua_Debug*) {
    LuaStateContext* context = scriptContextOf(L);
    context->instructionsUsed += lua_gethookcount(L);
    if (!context->budgetSpent && context->instructionsUsed <= scriptInstructionLimit && !runOutOfTime(context)) {
        // A coroutine left raising after an earlier call counts in blocks again.
        if (lua_gethookcount(L) != hookInterval()) lua_sethook(L, &countInstructions, LUA_MASKCOUNT, hookInterval());
        return;
    }
    raiseBudgetSpent(L, context);
}

// A fresh budget, instructions and time, for a chunk run or a callback.
void startCallBudget(lua_State* L) {
    LuaStateContext* context = scriptContextOf(L);
    context->instructionsUsed = 0;
    context->budgetSpent = false;
    context->outOfTime = false;
    context->bytesSinceTimeCheck = 0;
    context->deadline = ScriptClock::now() + scriptTimeLimit;
    context->threadTimeAtStart = threadTime();
    context->timed = true;
    lua_sethook(L, &countInstructions, LUA_MASKCOUNT, hookInterval());
}

// The call's own work is over: what the host does next is not timed.
void endCallTime(lua_State* L) { scriptContextOf(L)->timed = false; }

struct BuildJob {
    const char* text;
    const char* chunkName;
    ScriptStateKind kind;
};

int buildState(lua_State* L) {
    const auto* job = static_cast<const BuildJob*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    registerScriptFunctions(L, job->kind);
    pushVariablesToGlobals(L);
    openSandboxedLibraries(L);
    if (loadScriptChunk(L, job->text, std::strlen(job->text), job->chunkName) != 0) lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

constexpr int messageCapacity = SCRIPT_ERROR_TEXT_SIZE;

struct CallbackJob {
    const char* name;
    bool reached;
    int callStatus;
    char message[messageCapacity];
};

void keepMessage(char* message, const char* text) { std::snprintf(message, messageCapacity, "%s", text); }

bool isAbsentCallback(int type) {
    return type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

// Pushes the variables, finds the callback and calls it; the call's own
// status is kept apart from errors of the surrounding work.
int callCallback(lua_State* L) {
    auto* job = static_cast<CallbackJob*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    pushVariablesToGlobals(L);
    lua_getglobal(L, job->name);
    if (isAbsentCallback(lua_type(L, -1))) {
        lua_pop(L, 1);
        if (std::strcmp(job->name, "OnFrame") != 0) return 0;
        lua_getglobal(L, "main");
    }
    job->reached = true;
    job->callStatus = lua_pcall(L, 0, 0, 0);
    if (job->callStatus != 0) {
        keepMessage(job->message, scriptErrorMessage(L, -1));
        lua_pop(L, 1);
    }
    return 0;
}

int readBack(lua_State* L) {
    lua_settop(L, 0);
    readVariablesFromGlobals(L);
    return 0;
}

}  // namespace

void chargeScriptInstructions(lua_State* L, long count) {
    LuaStateContext* context = scriptContextOf(L);
    context->instructionsUsed += count;
    if (!context->budgetSpent && context->instructionsUsed <= scriptInstructionLimit && !runOutOfTime(context)) return;
    raiseBudgetSpent(L, context);
}

void checkScriptTime(lua_State* L) {
    LuaStateContext* context = scriptContextOf(L);
    if (!context->budgetSpent && !runOutOfTime(context)) return;
    raiseBudgetSpent(L, context);
}

UncountedScriptTime::UncountedScriptTime(lua_State* L)
    : context_(scriptContextOf(L)), start_(ScriptClock::now()), threadTimeAtStart_(threadTime()) {}

UncountedScriptTime::~UncountedScriptTime() {
    context_->deadline += ScriptClock::now() - start_;
    context_->threadTimeAtStart += threadTime() - threadTimeAtStart_;
}

LuaStateContext* scriptContextOf(lua_State* L) {
    void* data = nullptr;
    lua_getallocf(L, &data);
    return static_cast<LuaStateContext*>(data);
}

const char* scriptErrorMessage(lua_State* L, int index) {
    // Written without allocating in the state: this runs after a memory
    // error too, outside any protected call.
    static char text[64];
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) return lua_tostring(L, index);
    if (type == LUA_TNUMBER) {
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, index));
    } else {
        std::snprintf(text, sizeof text, "(error object is a %s value)", lua_typename(L, type));
    }
    return text;
}

lua_State* openScriptState(const char* text, const char* chunkName, ScriptStateKind kind) {
    auto* context = new LuaStateContext{};
    context->kind = kind;
    context->console = kind == ScriptStateKind::model ? &modelConsole : &scenarioConsole;
    context->byteLimit = scriptMemoryLimit;
    refreshScriptLocale();
    lua_State* L = lua_newstate(&allocateWithLimit, context);
    resetScriptPen(luaPen);
    if (L == nullptr) {
        setConsoleError(*context->console, -1, "not enough memory");
        delete context;
        return nullptr;
    }
    context->mainThread = L;

    BuildJob job{text != nullptr ? text : "", chunkName, kind};
    int status;
    char message[messageCapacity] = {};
    {
        ScriptLocaleScope scriptNumbers;
        startCallBudget(L);
        status = lua_cpcall(L, &buildState, &job);
        endCallTime(L);
        if (status != 0) keepMessage(message, scriptErrorMessage(L, -1));
    }
    // A spent budget is the error, whatever the script made of it (a call
    // stopped for time may end in the memory error its allocator gave).
    if (context->budgetSpent) {
        status = LUA_ERRRUN;
        keepMessage(message, budgetSpentMessage(context));
    }
    if (status != 0) {
        setConsoleError(*context->console, -1, message);
        closeScriptState(L);
        return nullptr;
    }
    lua_settop(L, 0);
    return L;
}

void closeScriptState(lua_State* L) {
    if (L == nullptr) return;
    LuaStateContext* context = scriptContextOf(L);
    lua_close(L);
    delete context;
}

bool raiseScriptCallback(lua_State* L, const char* name) {
    LuaStateContext* context = scriptContextOf(L);
    ScriptConsole& console = *context->console;
    CallbackJob job{};
    job.name = name;
    int status;
    {
        ScriptLocaleScope scriptNumbers;
        startCallBudget(L);
        status = lua_cpcall(L, &callCallback, &job);
        endCallTime(L);
        if (status != 0) {
            // The exchange itself failed (a metamethod on the globals): the
            // callback's error all the same.
            job.reached = true;
            job.callStatus = status;
            keepMessage(job.message, scriptErrorMessage(L, -1));
        }
        if (!job.reached) {
            lua_settop(L, 0);
            return false;
        }
        status = lua_cpcall(L, &readBack, nullptr);
        if (status != 0 && job.callStatus == 0) {
            job.callStatus = status;
            keepMessage(job.message, scriptErrorMessage(L, -1));
        }
        lua_settop(L, 0);
    }
    if (context->budgetSpent) {
        job.callStatus = LUA_ERRRUN;
        keepMessage(job.message, budgetSpentMessage(context));
    }
    if (job.callStatus != 0) {
        setConsoleError(console, job.callStatus, job.message);
    } else {
        console.errorCode = 0;
    }
    applyVariablesToChips();
    return true;
}
