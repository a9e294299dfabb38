#include "render/script_lines.h"

#include <cmath>

#include "render/camera_state.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr uint32_t viewAmbient = 0x000F0F0F;

// The overlay line lies at view depth 1, the main projection's near plane,
// where it stands in front of the whole scene. Its points sit a hair beyond
// that depth, scaled with it so that they fall on the same pixels: exactly at
// the near plane a rounding step may clip the line away.
constexpr float overlayDepth = 1.0f + 1.0f / 1024.0f;

bool lineStates(const EffectDrawContext& context) {
    RenderDevice& device = *context.device;
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    device.SetStreamSource(0, context.lineVertexBuffer, sizeof(LineVertex));
    device.SetVertexShader(fvfLine);
    device.SetTexture(0, TextureHandle{});
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return true;
}

// Writes the two vertices and draws them; nothing without the buffer.
void drawSegment(const EffectDrawContext& context, const Vec3& a, const Vec3& b, uint32_t colour) {
    RenderDevice& device = *context.device;
    if (!context.lineVertexBuffer.valid()) return;
    void* data = nullptr;
    if (failed(device.Lock(context.lineVertexBuffer, 0, 0, &data, 0)) || data == nullptr) return;
    const D3DCOLOR c = colour | 0xFF000000u;
    auto* v = static_cast<LineVertex*>(data);
    v[0] = {a.x, a.y, a.z, c};
    v[1] = {b.x, b.y, b.z, c};
    device.Unlock(context.lineVertexBuffer);
    device.DrawPrimitive(D3DPT_LINELIST, 0, 1);
}

void restoreStates(RenderDevice& device) {
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_AMBIENT, viewAmbient);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

}  // namespace

void drawLine3d(const EffectDrawContext& context, const Vec3* from, const Vec3* to, uint32_t colour) {
    if (!context.device || !from || !to || !isFiniteVec3(*from) || !isFiniteVec3(*to)) return;
    lineStates(context);
    drawSegment(context, *from, *to, colour);
    restoreStates(*context.device);
}

void drawOverlayLine(const EffectDrawContext& context, float x1, float y1, float x2, float y2, uint32_t colour) {
    if (!context.device) return;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    RenderDevice& device = *context.device;
    const Mat4 identity;
    device.SetTransform(D3DTS_VIEW, identity.m);
    lineStates(context);
    const float f = cameraState.viewType == viewH ? ccdFieldOfView : cameraState.fieldOfView;
    const float t = std::tan(f * 0.5f * pi / 180.0f) * overlayDepth;
    drawSegment(context, Vec3(x1 * t, y1 * t, overlayDepth), Vec3(x2 * t, y2 * t, overlayDepth), colour);
    restoreStates(device);
    device.SetTransform(D3DTS_VIEW, cameraState.viewMatrix.m);
}
