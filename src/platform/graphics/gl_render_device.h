#pragma once
// GlRenderDevice draws the game with OpenGL 2.1 fixed function on the
// window's current context. The game view is the bottom part of the window's
// drawable (the menu bar sits above it), so viewport and read-back rows are
// counted from the view's top and flipped into OpenGL's bottom-up rows here.
//
// The mapping: a row-major row-vector matrix has the memory of a column-major
// column-vector one, so matrices load untransposed (modelview = World·View);
// the projection is followed by a fix that takes depth 0..1 to OpenGL's
// -1..1; counter-clockwise culling culls faces that are counter-clockwise on
// screen; colours feed OpenGL as BGRA bytes; the light and material follow
// Direct3D's sum (ambient, diffuse, emissive, then specular added after the
// texture). Range fog uses the eye distance (GL_NV_fog_distance) where the
// driver offers it.
//
// Nothing is allocated per frame: buffers draw from their memory copies,
// and the read-back buffer is sized at each reset. States are sent at the
// next draw, and only what differs from what OpenGL already holds
// (GlStateShadow): a state block applied and undone between two draws sends
// nothing, where the software renderer would otherwise store a whole new
// drawing state for each change.

#include <cstdint>
#include <vector>

#include "platform/graphics/gl_state_shadow.h"
#include "platform/graphics/render_device_core.h"

class GlRenderDevice : public RenderDeviceCore {
public:
    // The context must be current; width and height are the game view's.
    GlRenderDevice(uint32_t width, uint32_t height);
    ~GlRenderDevice() override;
    GlRenderDevice(const GlRenderDevice&) = delete;
    GlRenderDevice& operator=(const GlRenderDevice&) = delete;

    // Leaves OpenGL as a 2D overlay layer (ImGui) expects it: texture unit 0,
    // no bound buffer, no alpha test, lighting or fog. EndScene does this.
    void restoreForOverlay();
    // Whether range fog measures the true eye distance on this driver.
    bool rangeFogSupported() const { return rangeFogSupported_; }

protected:
    void applyRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    void applyStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    void applyTexture(uint32_t stage) override;
    void applyViewport() override;
    void applyWholeState() override;
    void beginSceneOutput() override;
    void endSceneOutput() override;
    void clearOutput(uint32_t flags, D3DCOLOR color, float z) override;
    void drawOutput(const DrawRequest& draw) override;
    void readBackBuffer() override;
    void textureCreated(TextureHandle texture, const TextureImage& image) override;
    void textureRowsWritten(TextureHandle texture, const TextureImage& image, uint32_t top, uint32_t bottom) override;
    void textureReleased(TextureHandle texture) override;
    void resetOutput() override;

private:
    // Sends the states noted since the last draw: each sends only what
    // differs from the shadow.
    void sendStates();
    void sendRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    void sendStage(uint32_t stage);
    void sendViewport();
    void applyFog();
    void sendFixedStates();
    // Transforms, light, material and the vertex arrays' switches, from the
    // state and the format of the draw.
    void prepareDraw(uint32_t fvf);
    // Direct3D fogs per vertex: the factor of each vertex, clamped, goes to
    // OpenGL as its fog coordinate, which OpenGL's linear fog over 0..1 then
    // interpolates across the triangle.
    void feedVertexFog(const DrawRequest& draw, const uint8_t* base);

    // Each sends only when OpenGL does not hold the value already.
    void setSwitch(GlSwitch which, bool on);
    void setArray(GlClientArray which, bool on);
    // components: of a texture coordinate (2 or 3); ignored for the others.
    void setPointer(GlClientArray which, const void* address, uint32_t stride, uint32_t components = 0);
    void setDepthMask(bool on);
    void setMatrixMode(uint32_t mode);
    void selectUnit(uint32_t unit);
    // Everything outside the texture objects becomes unknown: sent again
    // when next needed.
    void forgetContextState() { shadow_ = GlStateShadow{}; }

    bool rangeFogSupported_ = false;
    uint32_t glTextures_[textureCapacity] = {};
    GlStateShadow shadow_;
    // The projection followed by the depth fix, and the projection it is of.
    Sent<GlMatrix> fixedProjection_;
    GlMatrix fixedProjectionOf_{};
    bool statesPending_ = true;  // a state changed since the last draw
    GlTextureShadow textureShadows_[textureCapacity];
    std::vector<uint8_t> rowScratch_;  // one row, for flipping the read-back
    std::vector<float> fogCoordinates_;  // per vertex of the current draw; grows, never shrinks
};
