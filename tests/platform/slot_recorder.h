#pragma once
// A framework application that records what the framework does to it: the
// lifecycle slots in order, the start time of every frame, the commands and
// key messages its window procedure receives. One slot can be told to fail;
// after `framesBeforeQuit` frames it asks for the window to close the way
// the player does, and each frame can be made to cost time on the fake
// clock.

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/shell/app_shell.h"

class SlotRecorder : public AppShell {
public:
    SlotRecorder(ErrorBox& box, FakeClock& clock) : AppShell(box, clock), fakeClock(clock) {
        creationWidth = 640;
        creationHeight = 480;
    }

    HRESULT applyWindowStyle() override { return record(0, AppShell::applyWindowStyle()); }
    HRESULT initializeGame() override { return record(2, S_OK); }
    HRESULT createSceneAssets() override { return record(3, S_OK); }
    HRESULT acquireRenderResources() override { return record(4, S_OK); }
    HRESULT advanceFrame() override {
        frameTimes.push_back(fakeClock.now);
        fakeClock.now += frameCostMs;
        if (++frames == framesBeforeQuit) pushQuit();
        return record(5, S_OK);
    }
    HRESULT drawFrame() override {
        HRESULT result = record(6, S_OK);
        if (!ready) ++stillFrames;
        if (onDraw) onDraw(*this);
        return result;
    }
    HRESULT releaseRenderResources() override { return record(7, S_OK); }
    HRESULT destroySceneAssets() override { return record(8, S_OK); }
    HRESULT shutDownGame() override { return record(9, S_OK); }

    void takeBackgroundEvents() override {
        if (onLoopPass) onLoopPass(*this);
    }

    int64_t handleMessage(const WindowMessage& message) override {
        if (message.kind == WindowMessageKind::command) commands.push_back(static_cast<int>(message.wParam));
        if (message.kind == WindowMessageKind::sdlEvent && message.event) {
            const SDL_Event& event = *message.event;
            if (event.type == SDL_KEYDOWN) keysDispatched.push_back(event.key.keysym.scancode);
            if (event.type == SDL_USEREVENT && onUserEvent) onUserEvent(*this, event);
        }
        return AppShell::handleMessage(message);
    }

    static void pushQuit() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    std::vector<int> slots;
    std::vector<uint32_t> frameTimes;
    std::vector<int> commands;
    std::vector<int> keysDispatched;
    int failingSlot = -1;
    int framesBeforeQuit = 2;
    int frames = 0;
    int stillFrames = 0;  // frames drawn while not ready
    uint32_t frameCostMs = 0;
    std::function<void(SlotRecorder&)> onDraw;
    std::function<void(SlotRecorder&)> onLoopPass;
    std::function<void(SlotRecorder&, const SDL_Event&)> onUserEvent;
    FakeClock& fakeClock;

private:
    HRESULT record(int slot, HRESULT result) {
        slots.push_back(slot);
        return slot == failingSlot ? E_FAIL : result;
    }
};
