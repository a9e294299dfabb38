#pragma once
// Include in exactly one source file of a test program that opens a window
// with an OpenGL context.
//
// Mesa's EGL and GL dispatch libraries keep allocations that they never free
// (and are unloaded before the leak check runs, so their frames show no
// module). The leak checker is told to unwind those stacks fully, to find
// the SDL or GL-dispatch frames beneath, and to leave leaks through those two
// libraries alone: they are not the program's to free. Without a sanitizer
// the two functions are never called.

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLdispatch.so\n"
           "leak:libSDL2-2.0.so\n";
}
