#pragma once
// The three steps of the frame drawing that make the heads-up display, as
// the frame calls them: each gathers the display's record from the game
// (gatherHudFrame) and draws with the scene's objects and the display's
// kept state, hudMemory.
//
//   drawCompass(device)  inside the small views, while the meters show and
//                        the back buffer is wider than 489 pixels; the
//                        frame then turns depth testing back on and resets
//                        the world transform;
//   drawHudImages()      after the scene (also after a failed BeginScene);
//   drawHudText()        last, before EndScene.

#include "platform/graphics/render_device.h"

void drawCompass(RenderDevice* device);
void drawHudImages();
void drawHudText();
