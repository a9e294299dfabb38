/*
 * Reimplements Lua's string pattern matching (find, match, gmatch, gsub) along with rep, char and
 * format, so that their work is charged to the running script's budget or checked against its
 * clock. Each matching entry point fills a MatchState on its own stack and resets the capture
 * level for every start position it tries. It then calls doMatch, which walks the pattern and
 * recurses through the repetition and capture helpers, counting each step. chargeRest bills the
 * leftover steps once matching ends, and pushCaptures turns the recorded captures into Lua values.
 * openBoundedStringFunctions installs all of these over the entries of the existing string table.
 */
#include "script/lua_patterns.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "script/lua_host.h"
#include "script/lua_sandbox.h"

namespace {

constexpr char escape = '%';
// A find pattern containing none of these bytes is searched for as plain text instead of going
// through the matcher.
constexpr char specials[] = "^$*+?.([%-";
constexpr int maxCaptures = 32;
// Sentinel capture lengths: a capture opened by '(' whose ')' has not been reached yet.
constexpr ptrdiff_t captureUnfinished = -1;
// Sentinel for a "()" capture, which yields the 1-based position rather than text.
constexpr ptrdiff_t capturePosition = -2;
// Matcher steps gathered before they are charged to the budget.
constexpr long stepsPerCharge = 4096;

// One capture: init points into the source text, and length is either a byte count or one of the
// two sentinels.
struct Capture {
    const char* init;
    ptrdiff_t length;
};

// State shared by every matcher function during one call; only capture[0] to capture[level-1] hold
// meaningful data.
struct MatchState {
    const char* sourceStart;
    const char* sourceEnd;
    lua_State* L;
    int level;  // captures open or closed so far
    // Steps counted but not yet charged, always fewer than stepsPerCharge between calls of
    // countStep.
    long steps;
    Capture capture[maxCaptures];
};

unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

// Charges in batches: the 4096th step charges 4096 instructions at once and restarts the count at
// zero.
void countStep(MatchState* ms) {
    if (++ms->steps < stepsPerCharge) return;
    const long steps = ms->steps;
    ms->steps = 0;
    chargeScriptInstructions(ms->L, steps);
}

// Bills whatever countStep has not yet charged; without it up to 4095 steps per call would go
// unbilled, since the MatchState is discarded afterwards.
void chargeRest(MatchState* ms) {
    const long steps = ms->steps;
    ms->steps = 0;
    if (steps > 0) chargeScriptInstructions(ms->L, steps);
}

// Captures are left as they are; a level of zero marks them all unused.
void startMatchState(MatchState& ms, lua_State* L, const char* source, size_t length) {
    ms.sourceStart = source;
    ms.sourceEnd = source + length;
    ms.L = L;
    ms.level = 0;
    ms.steps = 0;
}

// The pattern argument, refused when too long for the matcher's recursion.
const char* checkPattern(lua_State* L, int arg) {
    size_t length = 0;
    const char* pattern = luaL_checklstring(L, arg, &length);
    if (length > maxScriptPatternLength) {
        luaL_error(L, "pattern too long (%d characters at most)", static_cast<int>(maxScriptPatternLength));
    }
    return pattern;
}

// Turns a negative position into one counted from the end: with length 5, -1 gives 5 and -10 gives
// -4, which is clamped to 0.
ptrdiff_t relativePosition(ptrdiff_t position, size_t length) {
    if (position < 0) position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

// l arrives as the digit character, so '1' becomes index 0; an index past the captures opened so
// far, or one still open (as in "(a%1)"), is an error.
int checkCaptureIndex(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].length == captureUnfinished) {
        return luaL_error(ms->L, "invalid capture index");
    }
    return l;
}

