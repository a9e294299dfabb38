// The copy of the game view kept for still paints, once per rendered frame,
// at the game's default view size on a real OpenGL context (SDL's offscreen
// driver unless the caller chose another). The aim is at most 0.5 ms.

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/shell/kept_picture.h"

namespace {

void BM_KeepPicture640x480(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no OpenGL context");
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return;
    }
    glViewport(0, 0, 640, 480);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    KeptPicture picture;
    keepPicture(picture, 640, 480);  // the storage, made once
    glFinish();
    for (auto _ : state) {
        keepPicture(picture, 640, 480);
        glFinish();  // the copy's whole cost, not only its queuing
    }
    releaseKeptPicture(picture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_KeepPicture640x480)->Unit(benchmark::kMicrosecond);

}  // namespace
