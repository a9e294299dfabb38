// The display images, step by step in the order they are drawn.

#include "render/hud_images.h"

#include <cmath>

#include "render/view_matrices.h"

HudMemory hudMemory;

namespace {

constexpr D3DCOLOR opaqueWhite = 0xFFFFFFFF;
constexpr D3DCOLOR dialColour = 0x99FFFFFF;
constexpr D3DCOLOR shadowColour = 0x77FFFFFF;
constexpr D3DCOLOR courseSignColour = 0xDDFFFFFF;
constexpr D3DCOLOR titleStep = 0x11000000;
constexpr D3DCOLOR titleFull = 0xEEFFFFFF;  // the last colour that may still brighten
constexpr float radiansToDegrees = 57.29578f;
const Vec3 upAxis{0.0f, 1.0f, 0.0f};
const Vec3 northAxis{0.0f, 0.0f, 1.0f};

SpriteVector offset(SpriteVector at, float dx, float dy) { return {at.x + dx, at.y + dy}; }

// A needle and its shadow: the shadow first, a little right of and below
// the needle, then the needle in full white.
void drawNeedle(HudPainter& painter, HudImage shadow, SpriteVector shadowAt, HudImage needle, SpriteVector needleAt,
                const SpriteVector* scaling, const SpriteVector* centre, float degrees) {
    const float radians = degrees * hudDegreesToRadians;
    painter.drawImage(shadow, nullptr, scaling, centre, radians, shadowAt, shadowColour);
    painter.drawImage(needle, nullptr, scaling, centre, radians, needleAt, opaqueWhite);
}

void drawCorners(HudPainter& painter, float W, float H) {
    const SpriteRect topLeft{0, 0, 16, 16}, bottomLeft{0, 16, 16, 32};
    const SpriteRect topRight{16, 0, 32, 16}, bottomRight{16, 16, 32, 32};
    painter.drawImage(hudEdge, &topLeft, nullptr, nullptr, 0.0f, {0.0f, 0.0f}, opaqueWhite);
    painter.drawImage(hudEdge, &bottomLeft, nullptr, nullptr, 0.0f, {0.0f, H - 16.0f}, opaqueWhite);
    painter.drawImage(hudEdge, &topRight, nullptr, nullptr, 0.0f, {W - 16.0f, 0.0f}, opaqueWhite);
    painter.drawImage(hudEdge, &bottomRight, nullptr, nullptr, 0.0f, {W - 16.0f, H - 16.0f}, opaqueWhite);
}

void drawRuleBackgrounds(HudPainter& painter, const HudFrame& frame, float W) {
    const bool course = activeCourse(frame) != nullptr;
    if (course) {
        const SpriteVector half{0.5f, 0.5f};
        painter.drawImage(hudCheckPoint, nullptr, &half, nullptr, 0.0f, {W - 80.0f, 60.0f}, courseSignColour);
    }
    painter.drawImage(hudViewState, nullptr, nullptr, nullptr, 0.0f, {W - 212.0f, 11.0f}, dialColour);
    for (int i = 0; i < 7; ++i) {
        painter.drawImage(hudState, nullptr, nullptr, nullptr, 0.0f, {W - 178.0f + 24.0f * i, 11.0f},
                          dialColour);
    }
    if (frame.logState != hudLogIdle) {
        const SpriteVector at = course ? SpriteVector{W - 136.0f, 61.0f} : SpriteVector{W - 58.0f, 41.0f};
        painter.drawImage(hudState2, nullptr, nullptr, nullptr, 0.0f, at, dialColour);
    }
}

void drawCompassRose(HudPainter& painter, const HudFrame& frame, float W, float H) {
    const Chip& core = *frame.core;
    const SpriteVector m4{W - 410.0f, H - 86.0f};
    const float heading = compassHeadingAngle(core.orientation);
    painter.drawImage(hudMeter4, nullptr, &hudScalingK, &hudCentreC4, 0.0f, m4, dialColour);
    painter.drawImage(hudMeter5, nullptr, &hudScalingK, &hudCentreC4, heading * hudDegreesToRadians, m4,
                      dialColour);
    Vec3 target;
    if (compassTargetPoint(frame, target)) {
        const float bearing = bearingAngle(core.position, target, heading);
        const float p = elevationOffset(core.position, target);
        drawNeedle(painter, hudStick8, offset(m4, 26, 49), hudStick7, offset(m4, 24, 48), &hudScalingK,
                   &hudCentreC3, bearing);
        drawNeedle(painter, hudStick10, {m4.x + 26.0f, m4.y + 33.0f - p}, hudStick9,
                   {m4.x + 24.0f, m4.y + 32.0f - p}, &hudScalingK, &hudCentreC2, 0.0f);
        // The arrow once more, so that it lies over the elevation mark.
        drawNeedle(painter, hudStick8, offset(m4, 26, 49), hudStick7, offset(m4, 24, 48), &hudScalingK,
                   &hudCentreC3, bearing);
    }
    const float halfTurn = 3.14159265f;
    painter.drawImage(hudStick4, nullptr, &hudScalingK, &hudCentreC3, halfTurn, offset(m4, 26, 49),
                      shadowColour);
    painter.drawImage(hudStick3, nullptr, &hudScalingK, &hudCentreC3, halfTurn, offset(m4, 24, 48),
                      opaqueWhite);
}

void drawMeters(HudPainter& painter, const HudFrame& frame, HudMemory& state, float W, float H) {
    const Chip& core = *frame.core;
    const SpriteVector m1{W - 128.0f, H - 117.0f};
    painter.drawImage(hudMeter1, nullptr, nullptr, nullptr, 0.0f, m1, dialColour);
    const float a1 = advanceYawRateNeedle(state, core.angularVelocity);
    const float a2 = speedNeedleAngle(core.velocity);
    drawNeedle(painter, hudStick6, offset(m1, 34, 45), hudStick5, offset(m1, 32, 44), nullptr,
               &hudCentreC1, a1);
    drawNeedle(painter, hudStick2, offset(m1, 35, 46), hudStick1, offset(m1, 32, 44), nullptr,
               &hudCentreC1, a2);

    const SpriteVector m2{W - 222.0f, H - 86.0f};
    painter.drawImage(hudMeter2, nullptr, &hudScalingK, nullptr, 0.0f, m2, dialColour);
    const float height = core.position.y;
    drawNeedle(painter, hudStick6, offset(m2, 26, 33), hudStick5, offset(m2, 24, 32), &hudScalingK,
               &hudCentreC2, coarseAltitudeNeedleAngle(height));
    drawNeedle(painter, hudStick2, offset(m2, 27, 34), hudStick1, offset(m2, 24, 32), &hudScalingK,
               &hudCentreC2, fineAltitudeNeedleAngle(height));

    const SpriteVector m3{W - 316.0f, H - 86.0f};
    painter.drawImage(hudMeter3, nullptr, &hudScalingK, nullptr, 0.0f, m3, dialColour);
    const float a5 = advanceAccelerationNeedle(state, core.velocity, frame.substepTime);
    drawNeedle(painter, hudStick6, offset(m3, 26, 33), hudStick5, offset(m3, 24, 32), &hudScalingK,
               &hudCentreC2, a5);
    drawNeedle(painter, hudStick2, offset(m3, 27, 34), hudStick1, offset(m3, 24, 32), &hudScalingK,
               &hudCentreC2, engineNeedleAngle(frame.engineLoudness));

    if (W - 395.0f > 0.0f) drawCompassRose(painter, frame, W, H);
}

}  // namespace

