// The leak checker's view of the OpenGL driver, for this test program.
#include "platform/gl_driver_leaks.h"
