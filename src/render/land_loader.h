#pragma once
// Loading a land: the visible mesh (landDisplayMesh, drawn half transparent)
// and the world's collision mesh built from the same file, with each face's
// surface taken from its material's emissive colour (red: wheel drag, green:
// grip - 1, blue: friction - 1). The emissive colours are then zeroed on the
// display copy, so the coding is never drawn.
//
// The new land is built aside and swapped in only when all of it loaded: a
// land that fails keeps the old one, display and collision alike.

#include <cstdint>

#include "platform/graphics/render_device.h"

struct PhysicsWorld;

// Faces of the loaded land (the scripts' _FACE).
extern int landFaceCount;
// A 64-bit digest of the loaded land's vertices, faces and surfaces, made
// anew by every load; the course's goal code is tied to it.
extern uint64_t landChecksum;

// Enters the file's folder (E_FAIL when it has one that cannot be entered),
// loads the mesh on the device (null: no device copy, textures none), builds
// the collision mesh into the world and swaps both in; then, loaded or not,
// enters folderAfter when given (E_FAIL when that fails, with the land
// loaded). 0 on success. The world's landCheckFrame goes to -1 so the next
// step rebuilds its candidate lists.
HRESULT loadLand(RenderDevice* device, const char* path, PhysicsWorld* world, const char* folderAfter);
// The game's land: loadLand on the frame's device and the game's world.
HRESULT loadGameLand(const char* path, const char* folderAfter);