const CourseRecord* activeCourse(const HudFrame& frame) {
    if (frame.courses == nullptr || frame.currentCourse <= 0 || frame.currentCourse >= courseTableSize) return nullptr;
    return &frame.courses[frame.currentCourse];
}

float advanceYawRateNeedle(HudMemory& state, const Vec3& angularVelocity) {
    state.smoothedYawRate = 0.8f * state.smoothedYawRate - 3.0f * angularVelocity.y;
    return state.smoothedYawRate + 180.0f;
}

float speedNeedleAngle(const Vec3& velocity) { return -2.16f * velocity.length(); }

float coarseAltitudeNeedleAngle(float height) { return -0.036f * height; }

float fineAltitudeNeedleAngle(float height) { return -3.6f * height; }

float advanceAccelerationNeedle(HudMemory& state, const Vec3& velocity, float dt) {
    Vec3 added;
    // A world always has a positive substep time; anything else adds nothing
    // rather than an infinite acceleration that would stay in the smoothing.
    if (dt > 0.0f) added = (velocity - state.previousCoreVelocity) * (0.1f / dt);
    state.smoothedAcceleration = state.smoothedAcceleration * 0.8f + added;
    state.previousCoreVelocity = velocity;
    return 90.0f - state.smoothedAcceleration.length();
}

float engineNeedleAngle(float engineLoudness) { return -18.0f * std::log(1.0f + 0.01f * engineLoudness) - 90.0f; }

// The rose turns against the car, as a compass card does: a turn to the
// right turns it anticlockwise on the screen (the sprites turn clockwise
// for positive angles), so its N stays on world -z, where the core's front
// points at heading 0.
float compassHeadingAngle(const Mat4& orientation) {
    const Vec3 z = transformPoint(northAxis, orientation);
    const Vec3 h = Vec3::removeAxisComponent(z, upAxis);
    return signedAngleAbout(h, northAxis, upAxis) * radiansToDegrees;
}

