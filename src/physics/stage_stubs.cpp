// Empty stand-ins for the chip operations whose real bodies belong to the
// step's other stages, so that the library links while those stages are
// written. Each owner deletes its line here when it adds the real one.

#include "physics/chip.h"
