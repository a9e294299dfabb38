#pragma once
// GlStateShadow is what the OpenGL device last sent to OpenGL, each value
// with whether it is known. The device compares what it needs with it and
// sends only what differs: on Mesa's software renderer even a call that
// repeats the current value (enabling an enabled texture unit, say) can cost
// a whole re-validation at the next draw.
//
// A value is unknown until first sent, and again after anything else may have
// drawn on the context (the overlay layer between scenes, a reset): the
// device then forgets the context part and sends every value once more.
// Texture sampling lives in the texture objects, which only the device
// touches, so it is kept per texture slot and forgotten with the texture.

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/graphics/render_types.h"

template <typename T>
struct Sent {
    T value{};
    bool known = false;
};

// Whether value must be sent; records it as sent when so. Values compare by
// their bytes (T is a number, a pointer or an std::array of them), so a
// float's -0 and +0 differ and are simply sent again.
template <typename T>
bool needsSend(Sent<T>& sent, const T& value) {
    if (sent.known && std::memcmp(&sent.value, &value, sizeof(T)) == 0) return false;
    sent.value = value;
    sent.known = true;
    return true;
}

using GlColor = std::array<float, 4>;
using GlMatrix = std::array<float, 16>;

// The switches of glEnable and glDisable the device uses.
enum GlSwitch : uint32_t {
    glSwitchDepthTest,
    glSwitchBlend,
    glSwitchAlphaTest,
    glSwitchCullFace,
    glSwitchNormalize,
    glSwitchDither,
    glSwitchLighting,
    glSwitchColorMaterial,
    glSwitchFog,
    glSwitchLight0,
    glSwitchScissor,
    glSwitchCount
};

// The client arrays of glEnableClientState (texture coordinates of unit 0).
enum GlClientArray : uint32_t {
    glArrayVertex,
    glArrayNormal,
    glArrayColor,
    glArrayTexCoord,
    glArrayFogCoord,
    glArrayCount
};

// The texture-environment values a stage sets (mode, then the combiner's
// operations, sources and operands).
inline constexpr uint32_t glTexEnvCount = 11;

struct GlUnitShadow {
    Sent<bool> texture2D;
    Sent<bool> texture3D;
    Sent<uint32_t> boundTexture;  // OpenGL's name, of the unit's 2D binding
    Sent<uint32_t> boundVolume;   // and of its 3D binding
    Sent<int32_t> env[glTexEnvCount];
};

struct GlStateShadow {
    // The values set once for the device's whole use (light model, shading,
    // fill, colour mask, fog mode, cull face, colour-material mode, buffer
    // bindings).
    bool fixedSent = false;
    Sent<bool> switches[glSwitchCount];
    Sent<bool> arrays[glArrayCount];
    Sent<std::array<uintptr_t, 3>> pointers[glArrayCount];  // address, stride and components
    Sent<bool> depthMask;
    Sent<uint32_t> depthFunc;
    Sent<std::array<uint32_t, 2>> blendFunc;
    Sent<std::array<uint32_t, 2>> alphaFunc;  // function and reference 0..255
    Sent<uint32_t> frontFace;
    Sent<GlColor> lightModelAmbient;
    Sent<GlColor> fogColor;
    Sent<float> fogDensity;
    Sent<std::array<int32_t, 4>> viewport;
    Sent<std::array<float, 2>> depthRange;
    Sent<uint32_t> activeUnit;
    Sent<uint32_t> clientActiveUnit;
    GlUnitShadow units[textureStageCount];
    Sent<uint32_t> matrixMode;
    Sent<GlMatrix> projection;
    Sent<GlMatrix> modelView;
    // The direction toward the light and the view matrix it went through.
    Sent<std::array<float, 20>> lightPosition;
    Sent<GlColor> lightDiffuse;
    Sent<GlColor> lightSpecular;
    Sent<GlColor> lightAmbient;
    Sent<GlColor> materialDiffuse;
    Sent<GlColor> materialAmbient;
    Sent<GlColor> materialEmission;
    Sent<GlColor> materialSpecular;
    Sent<float> shininess;
    Sent<GlColor> currentColor;
    Sent<std::array<float, 3>> currentNormal;
};

// A texture object's sampling: minification and magnification filters,
// wrap in s and t.
struct GlTextureShadow {
    Sent<std::array<int32_t, 4>> sampling;
};
