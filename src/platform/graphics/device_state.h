#pragma once
// DeviceState is everything a rendering device draws with: render and
// texture-stage states, textures, transforms, material, light, viewport and
// the bound stream, format and indices. Both devices keep one; a state block
// is a DeviceState plus a mask of which of its parts the block holds.
//
// The checks of what the devices accept live here too, so the OpenGL device
// and the recording device reject exactly the same calls.

#include <cstdint>

#include "platform/graphics/render_types.h"

struct DeviceState {
    uint32_t renderStates[renderStateCount];
    uint32_t stageStates[textureStageCount][textureStageStateCount];
    TextureHandle textures[textureStageCount];
    float transforms[transformStateCount][16];
    D3DMATERIAL8 material;
    D3DLIGHT8 light;
    bool lightEnabled = false;
    D3DVIEWPORT8 viewport;
    VertexBufferHandle streamSource;
    uint32_t streamStride = 0;
    uint32_t vertexShader = 0;  // the FVF of the next draws; 0 until set
    IndexBufferHandle indices;
    uint32_t baseVertexIndex = 0;

    friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

// Which parts of a DeviceState a state block holds.
struct DeviceStateMask {
    bool renderStates[renderStateCount] = {};
    bool stageStates[textureStageCount][textureStageStateCount] = {};
    bool textures[textureStageCount] = {};
    bool transforms[transformStateCount] = {};
    bool material = false;
    bool light = false;
    bool lightEnabled = false;
    bool viewport = false;
    bool streamSource = false;
    bool vertexShader = false;
    bool indices = false;
};

// The state of a freshly created or reset device with a back buffer of the
// given size (the viewport covers it).
DeviceState startingDeviceState(uint32_t width, uint32_t height);

// Whether the device accepts value for state (or for a texture-stage state).
bool acceptsRenderState(D3DRENDERSTATETYPE state, uint32_t value);
bool acceptsStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);

// Copies the masked parts of from into to.
void copyMaskedState(const DeviceStateMask& mask, const DeviceState& from, DeviceState& to);
