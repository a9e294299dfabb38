// The display images as sprite calls: which image, where, turned how far,
// in which colour; and the needles' smoothing over frames.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "recording_hud_painter.h"
#include "render/hud_images.h"
#include "render/view_matrices.h"

namespace {

// Each placement checked below is an offset from the right or bottom edge of this 640 x 480 frame.
constexpr int W = 640, H = 480;

// The painter records one frame's calls, while the HudMemory lives as long as the scene, so needle
// smoothing and the title fade carry over from one draw() to the next. The core and the course
// table are owned here, and the frame only points into them.
struct ImageScene {
    RecordingHudPainter painter;
    HudFrame frame;
    HudMemory state;
    std::unique_ptr<Chip> core = std::make_unique<Chip>(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    // The trailing () value-initialises every record, so every course other than the one set up
    // below starts zeroed.
    std::unique_ptr<CourseRecord[]> courses{new CourseRecord[courseTableSize]()};

    ImageScene() {
        frame.width = W;
        frame.height = H;
        frame.core = core.get();
        frame.courses = courses.get();
        courses[1].checkpointCount = 3;  // two to pass and the terminator
        courses[1].checkpointPositions[0] = {100, 0, 0};
        courses[1].checkpointPositions[1] = {0, 0, 100};
        courses[1].checkpointPositions[2] = {-10000, 0, 0};
    }
    void draw() {
        // Clearing first leaves only the latest frame's calls to inspect, while state keeps its
        // history.
        painter.clear();
        drawHudImages(painter, frame, state);
    }
    // The n-th call of an image this frame.
    ImageCall nth(HudImage image, size_t n) const {
        // A missing call records a failure that names the image file, then returns an empty
        // ImageCall so the test goes on without indexing past the end.
        const auto calls = painter.imagesOf(image);
        EXPECT_GT(calls.size(), n) << hudImageFileNames[image];
        return calls.size() > n ? calls[n] : ImageCall{};
    }
};

// Stick5 is drawn for the turn rate, the coarse altitude and the
// acceleration; Stick1 for the speed, the fine altitude and the engine.
float turnNeedle(const ImageScene& s) { return s.nth(hudStick5, 0).degrees(); }
float speedNeedle(const ImageScene& s) { return s.nth(hudStick1, 0).degrees(); }
// The acceleration needle is the third Stick5 call because the meters draw in order Meter1,
// Meter2, Meter3 (see the placement table below).
float accelerationNeedle(const ImageScene& s) { return s.nth(hudStick5, 2).degrees(); }

// One moving frame, then 120 frames at rest, gives the smoothed needles time to settle: a speed of
// 0 reads 0 degrees, a zero turn rate reads 180 and zero acceleration reads 90.
TEST(HudImages, CoreAtRestShowsZeroSpeedHalfTurnAndNinetyOnceSettled) {
    ImageScene s;
    s.core->velocity = {3, 0, 4};  // moving, then at rest from the next frame
    s.draw();
    s.core->velocity = {};
    for (int i = 0; i < 120; ++i) s.draw();
    EXPECT_NEAR(speedNeedle(s), 0.0f, 1e-4f);
    EXPECT_NEAR(turnNeedle(s), 180.0f, 1e-3f);
    EXPECT_NEAR(accelerationNeedle(s), 90.0f, 1e-3f);
}

// The downward speed grows by 0.3269 each frame with a substep of 1/300 s. The needle's expected
// 41 is 90 less the settled magnitude of 49, matching the 90 it reads at rest.
TEST(HudImages, GravityAccelerationSettlesAtFiveTimesItsFrameShare) {
    ImageScene s;
    s.frame.substepTime = 1.0f / 300.0f;
    for (int i = 0; i < 150; ++i) {
        s.core->velocity = {0, -0.3269f * i, 0};
        s.draw();
    }
    EXPECT_NEAR(s.state.smoothedAcceleration.length(), 49.0f, 0.05f);
    EXPECT_NEAR(accelerationNeedle(s), 41.0f, 0.05f);
}

TEST(HudImages, NeedleAnglesOfWorkedValues) {
    struct Case {
        const char* what;
        float got, expected;
    } cases[] = {
        {"speed 10", speedNeedleAngle({6, 0, 8}), -21.6f},
        {"coarse altitude 100", coarseAltitudeNeedleAngle(100), -3.6f},
        {"fine altitude 100", fineAltitudeNeedleAngle(100), -360.0f},
        {"engine silent", engineNeedleAngle(0), -90.0f},
        {"engine 100", engineNeedleAngle(100), -18.0f * std::log(2.0f) - 90.0f},
        {"facing -z", compassHeadingAngle(Mat4()), 0.0f},
        {"a quarter turn to the right", compassHeadingAngle(Mat4::rotatedY(Mat4(), 1.5707964f)), -90.0f},
        {"target to the left of a car facing -z", bearingAngle({0, 0, 0}, {10, 0, 0}, 0), 90.0f},
        {"target ahead of it", bearingAngle({0, 0, 0}, {0, 0, -10}, 0), 180.0f},
        {"target level", elevationOffset({0, 0, 0}, {5, 0, 5}), 0.0f},
        {"target straight below", elevationOffset({0, 10, 0}, {0, 0, 0}), 31.0f},
        {"target straight above", elevationOffset({0, 0, 0}, {0, 10, 0}), -31.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-3f) << c.what;

    HudMemory state;
    // The yaw-rate needle rests at 180. With the same input of 1, it moves 3 on the first call and
    // 2.4 more on the second, so each call closes only part of the gap.
    EXPECT_FLOAT_EQ(advanceYawRateNeedle(state, {0, 1, 0}), 177.0f);
    EXPECT_FLOAT_EQ(advanceYawRateNeedle(state, {0, 1, 0}), 180.0f - 3.0f - 2.4f);
}

TEST(HudImages, MetersSitAtTheirPlacesWithTheirShadowsFirst) {
    ImageScene s;
    s.core->position = {0, 10, 0};
    s.draw();
    // Meter1 sits higher and further right than the two scaled meters, which share a row 94 px
    // apart.
    const SpriteVector m1{W - 128, H - 117}, m2{W - 222, H - 86}, m3{W - 316, H - 86};
    struct Expect {
        HudImage image;
        size_t n;
        SpriteVector at;
        D3DCOLOR colour;
        bool scaled;
    } expected[] = {
        {hudMeter1, 0, m1, 0x99FFFFFF, false},
        {hudStick6, 0, {m1.x + 34, m1.y + 45}, 0x77FFFFFF, false},
        {hudStick5, 0, {m1.x + 32, m1.y + 44}, 0xFFFFFFFF, false},
        {hudStick2, 0, {m1.x + 35, m1.y + 46}, 0x77FFFFFF, false},
        {hudStick1, 0, {m1.x + 32, m1.y + 44}, 0xFFFFFFFF, false},
        {hudMeter2, 0, m2, 0x99FFFFFF, true},
        {hudStick6, 1, {m2.x + 26, m2.y + 33}, 0x77FFFFFF, true},
        {hudStick5, 1, {m2.x + 24, m2.y + 32}, 0xFFFFFFFF, true},
        {hudStick2, 1, {m2.x + 27, m2.y + 34}, 0x77FFFFFF, true},
        {hudStick1, 1, {m2.x + 24, m2.y + 32}, 0xFFFFFFFF, true},
        {hudMeter3, 0, m3, 0x99FFFFFF, true},
        {hudStick5, 2, {m3.x + 24, m3.y + 32}, 0xFFFFFFFF, true},
        {hudStick1, 2, {m3.x + 24, m3.y + 32}, 0xFFFFFFFF, true},
    };
    // Each needle's shadow (Stick6 for Stick5, Stick2 for Stick1) is offset 2 px right and 1 px
    // down, or 2 and 2, and drawn at alpha 0x77. Meter3 has no shadows, and only Meter1's group is
    // unscaled.
    for (const Expect& e : expected) {
        const ImageCall c = s.nth(e.image, e.n);
        EXPECT_EQ(c.at.x, e.at.x) << hudImageFileNames[e.image] << " " << e.n;
        EXPECT_EQ(c.at.y, e.at.y) << hudImageFileNames[e.image] << " " << e.n;
        EXPECT_EQ(c.colour, e.colour) << hudImageFileNames[e.image] << " " << e.n;
        EXPECT_EQ(c.scaling.has_value(), e.scaled) << hudImageFileNames[e.image] << " " << e.n;
    }
    // The altitude needles at 10 units of height, about centre C2.
    EXPECT_NEAR(s.nth(hudStick5, 1).degrees(), -0.36f, 1e-4f);
    EXPECT_NEAR(s.nth(hudStick1, 1).degrees(), -36.0f, 1e-3f);
    // The scaled meter pivots its needles about x 24, against 32 for Meter1, which matches the 24
    // against 32 offsets of their positions.
    EXPECT_EQ(s.nth(hudStick1, 1).centre->x, 24);
    EXPECT_EQ(s.nth(hudStick1, 0).centre->x, 32);
}

// The rose and all its pieces vanish at a width of 395 and below, yet appear at 396, while the
// meters stay at every width.
TEST(HudImages, NarrowBufferDropsTheRoseButKeepsTheMeters) {
    for (int width : {395, 300}) {
        ImageScene s;
        s.frame.width = width;
        s.frame.compassTarget = {0, 0, 10};
        s.draw();
        for (HudImage rose : {hudMeter4, hudMeter5, hudStick3, hudStick4,
                              hudStick7, hudStick8, hudStick9, hudStick10}) {
            EXPECT_TRUE(s.painter.imagesOf(rose).empty()) << hudImageFileNames[rose] << " at " << width;
        }
        EXPECT_EQ(s.painter.imagesOf(hudMeter1).size(), 1u);
        EXPECT_EQ(s.painter.imagesOf(hudMeter3).size(), 1u);
    }
    ImageScene wide;
    wide.frame.width = 396;
    wide.draw();
    EXPECT_EQ(wide.painter.imagesOf(hudMeter5).size(), 1u);
    EXPECT_EQ(wide.painter.imagesOf(hudStick3).size(), 1u);
}

// Course 1 has two real checkpoints: (100,0,0) to the left and (0,0,100) behind. At index 2 the
// terminator is reached and the scenario's target is used instead. A target y of -100000 or
// -100001 gives no pointing at all.
TEST(HudImages, CompassPointsAtTheNextCheckpointThenTheScenarioTargetThenNothing) {
    struct Case {
        const char* what;
        int course, next;
        Vec3 scenarioTarget;
        bool pointed;
        float bearing;  // degrees, core at the origin facing -z
    } cases[] = {
        {"first checkpoint, to the left", 1, 0, {0, -100000, 0}, true, 90},
        {"second checkpoint, behind", 1, 1, {0, -100000, 0}, true, 0},
        {"after the last: the scenario's target ahead", 1, 2, {0, 0, -50}, true, 180},
        {"after the last, no target", 1, 2, {0, -100000, 0}, false, 0},
        {"no course, the scenario's target", 0, 0, {0, 0, -50}, true, 180},
        {"no course, no target", 0, 0, {0, -100001, 0}, false, 0},
    };
    for (const Case& c : cases) {
        ImageScene s;
        s.frame.currentCourse = c.course;
        s.frame.nextCheckpoint = c.next;
        s.frame.compassTarget = c.scenarioTarget;
        s.draw();
        const auto arrows = s.painter.imagesOf(hudStick7);
        // When pointing, the arrow (Stick7) is drawn twice and the mark (Stick9) once. Stick3 is
        // drawn in every case.
        ASSERT_EQ(arrows.size(), c.pointed ? 2u : 0u) << c.what;
        EXPECT_EQ(s.painter.imagesOf(hudStick9).size(), c.pointed ? 1u : 0u) << c.what;
        EXPECT_EQ(s.painter.imagesOf(hudStick3).size(), 1u) << c.what;
        if (c.pointed) {
            // Adding 720 keeps fmod's result in [0,360) for angles down to -720. Angles above 180
            // are then shifted down by 360 on both sides, so -270 and 90 compare equal.
            const float bearing = std::fmod(arrows[0].degrees() + 720.0f, 360.0f);
            EXPECT_NEAR(std::min(bearing, 360.0f - bearing) == bearing ? bearing : bearing - 360.0f,
                        c.bearing > 180 ? c.bearing - 360 : c.bearing, 0.01f)
                << c.what;
        }
    }
}

// The player looks out of the car as the onboard views do, along the
// core's -z with y up. Where a needle turned by `degrees` points on the
// dial, as a world direction: the dial's top is straight ahead, its right
// the screen's right (the sprites turn clockwise for positive angles).
Vec3 dialDirection(const Mat4& orientation, float degreesFromTop) {
    // The camera's right axis is read from the first column of the left-handed look-at matrix. The
    // needle's world direction is cos·flatAhead + sin·right, with flatAhead the heading stripped
    // of its y part.
    const Vec3 ahead = transformVector(Vec3{0, 0, -1}, orientation);
    const Vec3 eye{}, up{0, 1, 0};
    Mat4 view;
    D3DXMatrixLookAtLH(&view, &eye, &ahead, &up);
    const Vec3 right{view.m[0], view.m[4], view.m[8]};
    const Vec3 flatAhead = Vec3::removeAxisComponent(ahead, up).normalized();
    // 0.017453292 is π/180.
    const float a = degreesFromTop * 0.017453292f;
    return flatAhead * std::cos(a) + right * std::sin(a);
}

// The bearing arrow hangs down from its pivot at angle 0: a half turn more
// from the dial's top. The rose's N is at its top.
TEST(HudImages, TheArrowPointsTowardTheTargetAndTheRoseKeepsItsNorthAsTheCarTurns) {
    struct Case {
        const char* what;
        float x, z;  // the target in the car's own frame: ahead is -z, the screen's right -x
    } cases[] = {
        {"ahead-right", -30, -40},
        {"ahead-left", 30, -40},
        {"right", -50, 0},
        {"behind", 0, 50},
        {"behind-left", 20, 50},
    };
    Vec3 roseNorth;
    for (int step = 0; step < 12; ++step) {
        // The car turns a twelfth of a full turn each step.
        const float heading = 0.5235988f * static_cast<float>(step);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at step " << step);
            ImageScene s;
            s.core->orientation = Mat4::rotatedY(Mat4(), heading);
            s.core->position = {5, 2, -7};
            // The car-frame offset is rotated by the core's orientation, so the world direction
            // the arrow must match is known exactly.
            s.frame.compassTarget = s.core->position + transformVector(Vec3{c.x, 0, c.z}, s.core->orientation);
            s.draw();
            const Mat4& o = s.core->orientation;
            const Vec3 arrow = dialDirection(o, s.nth(hudStick7, 0).degrees() + 180.0f);
            const Vec3 toTarget =
                Vec3::removeAxisComponent(s.frame.compassTarget - s.core->position, Vec3{0, 1, 0}).normalized();
            EXPECT_NEAR(dot(arrow, toTarget), 1.0f, 1e-4f);
            const Vec3 north = dialDirection(o, s.nth(hudMeter5, 0).degrees());
            // The first case at step 0 records where the rose's N points. Every later case and
            // heading must agree with it, and the final check pins it to world -z.
            if (step == 0 && &c == cases) roseNorth = north;
            EXPECT_NEAR(dot(north, roseNorth), 1.0f, 1e-4f) << "the rose's N";
        }
    }
    EXPECT_NEAR(dot(roseNorth, Vec3{0, 0, -1}), 1.0f, 1e-5f);
}

TEST(HudImages, TargetStraightBelowLiftsTheElevationMarkBy31) {
    ImageScene s;
    s.core->position = {0, 10, 0};
    s.frame.compassTarget = {0, 0, 0};
    s.draw();
    // Meter4's origin: the mark and its shadow sit at +24/+32 and +33 before the 31 px lift.
    const SpriteVector m4{W - 410, H - 86};
    EXPECT_NEAR(s.nth(hudStick10, 0).at.y, m4.y + 33 - 31, 1e-3f);
    EXPECT_NEAR(s.nth(hudStick9, 0).at.y, m4.y + 32 - 31, 1e-3f);
    EXPECT_EQ(s.nth(hudStick9, 0).at.x, m4.x + 24);
    // The arrow is drawn again after the mark, so it lies on top.
    const auto& images = s.painter.images;
    size_t mark = 0, lastArrow = 0;
    // Only the last index of each image is kept, so lastArrow beyond mark shows the second arrow
    // call comes after the mark.
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].image == hudStick9) mark = i;
        if (images[i].image == hudStick7) lastArrow = i;
    }
    EXPECT_GT(lastArrow, mark);
}

