#pragma once
// The model the BASIC tests, the fuzz target and the benchmark run their
// scripts on: a core with a hinged chip (its angle bound to SPEED), a chip
// on that, and a frame; the variables SPEED (-100 to 100) and V (0 to 10);
// a SCRIPT block that prints the core's speed.

inline const char* const basicTestModel = R"(
Val
{
  SPEED(default=0, min=-100, max=100, step=10)
  V(default=0, min=0, max=10)
}
Key
{
  0:SPEED(step=5)
}
Body {
  Core() {
    N:Chip(angle=SPEED) {
      N:Chip() {}
    }
    S:Frame() {}
  }
}
Script {
  // the speed of the core
  PRINT 0, "v=", _VEL(0)
}
MODELEND
)";

