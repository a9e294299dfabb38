// Quorvellans: a physics sandbox of chip-built vehicles on a land of
// triangles. Everything starts in runProgram.

#include "app/run_program.h"

int main(int argc, char** argv) { return runProgram(argc, argv); }