TEST(HudImages, TitleFadesInAndOutOverFifteenFramesAndReversesMidway) {
    ImageScene s;
    s.frame.aboutOverlayShown = true;
    for (int i = 1; i <= 16; ++i) {
        s.draw();
        // Alpha climbs by 0x11 per frame from 0: frame 15 reaches 15 × 0x11 = 0xFF, and frame 16
        // stays there.
        const D3DCOLOR expected = i >= 15 ? 0xFFFFFFFF : 0x00FFFFFF + 0x11000000u * i;
        EXPECT_EQ(s.nth(hudTitle, 0).colour, expected) << i;
        EXPECT_EQ(s.nth(hudTitle, 0).at.x, W * 0.5f - 128) << i;
    }
    s.frame.aboutOverlayShown = false;
    // Fifteen hidden frames walk alpha back down from 0xFF to the hidden state, at which point no
    // title is drawn at all.
    for (int i = 1; i <= 15; ++i) s.draw();
    EXPECT_TRUE(s.painter.imagesOf(hudTitle).empty());
    EXPECT_EQ(s.state.titleOverlayColour, titleOverlayHidden);

    // Shown for five frames, hidden for two, shown again: it turns back
    // from the colour it reached.
    s.frame.aboutOverlayShown = true;
    for (int i = 0; i < 5; ++i) s.draw();
    s.frame.aboutOverlayShown = false;
    for (int i = 0; i < 2; ++i) s.draw();
    // Five shown frames reach 0x55, and two hidden ones bring it to 0x33. The next shown frame
    // then steps up to 0x44 from there instead of restarting from 0.
    EXPECT_EQ(s.state.titleOverlayColour, 0x33FFFFFFu);
    s.frame.aboutOverlayShown = true;
    s.draw();
    EXPECT_EQ(s.nth(hudTitle, 0).colour, 0x44FFFFFFu);
}

