/*
 * Computes the camera each drawn frame from cameraState and the chip table. advanceCameraPose
 * moves the eye, look-at and up for the view type, mostly around the target chip's mean position
 * or its own frame. It returns the eye turned by the player's yaw and pitch offsets without
 * storing the turn. updateCamera builds the projection and, when the look-at is well defined, the
 * view matrix, and sets both on the device. It then calls drawSky, which tints the light by depth
 * and draws the sky box with depth off before putting the states back.
 */
#include "render/camera.h"

#include <cmath>

#include "common/number_convert.h"
#include "model/chip_factory.h"
#include "physics/chip.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/scene_assets.h"
#include "render/view_matrices.h"

namespace {

// The sine of the least angle between the viewing direction and up that
// still gives a steady picture.
constexpr float minimumLookAtSine = 1e-3f;

// Moves 40% of the way each frame, so after three frames 0.216 of the gap remains.
Vec3 blend(const Vec3& old, const Vec3& target) { return old * 0.6f + target * 0.4f; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// |x| of the whole part of a mod n, times 0.1: the roaming eye's offsets.
float roamOffset(float a, int n) { return std::fabs(static_cast<float>(toInt(std::trunc(a)) % n) * 0.1f); }

}  // namespace

Vec3 depthTint(float eyeY) {
    Vec3 tint{1.0f, 1.0f, 1.0f};
    if (eyeY < -3.0f) {
        const float t = eyeY + 3.0f;
        // Example: an eye at -503 gives t = -500 and factors (0, 0.5, 0.375). Red reaches 0 at
        // -503, blue at -803 and green at -1003.
        tint = Vec3{1.0f + 0.002f * t, 1.0f + 0.001f * t, 1.0f + 0.00125f * t};
        if (tint.x <= 0.0f) tint.x = 0.0f;
        if (tint.y <= 0.0f) tint.y = 0.0f;
        if (tint.z <= 0.0f) tint.z = 0.0f;
    }
    return tint;
}

Vec3 advanceCameraPose() {
    CameraState& cam = cameraState;
    if (chipTableCount <= 0 || !chipTable[0]) return cam.eye;
    // A target that is out of range or gone falls back to chip 0, which was checked above.
    if (cam.targetChip < 0 || cam.targetChip >= chipTableCount || !chipTable[cam.targetChip]) cam.targetChip = 0;
    const Chip& c = *chipTable[cam.targetChip];
    // Grows with the first chip's speed: speed 80 gives 10.
    const float baseDistance = 8.0f + 0.025f * chipTable[0]->velocity.length();
    const Vec3 m = c.modelMeanPosition;
    const Vec3 p = c.position;
    // Turns a chip-local vector into world axes by the chip's orientation.
    auto B = [&](float x, float y, float z) { return transformVector(Vec3{x, y, z}, c.orientation); };
    const Vec3 worldUp{0.0f, 1.0f, 0.0f};

    const int view = cam.viewType;
    if (view < 0) {
        cam.eye = cam.scriptedView.eye;
        cam.lookAt = cam.scriptedView.lookAt;
        cam.up = cam.scriptedView.up;
    } else if (view == viewA || view == viewF) {
        cam.up = worldUp;
        // Keeps the eye's bearing from the model, puts it baseDistance away, then sets its height
        // 2 above the model.
        cam.eye = m + (cam.eye - m).normalized() * baseDistance;
        cam.eye.y = m.y + 2.0f;
        cam.lookAt = m;
    } else if (view == viewB || view == viewG) {
        cam.up = worldUp;
        float r = 0.5f * c.velocity.length();
        if (r < 15.0f) r = 15.0f;
        const float d = (cam.eye - m).length();
        const float frames = static_cast<float>(cam.roamFrames);
        // r is at least 15. Re-placing needs r frames since the last one, and then either the eye
        // 5r away or 10r frames passed. Speed 20 gives r = 15, so re-placing comes after 15 frames
        // at the earliest and at 150 frames at the latest while the eye stays within 75.
        if ((d >= 5.0f * r || frames >= 10.0f * r) && frames >= r) {
            cam.roamFrames = 0;
            // The eye goes ahead along the target's velocity at 2r, shifted by offsets taken from
            // the model's position: m.z = 123.7 gives an x offset of 0.3 - 3 = -2.7.
            cam.eye = m + c.velocity.normalized() * (2.0f * r);
            cam.eye.x += roamOffset(m.z, 60) - 3.0f;
            cam.eye.y += roamOffset(m.z, 80);
            // The eye is never placed below the model.
            if (cam.eye.y < m.y) cam.eye.y = m.y;
            cam.eye.z += roamOffset(m.x, 60) - 3.0f;
        }
        cam.lookAt = m;
        cam.roamFrames += 1;
    } else if (view == viewC) {
        cam.up = worldUp;
        cam.eye = blend(cam.eye, p + B(0.0f, 0.8f, 4.0f));
        // Both points ease towards 4 units either way along the chip's local z, 0.8 up.
        cam.lookAt = blend(cam.lookAt, p + B(0.0f, 0.8f, -4.0f));
    } else if (view == viewD) {
        cam.up = worldUp;
        const Vec3 e = m + B(0.0f, 0.1f * baseDistance, baseDistance);
        // Smooths the height. With a steady input d it settles where h = 0.5h + 0.1d, that is at
        // 0.2d.
        cam.chaseHeight = (5.0f * cam.chaseHeight + std::fabs(e.y - m.y)) * 0.1f;
        cam.eye = Vec3{e.x, m.y + cam.chaseHeight, e.z};
        cam.lookAt = m;
    } else if (view == viewE) {
        // Looks straight down from 30 above. Up is world -z, so the picture keeps a fixed heading.
        cam.up = Vec3{0.0f, 0.0f, -1.0f};
        cam.eye = m + Vec3{0.0f, 30.0f, 0.0f};
        cam.lookAt = m;
    } else if (view == viewH) {
        cam.up = B(0.0f, 1.0f, 0.0f);
        cam.eye = p + B(0.0f, 0.0f, 1.0f) * 0.75f;
        cam.lookAt = p + B(0.0f, 0.0f, -1.0f) * 3.0f;
    } else if (view == viewI) {
        cam.up = blend(cam.up, B(0.0f, 1.0f, 0.0f));
        cam.eye = blend(cam.eye, p + B(0.0f, 0.0f, 4.0f));
        cam.lookAt = m;
    } else {  // View J and every type above it
        cam.up = blend(cam.up, B(0.0f, 1.0f, 0.0f));
        cam.eye = blend(cam.eye, p + B(0.0f, 0.8f, 4.0f));
        cam.lookAt = blend(cam.lookAt, p + B(0.0f, 0.8f, -4.0f));
    }
    // Every computed view except H leaves its pose here, so a switch to a negative view starts
    // from the last picture.
    if (view >= 0 && view != viewH) cam.scriptedView = ViewPose{cam.eye, cam.lookAt, cam.up};
    if (view == viewH) return cam.eye;

    const Vec3 v = cam.eye - cam.lookAt;
    const Vec3 a = cross(v, cam.up).normalized();
    // Pitch turns about the horizontal axis across the view, then yaw turns about up. The turned
    // eye is only returned, so the offsets never build up in cam.eye.
    Mat4 turn = Mat4::rotatedAboutAxis(Mat4::identity(), a, cam.pitchOffset);
    turn = Mat4::rotatedAboutAxis(turn, cam.up, cam.yawOffset);
    return cam.lookAt + transformVector(v, turn);
}

int updateCamera(RenderDevice* device, int backBufferWidth, int backBufferHeight) {
    CameraState& cam = cameraState;
    const Vec3 eye = advanceCameraPose();
    // View H uses the small camera's zoom.
    const float fov = (cam.viewType == viewH ? ccdFieldOfView : cam.fieldOfView) * degreesToRadians;
    const float aspect =
        backBufferHeight > 0 ? static_cast<float>(backBufferWidth) / static_cast<float>(backBufferHeight) : 1.0f;
    Mat4 projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, 1.0f, displaySettings.fogLevel);
    // A look-at without a direction (eye on the target, or looking along up)
    // has no matrix: the last one stays. Nearly along up counts too: there
    // the picture's right axis swings round with every small move of the
    // target (a roaming eye left straight above a creeping car).
    const Vec3 forward = cam.lookAt - eye;
    const float across = cross(cam.up, forward).length();  // |up| |forward| sin
    if (finite(eye) && finite(cam.lookAt) && finite(cam.up) && across > 0.0f &&
        across >= minimumLookAtSine * cam.up.length() * forward.length()) {
        D3DXMatrixLookAtLH(&cam.viewMatrix, &eye, &cam.lookAt, &cam.up);
    }
    identityWorld = Mat4::identity();
    if (device) {
        device->SetTransform(D3DTS_PROJECTION, projection.m);
        device->SetTransform(D3DTS_WORLD, identityWorld.m);
        device->SetTransform(D3DTS_VIEW, cam.viewMatrix.m);
    }
    // Called even without a device, so lightColor is still updated.
    drawSky(device);
    return 0;
}

