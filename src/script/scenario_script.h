#pragma once
// The scenario's Lua state: the ".qvs" file that directs the game (rules,
// views, objects, rings), "System.qvs" unless the player opened another.
// Its text stays in scenarioScriptText so that a restart can build the state
// again; errors and output go to scenarioConsole.

struct lua_State;

// Room for the text and its NUL.
inline constexpr int scenarioScriptCapacity = 65535;

extern lua_State* scenarioScriptState;
extern char scenarioScriptText[scenarioScriptCapacity];

// Reads a scenario file into scenarioScriptText ("\r\n" read as "\n"). 0 when
// read; 1 when it cannot be opened or does not fit (65,534 characters at
// most), and then the old text stays.
int readScenarioFile(const char* path);

// Closes the old state and builds a new one from scenarioScriptText, its
// chunk always named "System.qvs". 0 on success; 1 on failure, with the state
// null and the error in scenarioConsole.
int createScenarioScript();

// Closes the state, if any, and forgets it.
void closeScenarioScript();

// Raises the named callback ("OnInit", "OnReset", "OnFrame", "OnMode") with
// the variable exchange, after emptying the console's lines; "OnInit" also
// resumes the world, restarts the land check and unlocks every model key,
// whether or not the script has one. 1 without a state, else 0.
int runScenarioCallback(const char* name);
