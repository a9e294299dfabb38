#pragma once
// The player's locale for scripts. Number formatting and parsing inside the
// Lua states follow the player's locale (a comma locale prints 1.5 as 1,50),
// but only while script code runs: the locale is switched for this thread
// around each Lua call and back afterwards, so files, which the rest of the
// program reads and writes in the C locale, never see it. A process-wide
// setlocale would leak into every file written afterwards.

#include <locale.h>

// Reads the player's locale from the environment (LC_ALL, LC_NUMERIC, LANG),
// as creating a Lua state does; a locale the system lacks reads as "C".
void refreshScriptLocale();

// The locale refreshScriptLocale last read (the C locale before the first).
locale_t scriptLocale();

// Switches this thread to the script locale for the life of the scope.
class ScriptLocaleScope {
public:
    ScriptLocaleScope();
    ~ScriptLocaleScope();
    ScriptLocaleScope(const ScriptLocaleScope&) = delete;
    ScriptLocaleScope& operator=(const ScriptLocaleScope&) = delete;

private:
    locale_t previous;
};

// Switches this thread to the C locale for the life of the scope: what the
// registered functions run under.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};
