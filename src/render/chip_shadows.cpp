/*
 * Casts chip shadows by carrying each chip's outline along shadowLightDirection onto land
 * triangles and onto the water plane, and drawing the result as dark translucent fans.
 * drawChipShadow sets the device states. drawLandShadows then projects the outline onto each
 * candidate face, clips it with clipPolygonToLandFace and draws it with drawFan, and
 * drawWaterShadow handles panels and discs. Afterwards the usual states are restored. shadowFade
 * and shadowColour turn the smallest ray parameter into an alpha. The two file-level polygon
 * arrays are shared by both passes and overwritten face by face.
 */
#include "render/chip_shadows.h"

#include <algorithm>
#include <cmath>

#include "common/number_convert.h"
#include "physics/world.h"

// The normalized vector is about (0, 0.894, 0.447).
const Vec3 shadowLightDirection = Vec3(0.0f, 1.0f, 0.5f).normalized();

namespace {

// t is clamped to this floor before it is taken as minT, so a point almost parallel to a face
// cannot send the projection or the fade off to infinity.
constexpr float farBelow = -1000000.0f;

// The projected outline and the clipped result, kept for the whole run.
Vec3 outlinePolygon[shadowPolygonCapacity];
Vec3 clippedPolygon[shadowPolygonCapacity];

// The outline points in the chip's own frame: a panel's four corners, the
// rim of a disc or ball (its centre, the last point, left out).
int outlinePoints(const Chip& chip, int& first) {
    // A panel needs at least 8 collision points and uses points 4 to 7. With fewer, its outline is
    // empty and it casts no land shadow.
    const int count = chip.collisionPoints.count;
    if (chip.shape == ChipShape::panel) {
        first = 4;
        return count >= 8 ? 4 : 0;
    }
    first = 0;
    // Other shapes use every point except the last one, held to between 0 and 16. For example, 13
    // points give 12 rim points.
    return std::clamp(count - 1, 0, shadowOutlineLimit);
}

// A jet drawn enlarged by its power (option 1 or 2) casts the enlarged
// outline, unturned, as it is drawn.
bool drawnEnlarged(const Chip& chip) {
    return chip.type == ChipType::jet && (chip.option == 1.0f || chip.option == 2.0f);
}

float jetScale(const Chip& chip) {
    // Power 1000 gives 0.2 × 10 = 2. Power 8 gives 0.4, which is raised to 0.5.
    return std::max(0.5f, 0.2f * std::pow(std::fabs(chip.power), 1.0f / 3.0f));
}

Vec3 landOutlinePoint(const Chip& chip, const Vec3& p, float k) {
    // An enlarged jet is scaled and shifted without being turned. A ball is only shifted. Every
    // other shape goes through the full world matrix.
    if (drawnEnlarged(chip)) return p * k + chip.position;
    if (chip.shape == ChipShape::ball) return p + chip.position;
    return transformPoint(p, chip.worldMatrix);
}

void drawFan(const EffectDrawContext& context, const Vec3* points, int count, D3DCOLOR colour) {
    // An outline with more points than the line buffer holds, or an invalid buffer, draws nothing.
    // A fan of count points is drawn as count − 2 triangles.
    if (count > static_cast<int>(lineVertexCapacity) || !context.lineVertexBuffer.valid()) return;
    RenderDevice& device = *context.device;
    void* data = nullptr;
    if (failed(device.Lock(context.lineVertexBuffer, 0, 0, &data, 0)) || data == nullptr) return;
    auto* v = static_cast<LineVertex*>(data);
    for (int i = 0; i < count; ++i) v[i] = {points[i].x, points[i].y, points[i].z, colour};
    device.Unlock(context.lineVertexBuffer);
    device.DrawPrimitive(D3DPT_TRIANGLEFAN, 0, static_cast<uint32_t>(count - 2));
}

void drawLandShadows(const EffectDrawContext& context, Chip& chip, LandCollisionMesh& land) {
    const Vec3& L = shadowLightDirection;
    int first = 0;
    const int pointCount = outlinePoints(chip, first);
    const float k = drawnEnlarged(chip) ? jetScale(chip) : 1.0f;

    const int* candidates;
    int candidateCount;
    // In fast mode the candidates are the faces near the root's mean position within the model
    // radius; a chip with no root uses itself. Otherwise the candidates are the land's frame list.
    if (context.fastShadow) {
        const Chip* root = chip.root ? chip.root : &chip;
        candidateCount = land.queryFacesNear(root->modelMeanPosition, root->modelRadius);
        candidates = land.queryList.data();
    } else {
        candidateCount = land.frameCount;
        candidates = land.frameList.data();
    }

    for (int c = 0; c < candidateCount; ++c) {
        const int faceIndex = candidates[c];
        // Indices outside the face array are skipped.
        if (faceIndex < 0 || faceIndex >= land.faceCount) continue;
        const LandFace& face = land.faces[faceIndex];
        // minT starts at 0.1 so that a chip resting on the face gets shadowFade 0, which is the
        // full alpha of 136.
        float minT = 0.1f;
        int n = 0;
        bool above = false;
        for (int i = 0; i < pointCount; ++i) {
            const Vec3 P = landOutlinePoint(chip, chip.collisionPoints.points[first + i], k);
            // A negative t means the face lies below the point. The more negative t is, the higher
            // the chip is above the face, and the fainter its shadow.
            float t = rayPlaneParameter(P, face.normal, face.p0, L);
            if (t > 0.1f) {
                above = true;  // the chip reaches below this triangle's plane
                break;
            }
            if (t < farBelow) t = farBelow;
            minT = std::min(minT, t);
            Vec3 q = P + L * t + face.normal * 0.01f;
            q.y -= 0.01f;
            outlinePolygon[n++] = q;
        }
        if (above) continue;
        // For example, minT −5 in fast mode is clamped to −3 and gives fade −1, which is alpha 0.
        // In the slow mode the same minT gives fade −0.5, which is alpha 102.
        const float a = shadowFade(minT, context.fastShadow);
        const int m = clipPolygonToLandFace(land, outlinePolygon, n, faceIndex, clippedPolygon);
        // noShadow is only tested after the projection and clipping are done; it decides just
        // whether the fan is drawn.
        if (m > 2 && chip.noShadow == 0) drawFan(context, clippedPolygon, m, shadowColour(a));
    }
}

void drawWaterShadow(const EffectDrawContext& context, const Chip& chip) {
    // Balls and other shapes cast no water shadow.
    if (chip.shape != ChipShape::panel && chip.shape != ChipShape::disc) return;
    const Vec3& L = shadowLightDirection;
    int first = 0;
    const int pointCount = outlinePoints(chip, first);
    // The under-water test is stricter for discs (0.01) than for panels (0.1).
    const float limit = chip.shape == ChipShape::disc ? 0.01f : 0.1f;
    float minT = 0.1f;
    int n = 0;
    for (int i = 0; i < pointCount; ++i) {
        const Vec3 P = transformPoint(chip.collisionPoints.points[first + i], chip.worldMatrix);
        // A product, not a quotient: the shadow moves 0.4 sideways per unit
        // of height, where the land's moves 0.5.
        float t = L.y * (waterLevel - P.y);
        if (t > limit) return;  // under water: no water shadow
        if (t < farBelow) t = farBelow;
        minT = std::min(minT, t);
        // For a point 10 above the water, t is about −8.94. The shadow lands 4.47 back along Z,
        // and its height is then pinned just under the water level.
        Vec3 q = P + L * t;
        q.y = waterLevel - 0.01f;
        outlinePolygon[n++] = q;
    }
    const float a = shadowFade(minT, context.fastShadow);
    // A fully faded shadow (fade −1) is not drawn, and neither is one with fewer than three
    // points.
    if (a > -1.0f && n > 2 && chip.noShadow == 0) drawFan(context, outlinePolygon, n, shadowColour(a));
}

}  // namespace

