#include "platform/gl_render_device.h"

GlRenderDevice::GlRenderDevice(uint32_t width, uint32_t height) : RenderDeviceCore(width, height) {}
GlRenderDevice::~GlRenderDevice() = default;
void GlRenderDevice::restoreForOverlay() {}
void GlRenderDevice::applyRenderState(D3DRENDERSTATETYPE, uint32_t) {}
void GlRenderDevice::applyStageState(uint32_t, D3DTEXTURESTAGESTATETYPE, uint32_t) {}
void GlRenderDevice::applyTexture(uint32_t) {}
void GlRenderDevice::applyTransform(D3DTRANSFORMSTATETYPE) {}
void GlRenderDevice::applyMaterial() {}
void GlRenderDevice::applyLight() {}
void GlRenderDevice::applyViewport() {}
void GlRenderDevice::applyWholeState() {}
void GlRenderDevice::beginSceneOutput() {}
void GlRenderDevice::endSceneOutput() {}
void GlRenderDevice::clearOutput(uint32_t, D3DCOLOR, float) {}
void GlRenderDevice::drawOutput(const DrawRequest&) {}
void GlRenderDevice::readBackBuffer() {}
void GlRenderDevice::textureCreated(TextureHandle, const TextureImage&) {}
void GlRenderDevice::textureReleased(TextureHandle) {}
void GlRenderDevice::resetOutput() {}
void GlRenderDevice::applyStage(uint32_t) {}
void GlRenderDevice::applyLightingModel() {}
void GlRenderDevice::applyFog() {}
void GlRenderDevice::prepareDraw(uint32_t) {}