// Finds the innermost capture still open, searching back from the last one opened; in "(a(b)c)"
// the first ')' closes the inner capture.
int captureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].length == captureUnfinished) return level;
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just past one class: two bytes for "%a", past the ']' for a set, otherwise
// one byte. The do-while consumes the first byte after '[' or "[^" before testing for ']', so
// "[]]" is a set containing ']'.
const char* classEnd(MatchState* ms, const char* p) {
    switch (*p++) {
    case escape:
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        do {  // look for the closing ']'
            if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == escape && *p != '\0') p++;  // skip escapes such as "%]"
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// The lowercased letter picks the test, and an uppercase letter inverts it, so %D matches
// non-digits. Any other byte after '%' matches only itself, which is how "%." matches a literal
// dot; that case returns before the inversion.
bool matchClass(int c, int classLetter) {
    bool result;
    switch (std::tolower(classLetter)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = (c == 0); break;
    default: return classLetter == c;
    }
    return std::isupper(classLetter) ? !result : result;
}

// p points at the '[', classEndAt at its ']'.
bool matchBracketClass(int c, const char* p, const char* classEndAt) {
    // A leading '^' flips every answer, so a byte matched by a listed item yields false.
    bool inside = true;
    if (*(p + 1) == '^') {
        inside = false;
        p++;
    }
    while (++p < classEndAt) {
        if (*p == escape) {
            p++;
            if (matchClass(c, byteOf(*p))) return inside;
        } else if (*(p + 1) == '-' && p + 2 < classEndAt) {
            p += 2;
            if (byteOf(*(p - 2)) <= c && c <= byteOf(*p)) return inside;
        } else if (byteOf(*p) == c) {
            return inside;
        }
    }
    // Nothing in the set matched: false for a plain set, true for a "[^...]" set.
    return !inside;
}

// ep comes from classEnd, so for a set ep - 1 is its closing ']'.
bool singleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
    case '.': return true;
    case escape: return matchClass(c, byteOf(*(p + 1)));
    case '[': return matchBracketClass(c, p, ep - 1);
    default: return byteOf(*p) == c;
    }
}

const char* doMatch(MatchState* ms, const char* s, const char* p);

// Implements %bxy with p at x: it returns the position after the y that brings the depth back to
// zero, so "%b()" on "(a(b))c" ends before 'c'. Because close is tested first, equal delimiters
// end at the next occurrence.
const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->sourceEnd || *s != *p) return nullptr;
    const char open = *p;
    const char close = *(p + 1);
    int depth = 1;
    while (++s < ms->sourceEnd) {
        countStep(ms);
        if (*s == close) {
            if (--depth == 0) return s + 1;
        } else if (*s == open) {
            depth++;
        }
    }
    return nullptr;
}

// Greedy repetition: it counts the longest run of matching bytes, charging each one, then tries
// the rest of the pattern after each shorter run down to zero.
const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (s + i < ms->sourceEnd && singleMatch(byteOf(*(s + i)), p, ep)) {
        countStep(ms);
        i++;
    }
    // Tries the longest repetition first, then shorter ones.
    while (i >= 0) {
        if (const char* result = doMatch(ms, s + i, ep + 1)) return result;
        i--;
    }
    return nullptr;
}

// Lazy repetition: it tries the rest of the pattern first and consumes one more matching byte only
// when that fails; the steps are charged inside doMatch.
const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* result = doMatch(ms, s, ep + 1)) return result;
        if (s < ms->sourceEnd && singleMatch(byteOf(*s), p, ep)) {
            s++;
        } else {
            return nullptr;
        }
    }
}

// The capture is recorded before the rest is matched so that later items can refer back to it; on
// failure the level is restored, so other backtracking paths see the earlier state.
const char* startCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= maxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].length = what;
    ms->level = level + 1;
    const char* result = doMatch(ms, s, p);
    if (result == nullptr) ms->level--;  // undo the capture
    return result;
}

// The length is fixed before the rest is matched; on failure the capture is reopened so that
// backtracking can close it at another point.
const char* endCapture(MatchState* ms, const char* s, const char* p) {
    const int l = captureToClose(ms);
    ms->capture[l].length = s - ms->capture[l].init;
    const char* result = doMatch(ms, s, p);
    if (result == nullptr) ms->capture[l].length = captureUnfinished;
    return result;
}

// Back-reference: it compares the captured bytes with the text at s. A position capture's length
// of -2, cast to size_t, exceeds any remaining length, so it never matches.
const char* matchCapture(MatchState* ms, const char* s, int l) {
    l = checkCaptureIndex(ms, l);
    const size_t length = static_cast<size_t>(ms->capture[l].length);
    if (static_cast<size_t>(ms->sourceEnd - s) >= length && std::memcmp(ms->capture[l].init, s, length) == 0) {
        return s + length;
    }
    return nullptr;
}

