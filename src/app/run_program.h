#pragma once
// The program's entry: builds the one GameApp, starts it and runs it.
// Started with any argument, the program ends at once with exit code -1
// (255 as a process status), before any window exists.

// argumentCount and arguments as main receives them. Returns the exit code:
// 0 when the program could not start (the error box has told why), else the
// message loop's.
int runProgram(int argumentCount, char** arguments);

// A reader that goes away (standard output or error piped into a program
// that ended) makes writes fail with an error instead of ending the game:
// the first thing runProgram does.
void ignoreBrokenPipes();
