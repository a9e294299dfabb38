/*
 * Fills the framework's default material and directional light, first resetting each record to its
 * zero defaults so no field from an earlier use survives.
 */
#include "platform/graphics/render_types.h"

#include <cmath>

void fillMaterial(D3DMATERIAL8& material, float r, float g, float b, float a) {
    material = D3DMATERIAL8{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
}

void fillLight(D3DLIGHT8& light, D3DLIGHTTYPE type, float x, float y, float z) {
    light = D3DLIGHT8{};
    light.type = type;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.position = {x, y, z};
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector keeps (0, 0, 0) as its direction instead of dividing by a zero length.
    light.direction = length > 0.0f ? D3DVECTOR{x / length, y / length, z / length} : D3DVECTOR{x, y, z};
    light.range = 1000.0f;
}