float shadowFade(float minT, bool fast) {
    const float reach = fast ? 3.0f : 10.0f;
    // minT is held to between −reach and 0 and then divided by reach, so the fade fades out within
    // 3 units in fast mode and within 10 otherwise.
    return std::clamp(minT, -reach, 0.0f) / reach;
}

D3DCOLOR shadowColour(float fade) {
    // A fade of 0 gives 136, a fade of −0.5 gives 102, and a fade of −1 gives 0. The result is
    // held to between 0 and 255.
    const int alpha = toInt(136.0f * (1.0f - fade * fade));
    return makeArgb(static_cast<uint32_t>(std::clamp(alpha, 0, 255)), 0x11, 0x11, 0x11);
}

int clipPolygonToLandFace(const LandCollisionMesh& land, const Vec3* polygon, int count, int faceIndex, Vec3* out) {
    if (count > shadowOutlineLimit || count <= 0 || faceIndex < 0 || faceIndex >= land.faceCount) return 0;
    // Each clip may at most double a polygon, so 16 points stay within 128.
    Vec3 first[shadowClipCapacity];
    Vec3 second[shadowClipCapacity];
    const LandFace& face = land.faces[faceIndex];
    int n1 = 0, n2 = 0, n3 = 0;
    // The polygon is clipped by each of the face's three edge planes in turn, and each output
    // feeds the next clip. An empty result stays empty.
    clipPolygonByPlane(face.pathEdgeNormals[0], face.p0, polygon, count, first, n1);
    clipPolygonByPlane(face.pathEdgeNormals[1], face.p1, first, n1, second, n2);
    clipPolygonByPlane(face.pathEdgeNormals[2], face.p2, second, n2, out, n3);
    return n3;
}

void drawChipShadow(const EffectDrawContext& context, Chip& chip) {
    // These early returns happen before any state is set, so a skipped chip leaves the device
    // exactly as it found it.
    if (chip.meshKind == cowlMeshKind && !context.showCowl) return;
    if (chip.ghost >= 1 && !context.showGhost) return;
    if (!context.device) return;
    RenderDevice& device = *context.device;
    const int shape = chip.shape;
    // With shadows off, or with a shape other than panel, disc or ball, only the restoring states
    // below are applied.
    if (context.showShadow && (shape == ChipShape::panel || shape == ChipShape::disc || shape == ChipShape::ball)) {
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device.SetStreamSource(0, context.lineVertexBuffer, sizeof(LineVertex));
        device.SetVertexShader(fvfLine);
        device.SetTexture(0, TextureHandle{});
        device.SetRenderState(D3DRS_LIGHTING, 0);
        device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // The projected points are already in world space, so only the context's identity world is
        // used.
        const Mat4 world = contextIdentityWorld(context);
        device.SetTransform(D3DTS_WORLD, world.m);
        LandCollisionMesh* land = chip.world ? chip.world->land : nullptr;
        if (land) drawLandShadows(context, chip, *land);
        drawWaterShadow(context, chip);
    }
    // These are set on every path past the device check, so later drawing always starts from these
    // states.
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
}