// Where the pattern p (up to its NUL) matches at s: the end of the match,
// or null.
const char* doMatch(MatchState* ms, const char* s, const char* p) {
    // Single items advance s and p in this loop rather than recursing; only captures, '?',
    // repetitions and back-tracking recurse, which keeps the recursion depth tied to the pattern
    // length that checkPattern bounds.
    for (;;) {
        countStep(ms);
        switch (*p) {
        case '(':
            // "()" records a position and consumes nothing.
            if (*(p + 1) == ')') return startCapture(ms, s, p + 2, capturePosition);
            return startCapture(ms, s, p + 1, captureUnfinished);
        case ')':
            return endCapture(ms, s, p + 1);
        case '\0':
            return s;
        case '$':
            // '$' anchors only as the last pattern byte; anywhere else it falls through and is
            // matched as a literal byte.
            if (*(p + 1) == '\0') return s == ms->sourceEnd ? s : nullptr;
            break;
        case escape:
            if (*(p + 1) == 'b') {
                s = matchBalance(ms, s, p + 2);
                if (s == nullptr) return nullptr;
                // Skips "%b" and its two delimiter bytes.
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f') {
                p += 2;
                if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                // Frontier %f[set]: it matches where the previous byte is outside the set and the
                // current byte is inside, consuming nothing, and the source edges count as '\0'.
                // Example: "%f[%w]" on "a b" matches just before 'b'.
                const int previous = s == ms->sourceStart ? 0 : byteOf(*(s - 1));
                const int current = s < ms->sourceEnd ? byteOf(*s) : 0;
                if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(current, p, ep - 1)) return nullptr;
                p = ep;
                continue;
            }
            // %1 to %9 are back-references; %0 also passes here, and checkCaptureIndex rejects it
            // as index -1.
            if (std::isdigit(byteOf(*(p + 1)))) {
                s = matchCapture(ms, s, byteOf(*(p + 1)));
                if (s == nullptr) return nullptr;
                p += 2;
                continue;
            }
            // Any other escape, such as %a or %%, is an ordinary single class.
            break;
        default:
            break;
        }
        // A single character class, maybe repeated.
        const char* ep = classEnd(ms, p);
        // At the end of the source nothing matches, although '*', '-' and '?' may still succeed
        // with zero repetitions.
        const bool matched = s < ms->sourceEnd && singleMatch(byteOf(*s), p, ep);
        switch (*ep) {
        // Tries the rest of the pattern with the byte consumed, then without it.
        case '?':
            if (matched) {
                if (const char* result = doMatch(ms, s + 1, ep + 1)) return result;
            }
            p = ep + 1;
            continue;
        case '*':
            return maxExpand(ms, s, p, ep);
        case '+':
            // '+' needs one match, then continues greedily from the next byte.
            return matched ? maxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return minExpand(ms, s, p, ep);
        default:
            // With no repetition suffix the byte must match, and the loop moves on without
            // recursing.
            if (!matched) return nullptr;
            s++;
            p = ep;
            continue;
        }
    }
}

// An index past the captures is allowed only as 0 when there are none, and then yields the whole
// match from s to e. Position captures are pushed as 1-based integers.
void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i != 0) luaL_error(ms->L, "invalid capture index");
        lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));  // the whole match
        return;
    }
    const ptrdiff_t length = ms->capture[i].length;
    if (length == captureUnfinished) luaL_error(ms->L, "unfinished capture");
    if (length == capturePosition) {
        lua_pushinteger(ms->L, ms->capture[i].init - ms->sourceStart + 1);
    } else {
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(length));
    }
}

// With no captures and a match given, the whole match is one value; find passes null, so it pushes
// only explicit captures, which may be none.
int pushCaptures(MatchState* ms, const char* s, const char* e) {
    const int count = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
    luaL_checkstack(ms->L, count, "too many captures");
    for (int i = 0; i < count; i++) pushOneCapture(ms, i, s, e);
    return count;
}

