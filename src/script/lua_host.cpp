#include "script/lua_host.h"

#include <lua.hpp>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "script/lua_sandbox.h"
#include "script/script_console.h"
#include "script/script_locale.h"
#include "script/variable_exchange.h"

long scriptInstructionLimit = scriptInstructionBudget;
std::chrono::milliseconds scriptTimeLimit = scriptTimeBudget;

namespace {

// Bytes a call may allocate between two reads of the clock: a copy of a
// large string costs far more than a read.
constexpr size_t timeCheckBytes = size_t(256) << 10;

void countInstructions(lua_State* L, lua_Debug*);

std::chrono::nanoseconds readClock(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The wall clock as the count hook reads it, a few hundred times in a
// millisecond of script: the coarse clock, a few nanoseconds a read, to a
// few milliseconds, which is plenty for a bound of half a second.
std::chrono::nanoseconds wallTime() { return readClock(CLOCK_MONOTONIC_COARSE); }

// The processor time this thread has used: a system call, so read at a
// call's start and then only once the cheap wall clock says the call may be
// over its time.
std::chrono::nanoseconds threadTime() { return readClock(CLOCK_THREAD_CPUTIME_ID); }

// What a call has worked when the game thread's processor clock reads `now`:
// the time since its start, and the game's waits done for it.
std::chrono::nanoseconds workedBy(const LuaStateContext* context, std::chrono::nanoseconds now) {
    return now - context->threadTimeAtStart + context->gameWorkWaited;
}

// The call's main thread, and the coroutine running in it, stop at their
// next instruction.
void stopAtNextInstruction(LuaStateContext* context) {
    lua_sethook(context->mainThread, &countInstructions, LUA_MASKCOUNT, 1);
    if (context->runningThread != nullptr) lua_sethook(context->runningThread, &countInstructions, LUA_MASKCOUNT, 1);
}

// ---- The watchdog ----------------------------------------------------------
//
// A thread that watches the call in progress from outside, since one slow
// instruction or library call may keep the count hook from running for a
// long time. It sleeps until the call could be past its time, then reads the
// game thread's processor time; once the call has worked its time it raises
// the call's timeUp and sets the count hook to run at the next instruction
// (lua_sethook may be called from another thread for this), again every few
// milliseconds until the call ends, in case the game thread's own hook set
// the count back meanwhile. The game thread arms and disarms it under its
// lock, so the watchdog never touches a state that is gone.

constexpr std::chrono::milliseconds refireInterval{20};
constexpr std::chrono::milliseconds minimumWatch{5};
// Between calls the watchdog looks every lookInterval (a call is never
// seen later than that, well before its time is up); after this many looks
// without a call it sleeps until one wakes it.
constexpr std::chrono::milliseconds lookInterval{100};
constexpr int looksBeforeSleeping = 20;

struct Watchdog {
    std::mutex lock;
    std::condition_variable wake;
    LuaStateContext* watched = nullptr;  // the call in progress, innermost
    unsigned long serial = 0;            // grows with every arm and disarm
    clockid_t gameThreadClock{};         // processor time of the thread that armed
    bool started = false;
    bool sleepingIdle = false;  // waiting for a call, to be woken
    std::chrono::nanoseconds limit{scriptTimeBudget};  // of the call last armed
};

// Never destroyed: its thread runs until the process ends.
Watchdog& watchdog() {
    static Watchdog* instance = new Watchdog;
    return *instance;
}

// What the watched call has worked: the thread's processor time since its
// start, and the game's waits done for it. Under the lock.
std::chrono::nanoseconds workedByCall(const Watchdog& w, const LuaStateContext* context) {
    return workedBy(context, readClock(w.gameThreadClock));
}

void watchCalls() {
    Watchdog& w = watchdog();
    std::unique_lock<std::mutex> held(w.lock);
    int quietLooks = 0;
    for (;;) {
        if (w.watched == nullptr) {
            if (quietLooks < looksBeforeSleeping) {
                // Calls come every frame while the game runs: look again
                // soon, rather than be woken (a system call) by each of them.
                const unsigned long seen = w.serial;
                const std::chrono::nanoseconds half = std::max<std::chrono::nanoseconds>(w.limit / 2, minimumWatch);
                w.wake.wait_for(held, std::min<std::chrono::nanoseconds>(lookInterval, half));
                quietLooks = w.serial == seen ? quietLooks + 1 : 0;
                continue;
            }
            w.sleepingIdle = true;
            w.wake.wait(held, [&] { return w.watched != nullptr; });
            w.sleepingIdle = false;
            quietLooks = 0;
        }
        LuaStateContext* context = w.watched;
        const unsigned long serial = w.serial;
        const std::chrono::nanoseconds left = context->timeLimit - workedByCall(w, context);
        if (left > std::chrono::nanoseconds(0)) {
            // A new call is seen when this wait ends; a call that waits
            // rather than works is looked at no more often than this.
            w.wake.wait_for(held, std::max<std::chrono::nanoseconds>(left, minimumWatch));
            if (w.serial != serial || w.watched != context) continue;
            if (workedByCall(w, context) < context->timeLimit) continue;
        }
        context->timeUp.store(true, std::memory_order_relaxed);
        stopAtNextInstruction(context);
        w.wake.wait_for(held, refireInterval, [&] { return w.serial != serial; });
    }
}

void armWatchdog(LuaStateContext* context) {
    Watchdog& w = watchdog();
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    std::lock_guard<std::mutex> held(w.lock);
    if (!w.started) {
        w.started = true;
        std::thread(&watchCalls).detach();
    }
    context->outerCall = w.watched != context ? w.watched : nullptr;
    w.watched = context;
    w.limit = context->timeLimit;
    w.gameThreadClock = clock;
    ++w.serial;
    if (w.sleepingIdle) w.wake.notify_one();
}

void disarmWatchdog(LuaStateContext* context) {
    Watchdog& w = watchdog();
    std::lock_guard<std::mutex> held(w.lock);
    if (w.watched != context) return;
    w.watched = context->outerCall;
    context->outerCall = nullptr;
    ++w.serial;
}

// Whether the running call is past its time; once it is, the budget is
// spent for the rest of the call.
bool runOutOfTime(LuaStateContext* context) {
    if (!context->timed || context->outOfTime) return context->outOfTime;
    if (!context->timeUp.load(std::memory_order_relaxed)) {
        const std::chrono::nanoseconds now = wallTime();
        if (now <= context->deadline) return false;
        // The thread may have waited for a processor: the call is over only
        // when it worked that long itself; else the wall clock gets what is
        // left.
        const std::chrono::nanoseconds worked = workedBy(context, threadTime());
        if (worked < context->timeLimit) {
            context->deadline = now + (context->timeLimit - worked);
            return false;
        }
    }
    context->outOfTime = true;
    context->budgetSpent = true;
    context->timeUp.store(true, std::memory_order_relaxed);
    return true;
}

// Lua's allocator with a ceiling: growth beyond the state's limit fails,
// which Lua turns into its memory error. Shrinking and freeing never fail.
// Growth is also where copies of large strings show: every so many bytes
// the clock is read, and a call past its time gets no more memory. Its main
// thread is then stopped at the next instruction (a coroutine that catches
// the memory error returns there soon: it can allocate nothing more), and so
// is the coroutine running.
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
            if (!context->outOfTime && runOutOfTime(context)) stopAtNextInstruction(context);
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

const char* budgetSpentMessage(bool outOfTime) {
    if (outOfTime) {
        std::snprintf(budgetMessage, sizeof budgetMessage, "script stopped: more than %.1f seconds in one call",
                      std::chrono::duration<double>(scriptTimeLimit).count());
    } else {
        std::snprintf(budgetMessage, sizeof budgetMessage, "script stopped: more than %ld instructions in one call",
                      scriptInstructionLimit);
    }
    return budgetMessage;
}

const char* budgetSpentMessage(const LuaStateContext* context) { return budgetSpentMessage(context->outOfTime); }

bool endsWith(const char* text, const char* end) {
    const size_t length = std::strlen(text);
    const size_t endLength = std::strlen(end);
    return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

// Whether a call's error is the budget's own, as raised where the script
// stood ('[string "Name.txt"]:12: script stopped: ...'), which says where
// it ran away.
bool isBudgetError(const char* message) {
    return endsWith(message, budgetSpentMessage(false)) || endsWith(message, budgetSpentMessage(true));
}

int hookInterval() {
    if (scriptInstructionLimit < 1) return 1;
    return scriptInstructionLimit < scriptHookInterval ? static_cast<int>(scriptInstructionLimit) : scriptHookInterval;
}

// Where the budget's error is raised from: the count hook, which runs inside
// the script's own function, or a library function the script called.
enum class RaisedFrom { countHook, libraryFunction };

// Once the budget is spent: raises an error on every instruction of every
// thread of the state until the host's call returns, so a pcall in the
// script cannot swallow it for long. The error names the script's line as
// a runtime error does: the line running, or the line of the library call.
[[noreturn]] void raiseBudgetSpent(lua_State* L, LuaStateContext* context, RaisedFrom from) {
    context->budgetSpent = true;
    if (lua_gethookcount(L) != 1) lua_sethook(L, &countInstructions, LUA_MASKCOUNT, 1);
    if (L != context->mainThread) lua_sethook(context->mainThread, &countInstructions, LUA_MASKCOUNT, 1);
    luaL_where(L, from == RaisedFrom::countHook ? 0 : 1);
    lua_pushstring(L, budgetSpentMessage(context));
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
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
    raiseBudgetSpent(L, context, RaisedFrom::countHook);
}

// A fresh budget, instructions and time, for a chunk run or a callback.
void startCallBudget(lua_State* L) {
    LuaStateContext* context = scriptContextOf(L);
    context->instructionsUsed = 0;
    context->budgetSpent = false;
    context->outOfTime = false;
    context->timeUp.store(false, std::memory_order_relaxed);
    context->bytesSinceTimeCheck = 0;
    context->gameWorkWaited = std::chrono::nanoseconds(0);
    context->gameWorkAllowanceGiven = false;
    context->timeLimit = scriptTimeLimit;
    context->deadline = wallTime() + scriptTimeLimit;
    context->threadTimeAtStart = threadTime();
    context->timed = true;
    lua_sethook(L, &countInstructions, LUA_MASKCOUNT, hookInterval());
    armWatchdog(context);
}

// The call's own work is over: what the host does next is not timed.
void endCallTime(lua_State* L) {
    LuaStateContext* context = scriptContextOf(L);
    disarmWatchdog(context);
    context->timed = false;
}

// A call at or past its time gets `allowance` more of it from now: its
// work so far counts as its bound less the allowance.
void grantTime(LuaStateContext* context, std::chrono::nanoseconds allowance) {
    const std::chrono::nanoseconds target = context->timeLimit - std::min(allowance, context->timeLimit);
    std::lock_guard<std::mutex> held(watchdog().lock);
    const std::chrono::nanoseconds worked = workedBy(context, threadTime());
    if (worked > target) context->gameWorkWaited -= worked - target;
    context->deadline = wallTime() + (context->timeLimit - std::min(worked, target));
    context->outOfTime = false;
    context->timeUp.store(false, std::memory_order_relaxed);
}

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

// A spent budget is the call's error, whatever the script made of it: one
// that caught the budget's error and returned or raised an error of its own,
// a call stopped for time in the memory error its allocator gave. The
// budget's own error, uncaught, keeps the place in the script it names.
void keepBudgetError(const LuaStateContext* context, int& status, char* message) {
    if (!context->budgetSpent || (status != 0 && isBudgetError(message))) return;
    status = LUA_ERRRUN;
    keepMessage(message, budgetSpentMessage(context));
}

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
    raiseBudgetSpent(L, context, RaisedFrom::libraryFunction);
}

void checkScriptTime(lua_State* L) {
    LuaStateContext* context = scriptContextOf(L);
    if (!context->budgetSpent && !runOutOfTime(context)) return;
    raiseBudgetSpent(L, context, RaisedFrom::libraryFunction);
}

void chargeScriptBytes(lua_State* L, size_t bytes) {
    chargeScriptInstructions(L, static_cast<long>(bytes / scriptBytesPerInstruction) + 1);
}

bool scriptCallOutOfTime(lua_State* L) { return runOutOfTime(scriptContextOf(L)); }

const std::atomic<bool>& scriptTimeUpFlag(lua_State* L) { return scriptContextOf(L)->timeUp; }

lua_State* enterScriptThread(lua_State* L, lua_State* co) {
    LuaStateContext* context = scriptContextOf(L);
    std::lock_guard<std::mutex> held(watchdog().lock);
    lua_State* previous = context->runningThread;
    context->runningThread = co;
    return previous;
}

void leaveScriptThread(lua_State* L, lua_State* previous) {
    LuaStateContext* context = scriptContextOf(L);
    std::lock_guard<std::mutex> held(watchdog().lock);
    context->runningThread = previous;
}

ScriptGameWork::ScriptGameWork(lua_State* L)
    : L_(L), start_(wallTime()), threadTimeAtStart_(threadTime()), overBefore_(false) {
    LuaStateContext* context = scriptContextOf(L);
    overBefore_ = context->budgetSpent || runOutOfTime(context);
}

ScriptGameWork::~ScriptGameWork() {
    LuaStateContext* context = scriptContextOf(L_);
    const std::chrono::nanoseconds waited = (wallTime() - start_) - (threadTime() - threadTimeAtStart_);
    if (waited > std::chrono::nanoseconds(0)) {
        std::lock_guard<std::mutex> held(watchdog().lock);
        context->gameWorkWaited += waited;
    }
    // The work is done and its result stands. A call that was within its
    // time when it asked goes on a little after it, once; one already past
    // its time (a loop of requests) ends at its next instruction.
    if (!context->timed) return;
    const bool over = context->budgetSpent || runOutOfTime(context);
    if (!over) return;
    if (!overBefore_ && context->outOfTime && !context->gameWorkAllowanceGiven &&
        context->instructionsUsed <= scriptInstructionLimit) {
        context->gameWorkAllowanceGiven = true;
        context->budgetSpent = false;
        grantTime(context, scriptGameWorkAllowance);
        return;
    }
    lua_sethook(L_, &countInstructions, LUA_MASKCOUNT, 1);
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
    keepBudgetError(context, status, message);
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
        const bool exchangeFailed = status != 0;
        if (exchangeFailed) {
            // The exchange itself failed (a metamethod on the globals): the
            // callback's error all the same.
            job.reached = true;
            job.callStatus = status;
            keepMessage(job.message, scriptErrorMessage(L, -1));
        }
        if (!job.reached) {
            endCallTime(L);
            lua_settop(L, 0);
            return false;
        }
        // The read-back runs none of the script's code, but converting
        // long strings takes time: while the call is within its time. A
        // callback that finished has a little time for it, even if it
        // finished at its bound.
        // The watchdog keeps watching, but the allocator no longer refuses
        // memory for time: the read-back can always find a global's name.
        if (job.callStatus == 0 && !context->budgetSpent) grantTime(context, scriptGameWorkAllowance);
        // Globals the exchange could not set are not read back.
        context->timed = false;
        status = exchangeFailed ? 0 : lua_cpcall(L, &readBack, nullptr);
        endCallTime(L);
        if (status != 0 && job.callStatus == 0) {
            job.callStatus = status;
            keepMessage(job.message, scriptErrorMessage(L, -1));
        }
        lua_settop(L, 0);
    }
    keepBudgetError(context, job.callStatus, job.message);
    if (job.callStatus != 0) {
        setConsoleError(console, job.callStatus, job.message);
    } else {
        console.errorCode = 0;
    }
    applyVariablesToChips();
    return true;
}