void drawSky(RenderDevice* device) {
    const CameraState& cam = cameraState;
    lightColor = depthTint(cam.eye.y);
    if (!device) return;
    D3DLIGHT8 light;
    device->GetLight(0, &light);
    light.diffuse = D3DCOLORVALUE{lightColor.x, lightColor.y, lightColor.z, 1.0f};
    light.specular = D3DCOLORVALUE{0.7f * lightColor.x, 0.7f * lightColor.y, 0.7f * lightColor.z, 1.0f};
    device->SetLight(0, light);

    const bool underWater = cam.eye.y < -3.0f;
    // Under water the ambient is the fog colour scaled to 0 to 1 and then tinted: a channel of 200
    // gives 0.784 before the tint.
    const Vec3 ambient = underWater ? Vec3{fogColor.x / 255.0f * lightColor.x, fogColor.y / 255.0f * lightColor.y,
                                           fogColor.z / 255.0f * lightColor.z}
                                    : lightColor;
    if (skyMesh) {
        for (MeshMaterial& material : skyMesh->data.materials) {
            // With diffuse off, the sky is lit by its ambient colour only.
            material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = 0.0f;
            material.ambient[0] = ambient.x;
            material.ambient[1] = ambient.y;
            material.ambient[2] = ambient.z;
        }
    }
    // The sky turns with the view but never moves: only a small lift with
    // the core's height.
    Mat4 skyView = cam.viewMatrix;
    float lift = 0.0f;
    if (chipTableCount > 0 && chipTable[0]) {
        // A core at y = -200 lifts the sky by 0.2. The clamp keeps the lift between -0.1 and 0.5.
        lift = -0.001f * chipTable[0]->position.y;
        if (lift < -0.1f) lift = -0.1f;
        if (lift > 0.5f) lift = 0.5f;
        // Texturing turned off here is set back to modulate below.
        if (underWater) device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    // Clearing the translation keeps only the turn and the lift, so the sky stays centred on the
    // eye.
    skyView.m[12] = 0.0f;
    skyView.m[13] = lift;
    skyView.m[14] = 0.0f;
    device->SetTransform(D3DTS_VIEW, skyView.m);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_AMBIENT, 0xB0B0B0);
    // Depth is off so the sky lies behind whatever is drawn after it.
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    if (skyMesh) skyMesh->draw(true, true);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTransform(D3DTS_VIEW, cam.viewMatrix.m);
    device->SetRenderState(D3DRS_AMBIENT, 0x0F0F0F);
}

void stepTargetChip() {
    CameraState& cam = cameraState;
    // Scans only forward from the current target. With nothing further it wraps to chip 0.
    for (int i = cam.targetChip + 1; i < chipTableCount; ++i) {
        const Chip* chip = chipTable[i];
        if (chip && !chip->parent && chip->detachState != 2) {
            cam.targetChip = i;
            return;
        }
    }
    cam.targetChip = 0;
}

void resetCameraZoom() { ccdFieldOfView = defaultCcdFieldOfView; }