// Shared body of find and match. The start is clamped to [0, length]: init -3 on "hello" gives
// relative position 3, which is offset 2.
int findOrMatch(lua_State* L, bool find) {
    size_t sourceLength = 0;
    const char* source = luaL_checklstring(L, 1, &sourceLength);
    size_t patternLength = 0;
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    ptrdiff_t init = relativePosition(luaL_optinteger(L, 3, 1), sourceLength) - 1;
    if (init < 0) {
        init = 0;
    } else if (static_cast<size_t>(init) > sourceLength) {
        init = static_cast<ptrdiff_t>(sourceLength);
    }
    // A plain search happens when the fourth argument is true or the pattern has no special bytes.
    // An empty pattern is found at init, so find("abc", "", 2) returns 2 and 1.
    if (find && (lua_toboolean(L, 4) || std::strpbrk(pattern, specials) == nullptr)) {
        // A plain search: memmem is linear, so it needs no instructions
        // charged, only the clock read over a long text.
        const void* hit = patternLength == 0 ? source + init
                                             : memmem(source + init, sourceLength - static_cast<size_t>(init),
                                                      pattern, patternLength);
        checkScriptTime(L);
        if (hit != nullptr) {
            const ptrdiff_t at = static_cast<const char*>(hit) - source;
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, at + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
    } else {
        // Only the matcher needs the bound: it recurses once per item.
        checkPattern(L, 2);
        MatchState ms;
        startMatchState(ms, L, source, sourceLength);
        // With '^' only the first start position is tried, as the loop condition shows.
        const bool anchor = *pattern == '^';
        if (anchor) pattern++;
        const char* s1 = source + init;
        do {
            // Captures from a failed attempt at the previous start must not leak into this one.
            ms.level = 0;
            if (const char* end = doMatch(&ms, s1, pattern)) {
                chargeRest(&ms);
                if (find) {
                    lua_pushinteger(L, s1 - source + 1);
                    lua_pushinteger(L, end - source);
                    // find returns the 1-based start, the inclusive end, then any captures.
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, end);
            }
        } while (s1++ < ms.sourceEnd && !anchor);
        chargeRest(&ms);
    }
    lua_pushnil(L);
    return 1;
}

// find and match differ only in what they return on success.
int boundedFind(lua_State* L) { return findOrMatch(L, true); }
int boundedMatch(lua_State* L) { return findOrMatch(L, false); }

// The iterator gmatch returns: upvalues source, pattern, next position.
int gmatchStep(lua_State* L) {
    size_t sourceLength = 0;
    const char* source = lua_tolstring(L, lua_upvalueindex(1), &sourceLength);
    const char* pattern = lua_tostring(L, lua_upvalueindex(2));
    MatchState ms;
    startMatchState(ms, L, source, sourceLength);
    // Upvalue 3 is a 0-based offset, and s may equal sourceEnd so that an empty match at the end
    // is found once.
    for (const char* s = source + lua_tointeger(L, lua_upvalueindex(3)); s <= ms.sourceEnd; s++) {
        ms.level = 0;
        if (const char* end = doMatch(&ms, s, pattern)) {
            chargeRest(&ms);
            // The next search starts where this match ended.
            lua_Integer next = end - source;
            if (end == s) next++;  // an empty match: step past it
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return pushCaptures(&ms, s, end);
        }
    }
    chargeRest(&ms);
    return 0;
}

// The pattern is checked once here, not on every step. lua_settop drops any extra arguments so
// that the closure's three upvalues are exactly the source, the pattern and a starting offset of
// 0.
int boundedGmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    checkPattern(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &gmatchStep, 3);
    return 1;
}

