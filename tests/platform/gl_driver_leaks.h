#pragma once
// Include in exactly one source file of a test program that opens a window
// with an OpenGL context.
//
// Mesa's EGL, GLX and driver libraries and GL dispatch keep allocations that
// they never free. Left alone they are unloaded before the leak check runs,
// and their frames then show no module to tell them by; so this program
// loads them once more, for good, before any window exists, and the leak
// checker leaves leaks through them (and through SDL's video layer) alone:
// they are not the program's to free.
//
// The checker unwinds stacks the fast way (by frame pointers). The full way
// deadlocks on the first drawing: the software rasterizer's compiler
// registers its unwind tables while it holds the unwinder's lock and then
// allocates, and a full unwind of that allocation waits for the same lock.
//
// The checker also keeps its own record of each library's thread-local block,
// which it takes on trust from a header glibc no longer writes: when a block
// happens to start 16 bytes into a page (the driver's compiler has many), the
// record is garbage and the exit-time check crashes after every test passed.
// Without that record the blocks are still found through glibc's own tables.
//
// Without a sanitizer the suppressions are never read, and keeping the
// libraries loaded changes nothing.

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLdispatch.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libEGL.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libgbm.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace gl_driver_leaks {

inline const bool librariesKept = [] {
    const char* libraries[] = {
        "libGLdispatch.so.0", "libEGL.so.1",   "libEGL_mesa.so.0", "libGLX_mesa.so.0",
        "libglapi.so.0",      "libgbm.so.1",   "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
    };
    for (const char* library : libraries) dlopen(library, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

}  // namespace gl_driver_leaks