bool compassTargetPoint(const HudFrame& frame, Vec3& target) {
    // The course's last record is the terminator, which no model reaches:
    // after the last real checkpoint the scenario's target (or nothing) is
    // what remains to point at.
    const CourseRecord* course = activeCourse(frame);
    if (course != nullptr && frame.nextCheckpoint >= 0 && frame.nextCheckpoint < course->checkpointCount - 1 &&
        frame.nextCheckpoint < maxCourseCheckpoints) {
        target = course->checkpointPositions[frame.nextCheckpoint];
        return true;
    }
    if (frame.compassTarget.y > noCompassTargetY) {
        target = frame.compassTarget;
        return true;
    }
    return false;
}

// The arrow hangs down from its pivot at angle 0; turned by the target's
// bearing against the rose's N it points to the side of the screen where
// the target lies.
float bearingAngle(const Vec3& corePosition, const Vec3& target, float headingDegrees) {
    const Vec3 d = Vec3::removeAxisComponent(corePosition - target, upAxis);
    return -signedAngleAbout(d, northAxis, upAxis) * radiansToDegrees + headingDegrees + 180.0f;
}

float elevationOffset(const Vec3& corePosition, const Vec3& target) {
    const Vec3 d = corePosition - target;
    const float across = Vec3::removeAxisComponent(d, upAxis).length();
    return 62.0f * std::atan2(corePosition.y - target.y, across) / 3.14159265f;
}

void advanceTitleOverlay(HudMemory& state, bool shown) {
    if (shown && state.titleOverlayColour <= titleFull) {
        state.titleOverlayColour += titleStep;
    } else if (!shown && state.titleOverlayColour > titleOverlayHidden) {
        state.titleOverlayColour -= titleStep;
    }
}

void drawHudImages(HudPainter& painter, const HudFrame& frame, HudMemory& state) {
    const float W = static_cast<float>(frame.width);
    const float H = static_cast<float>(frame.height);
    painter.beginImages();
    drawCorners(painter, W, H);
    if (frame.showRegulation) drawRuleBackgrounds(painter, frame, W);
    // Without chips there is nothing to measure: the meters, and the
    // smoothing with them, wait for a model.
    if (frame.showMeter && frame.core != nullptr) drawMeters(painter, frame, state, W, H);
    if (frame.rules.ccd != 0 && frame.showMeter) {
        painter.drawImage(hudCcd, nullptr, nullptr, nullptr, 0.0f, {W - 489.0f, H - 71.0f}, dialColour);
    }
    advanceTitleOverlay(state, frame.aboutOverlayShown);
    if (state.titleOverlayColour != titleOverlayHidden) {
        painter.drawImage(hudTitle, nullptr, nullptr, nullptr, 0.0f, {W * 0.5f - 128.0f, 0.0f},
                          state.titleOverlayColour);
    }
    painter.endImages();
}

void drawCompass(RenderDevice& device, MeshAsset& compassMesh, const HudFrame& frame, const Mat4& identityWorld,
                 float fogLevel, HudMemory& state) {
    // The viewport must lie inside the back buffer: a frame too small for it
    // shows no compass.
    if (frame.core == nullptr || frame.width < 395 || frame.height < 71) return;
    const Mat4& orientation = frame.core->orientation;
    const Mat4 world = Mat4::scaled(Mat4(), {0.5f, 0.5f, 0.5f}) * orientation * identityWorld;

    // A core whose z axis stands vertical has no heading: keep the last one.
    const Vec3 f = transformPoint(northAxis, orientation);
    const Vec3 flat = Vec3::removeAxisComponent(f, upAxis);
    const float flatLength = flat.length();
    if (flatLength > 0.0001f && std::isfinite(flatLength)) state.compassHeading = flat * (1.0f / flatLength);
    const Vec3 eye = state.compassHeading * 3.0f;
    const Vec3 at{0.0f, 0.0f, 0.0f};
    Mat4 view(false), projection(false);
    D3DXMatrixLookAtLH(&view, &eye, &at, &upAxis);
    D3DXMatrixPerspectiveFovLH(&projection, 0.1f, 1.0f, 1.0f, fogLevel);

    D3DVIEWPORT8 viewport;
    viewport.x = static_cast<uint32_t>(frame.width - 395);
    viewport.y = static_cast<uint32_t>(frame.height - 71);
    viewport.width = 64;
    viewport.height = 64;

    device.SetTransform(D3DTS_WORLD, world.m);
    device.SetTransform(D3DTS_PROJECTION, projection.m);
    device.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetViewport(viewport);
    device.SetTransform(D3DTS_VIEW, view.m);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    compassMesh.draw(true, true);
}