TEST(HudImages, CornersBackgroundsAndCameraFrame) {
    ImageScene s;
    s.frame.logState = hudLogRecording;
    s.frame.currentCourse = 1;
    s.draw();
    const auto corners = s.painter.imagesOf(hudEdge);
    ASSERT_EQ(corners.size(), 4u);
    // The four 16 x 16 quadrants of the edge image go to top-left, bottom-left, top-right and
    // bottom-right, in that call order.
    const SpriteRect sources[] = {{0, 0, 16, 16}, {0, 16, 16, 32}, {16, 0, 32, 16}, {16, 16, 32, 32}};
    const SpriteVector places[] = {{0, 0}, {0, H - 16}, {W - 16, 0}, {W - 16, H - 16}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(corners[i].source.has_value());
        EXPECT_EQ(corners[i].source->left, sources[i].left);
        EXPECT_EQ(corners[i].source->top, sources[i].top);
        EXPECT_EQ(corners[i].source->right, sources[i].right);
        EXPECT_EQ(corners[i].source->bottom, sources[i].bottom);
        EXPECT_EQ(corners[i].at.x, places[i].x);
        EXPECT_EQ(corners[i].at.y, places[i].y);
        EXPECT_EQ(corners[i].colour, 0xFFFFFFFFu);
    }
    const auto states = s.painter.imagesOf(hudState);
    ASSERT_EQ(states.size(), 7u);
    // Seven state icons are placed 24 px apart, starting at W-178.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(states[i].at.x, W - 178 + 24 * i);
    EXPECT_EQ(s.nth(hudViewState, 0).at.x, W - 212);
    EXPECT_EQ(s.nth(hudCheckPoint, 0).at.x, W - 80);
    EXPECT_EQ(s.nth(hudCheckPoint, 0).scaling->x, 0.5f);
    EXPECT_EQ(s.nth(hudState2, 0).at.x, W - 136);
    EXPECT_EQ(s.nth(hudCcd, 0).at.x, W - 489);
    EXPECT_EQ(s.nth(hudCcd, 0).at.y, H - 71);

    // No course: the log's background moves up; no course sign.
    s.frame.currentCourse = 0;
    s.draw();
    EXPECT_TRUE(s.painter.imagesOf(hudCheckPoint).empty());
    EXPECT_EQ(s.nth(hudState2, 0).at.x, W - 58);
    EXPECT_EQ(s.nth(hudState2, 0).at.y, 41);

    // The camera frame needs the rule and the meters.
    s.frame.rules.ccd = 0;
    s.draw();
    EXPECT_TRUE(s.painter.imagesOf(hudCcd).empty());
}

TEST(HudImages, WithoutChipsOrMetersTheMetersAndTheirSmoothingWait) {
    // Without a core the meters and rose are skipped, but the corners and camera frame still draw
    // inside a single begin/end image pair. With meters hidden, the yaw smoothing is not advanced,
    // so an angular velocity of 2 leaves it at 0.
    ImageScene s;
    s.frame.core = nullptr;
    s.draw();
    EXPECT_TRUE(s.painter.imagesOf(hudMeter1).empty());
    EXPECT_TRUE(s.painter.imagesOf(hudMeter5).empty());
    EXPECT_EQ(s.painter.imagesOf(hudEdge).size(), 4u);
    EXPECT_EQ(s.painter.imagesOf(hudCcd).size(), 1u);
    EXPECT_EQ(s.painter.imageBegins, 1);
    EXPECT_EQ(s.painter.imageEnds, 1);

    s.frame.core = s.core.get();
    s.frame.showMeter = false;
    s.core->angularVelocity = {0, 2, 0};
    s.draw();
    EXPECT_EQ(s.state.smoothedYawRate, 0.0f);
    EXPECT_TRUE(s.painter.imagesOf(hudCcd).empty());
}

}  // namespace