// Copies the replacement text with '%' escapes: %0 inserts the whole match, %1 to %9 insert a
// capture (with no captures, %1 is the whole match), and '%' before anything else inserts that
// byte, so "%%" becomes "%".
void addReplacementString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t length = 0;
    const char* replacement = lua_tolstring(ms->L, 3, &length);
    for (size_t i = 0; i < length; i++) {
        if (replacement[i] != escape) {
            luaL_addchar(b, replacement[i]);
            continue;
        }
        i++;  // the byte after '%' (the string's own NUL at the very end)
        if (!std::isdigit(byteOf(replacement[i]))) {
            luaL_addchar(b, replacement[i]);
        } else if (replacement[i] == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            pushOneCapture(ms, replacement[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

// A function is called with the captures as arguments, and a table is indexed with the first
// capture or the whole match. The value returned must be a string or a number, which lua_isstring
// accepts.
void addReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        addReplacementString(ms, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int count = pushCaptures(ms, s, e);
        lua_call(L, count, 1);
        break;
    }
    default:  // a table
        pushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (!lua_toboolean(L, -1)) {  // nil or false: keep the original text
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

// The default limit of length + 1 allows a match at every position, including the end, so by
// default every match is replaced.
int boundedGsub(lua_State* L) {
    size_t sourceLength = 0;
    const char* source = luaL_checklstring(L, 1, &sourceLength);
    // The length bound is checked on the full pattern, before the '^' anchor is stripped.
    const char* pattern = checkPattern(L, 2);
    const int replacementType = lua_type(L, 3);
    const lua_Integer maxReplacements =
        luaL_optinteger(L, 4, static_cast<lua_Integer>(sourceLength) + 1);
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchor = *pattern == '^';
    if (anchor) pattern++;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MatchState ms;
    startMatchState(ms, L, source, sourceLength);
    const char* s = source;
    lua_Integer count = 0;
    while (count < maxReplacements) {
        ms.level = 0;
        const char* end = doMatch(&ms, s, pattern);
        if (end != nullptr) {
            count++;
            addReplacement(&ms, &b, s, end);
        }
        // A non-empty match jumps past itself; otherwise one source byte is copied, so empty
        // matches cannot loop. Example: gsub("ab", "x*", "-") gives "-a-b-" with a count of 3.
        if (end != nullptr && end > s) {
            s = end;
        } else if (s < ms.sourceEnd) {
            luaL_addchar(&b, *s++);
        } else {
            break;
        }
        // An anchored pattern gets a single attempt, at the start of the source.
        if (anchor) break;
    }
    chargeRest(&ms);
    // Whatever follows the last attempt is copied unchanged.
    luaL_addlstring(&b, s, static_cast<size_t>(ms.sourceEnd - s));
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}

// rep's bytes count as work, and a result larger than a state may hold is
// refused before any is made.
int boundedRep(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Integer count = luaL_checkinteger(L, 2);
    // A non-positive count or an empty text gives "" without charging anything.
    if (count <= 0 || length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // The product is compared in double so that a huge count cannot wrap the size_t multiplication
    // before the check.
    if (static_cast<double>(length) * static_cast<double>(count) > static_cast<double>(scriptMemoryLimit)) {
        return luaL_error(L, "resulting string too large");
    }
    const size_t total = length * static_cast<size_t>(count);
    // The whole result is charged before any byte is written.
    chargeScriptBytes(L, total);
    // Made in one block of the state's memory (freed by the collector, also
    // after an error): one copy of the text, then the block doubled onto
    // itself, with the clock read after each doubling.
    char* made = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(made, text, length);
    size_t filled = length;
    // Each pass copies min(filled, remaining): with 3 bytes and a count of 5 (15 in total), filled
    // grows 3, 6, 12, 15.
    while (filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(made + filled, made, n);
        filled += n;
        checkScriptTime(L);
    }
    // The Lua string is a copy; the userdata block stays with the collector.
    lua_pushlstring(L, made, total);
    return 1;
}

// string.char as Lua's, with the clock read before each string argument
// (its conversion to a number walks the whole string).
int timedChar(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= count; i++) {
        if (lua_type(L, i) == LUA_TSTRING) checkScriptTime(L);
        const int c = luaL_checkint(L, i);
        // Only values that survive a round trip through unsigned char, 0 to 255, are accepted: 256
        // or -1 are errors.
        luaL_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        luaL_addchar(&b, static_cast<unsigned char>(c));
    }
    luaL_pushresult(&b);
    return 1;
}

// string.format, Lua 5.1's item for item, with the clock read before each
// string argument: a numeric item converts it (walking the whole string), a
// %q walks it, a %s copies it.

constexpr const char* formatFlags = "-+ #0";
// snprintf never writes past this buffer, so an over-long formatted item is cut off rather than
// overflowing.
constexpr size_t formatItemCapacity = 512;
// Holds '%', up to five flags, two width digits, '.', two precision digits, the letter and the 'l'
// that addLongModifier inserts, plus the terminating NUL.
constexpr size_t formatSpecCapacity = 32;

// Writes the string as a quoted literal: quote, backslash and newline get a backslash before them
// (the newline itself stays), a carriage return becomes \r and NUL becomes \000.
void addQuoted(luaL_Buffer* b, const char* s, size_t length) {
    luaL_addchar(b, '"');
    for (; length > 0; --length, ++s) {
        switch (*s) {
        case '"':
        case '\\':
        case '\n':
            luaL_addchar(b, '\\');
            luaL_addchar(b, *s);
            break;
        case '\r':
            luaL_addlstring(b, "\\r", 2);
            break;
        case '\0':
            luaL_addlstring(b, "\\000", 4);
            break;
        default:
            luaL_addchar(b, *s);
            break;
        }
    }
    luaL_addchar(b, '"');
}

// The item's flags, width and precision into spec ("%" and all up to and
// including the conversion letter); returns where the letter stands.
const char* scanFormatItem(lua_State* L, const char* item, char* spec) {
    const char* p = item;
    while (*p != '\0' && std::strchr(formatFlags, *p) != nullptr) p++;
    if (static_cast<size_t>(p - item) >= std::strlen(formatFlags) + 1) luaL_error(L, "invalid format (repeated flags)");
    if (std::isdigit(byteOf(*p))) p++;  // width, two digits at most
    if (std::isdigit(byteOf(*p))) p++;
    if (*p == '.') {
        p++;
        if (std::isdigit(byteOf(*p))) p++;  // precision, two digits at most
        if (std::isdigit(byteOf(*p))) p++;
    }
    // A third digit is refused, so "%123d" is an error.
    if (std::isdigit(byteOf(*p))) luaL_error(L, "invalid format (width or precision too long)");
    *spec++ = '%';
    std::memcpy(spec, item, static_cast<size_t>(p - item) + 1);
    spec[p - item + 1] = '\0';
    return p;
}

// The spec with the length modifier of a long before its letter.
void addLongModifier(char* spec) {
    const size_t length = std::strlen(spec);
    const char letter = spec[length - 1];
    spec[length - 1] = 'l';
    spec[length] = letter;
    spec[length + 1] = '\0';
}

int timedFormat(lua_State* L) {
    const int top = lua_gettop(L);
    int arg = 1;
    size_t formatLength = 0;
    const char* format = luaL_checklstring(L, arg, &formatLength);
    const char* formatEnd = format + formatLength;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (format < formatEnd) {
        if (*format != escape) {
            luaL_addchar(&b, *format++);
            continue;
        }
        // "%%" yields one '%' and consumes no argument.
        if (*++format == escape) {
            luaL_addchar(&b, *format++);  // %%
            continue;
        }
        char spec[formatSpecCapacity];
        char item[formatItemCapacity];
        // Each item consumes the next argument, and a missing one is an error before the item is
        // parsed.
        if (++arg > top) luaL_argerror(L, arg, "no value");
        format = scanFormatItem(L, format, spec);
        // Read before the conversion, which walks the whole string.
        if (lua_type(L, arg) == LUA_TSTRING) checkScriptTime(L);
        switch (*format++) {
        case 'c':
            std::snprintf(item, sizeof item, spec, static_cast<int>(luaL_checknumber(L, arg)));
            break;
        case 'd':
        case 'i':
            // The spec gets the 'l' modifier so that snprintf reads the long that is passed.
            addLongModifier(spec);
            std::snprintf(item, sizeof item, spec, static_cast<long>(luaL_checknumber(L, arg)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            addLongModifier(spec);
            std::snprintf(item, sizeof item, spec, static_cast<unsigned long>(luaL_checknumber(L, arg)));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            std::snprintf(item, sizeof item, spec, static_cast<double>(luaL_checknumber(L, arg)));
            break;
        case 'q': {
            size_t length = 0;
            const char* s = luaL_checklstring(L, arg, &length);
            addQuoted(&b, s, length);
            continue;
        }
        case 's': {
            size_t length = 0;
            const char* s = luaL_checklstring(L, arg, &length);
            // Long strings without a precision skip snprintf, so the item buffer never truncates
            // them.
            if (std::strchr(spec, '.') == nullptr && length >= 100) {
                // No precision and too long to format: the string as it is.
                lua_pushvalue(L, arg);
                luaL_addvalue(&b);
                continue;
            }
            std::snprintf(item, sizeof item, spec, s);
            break;
        }
        default:
            // Any other conversion letter is an error naming that letter.
            return luaL_error(L, "invalid option " LUA_QL("%%%c") " to " LUA_QL("format"), *(format - 1));
        }
        luaL_addlstring(&b, item, std::strlen(item));
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

// Overwrites the fields in the global string table, which must already exist, with the bounded
// functions.
void openBoundedStringFunctions(lua_State* L) {
    const luaL_Reg functions[] = {
        {"find", &boundedFind}, {"match", &boundedMatch}, {"gmatch", &boundedGmatch},
        {"gsub", &boundedGsub}, {"rep", &boundedRep},   {"char", &timedChar}, {"format", &timedFormat},
    };
    lua_getglobal(L, LUA_STRLIBNAME);
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
    // gfind is gmatch's old name, where the library still has it.
    lua_getfield(L, -1, "gfind");
    const bool hasOldName = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (hasOldName) {
        lua_pushcfunction(L, &boundedGmatch);
        lua_setfield(L, -2, "gfind");
    }
    // Pops the string table, leaving the stack as it was found.
    lua_pop(L, 1);
}
