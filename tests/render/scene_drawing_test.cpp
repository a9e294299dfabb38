// The drawing's pieces on the recording device with the game's own media:
// water tiles, rings, the camera's views, the chip meshes and scalings, and
// the small camera's read-back.

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chip_factory.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "platform/graphics/recording_render_device.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "render/chip_drawing.h"
#include "render/display_settings.h"
#include "render/frame_drawing.h"
#include "render/scene_assets.h"
#include "render/scene_device_hooks.h"
#include "render/view_matrices.h"
#include "scene_media_fixture.h"

namespace {

constexpr float pi = 3.14159265f;

// The game's media on one recording device, for every test here.
class SceneTest : public SceneMediaTest {
protected:
    void SetUp() override {
        waterTick = 0;
        SceneMediaTest::SetUp();
    }
    void TearDown() override {
        SceneMediaTest::TearDown();
        chipTableCount = 0;
        chipTable[0] = nullptr;
    }
    std::vector<CallRecord> worldTransforms() const {
        std::vector<CallRecord> out;
        for (const CallRecord& c : device->callsOf(DeviceCall::setTransform)) {
            if (c.a == D3DTS_WORLD) out.push_back(c);
        }
        return out;
    }
};

struct WaterCase {
    const char* name;
    float fogLevel;
    float eyeX;
    int tiles;
    float firstX;  // the first tile's x
};

class WaterTest : public SceneTest, public ::testing::WithParamInterface<WaterCase> {};

TEST_P(WaterTest, TilesAroundTheCameraCell) {
    const WaterCase& c = GetParam();
    displaySettings.fogLevel = c.fogLevel;
    drawWater(device, Vec3{c.eyeX, 5.0f, 0.0f});
    const std::vector<CallRecord> tiles = worldTransforms();
    ASSERT_EQ(static_cast<int>(tiles.size()), c.tiles);
    // Scaled 2 × 1 × 2, at the water's height, unswayed in the first frame.
    EXPECT_FLOAT_EQ(tiles[0].values[0], 2.0f);
    EXPECT_FLOAT_EQ(tiles[0].values[12], c.firstX);
    EXPECT_FLOAT_EQ(tiles[0].values[13], waterLevel);
    EXPECT_EQ(waterTick, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fog, WaterTest,
    ::testing::Values(WaterCase{"Fog300OneTile", 300.0f, 130.0f, 1, 120.0f},
                      WaterCase{"Fog600OneTile", 600.0f, 130.0f, 1, 120.0f},
                      WaterCase{"Fog1200TwoByTwo", 1200.0f, 130.0f, 4, -480.0f},
                      WaterCase{"Fog4800EightByEight", 4800.0f, 0.0f, 64, -4200.0f},
                      WaterCase{"CellTruncatesTowardZero", 300.0f, -59.9f, 1, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera far out or NaN (a script may warp a model anywhere) gives the
// cell INT_MIN, and its corner wraps in 32 bits as the game's first home
// had it; values a run sees keep their cells. Run under the sanitizers,
// an overflow here would be a finding.
TEST(WaterGridTest, AnyCameraPositionGivesADefinedCell) {
    const float nan = std::nanf("");
    struct Case {
        float x, z;
        float cellX, cellZ;
    } cases[] = {
        {130.0f, -59.9f, 120.0f, 0.0f},
        {-130.0f, 1.0e6f, -120.0f, 999960.0f},
        {nan, nan, 0.0f, 0.0f},                 // INT_MIN * 60 wraps to 0
        {3.4e38f, -3.4e38f, 0.0f, 0.0f},
        {2.0e11f, INFINITY, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const WaterGrid grid = waterGrid(600.0f, Vec3{c.x, 5.0f, c.z});
        EXPECT_EQ(grid.cellX, c.cellX);
        EXPECT_EQ(grid.cellZ, c.cellZ);
    }
}

TEST_F(SceneTest, RingStatesHideFadeOrShowTheRing) {
    struct Case {
        int state;
        int draws;
        float alpha;
    };
    for (Case c : {Case{0, 0, 0.0f}, Case{1, 1, 0.2f}, Case{2, 1, 0.7f}, Case{7, 1, 0.7f}}) {
        device->clearLog();
        drawRing(device, c.state, Vec3{0.0f, 0.3f, 1.0f}, Vec3{5, 6, 7}, Vec3{0, 90, 0}, 10.0f);
        ASSERT_EQ(static_cast<int>(worldTransforms().size()), c.draws) << c.state;
        if (c.draws == 0) continue;
        const CallRecord world = worldTransforms()[0];
        // Radius 10 draws the mesh at scale 2, turned 90 degrees about y.
        EXPECT_NEAR(world.values[2], -2.0f, 1e-5f);
        EXPECT_FLOAT_EQ(world.values[12], 5.0f);
        bool tinted = false;
        for (const DrawRecord& draw : device->draws) {
            const D3DMATERIAL8& m = draw.state.material;
            if (m.diffuse == D3DCOLORVALUE{0.0f, 0.3f, 1.0f, c.alpha} && m.ambient == m.diffuse) tinted = true;
        }
        EXPECT_TRUE(tinted) << c.state;
    }
}

// One chip standing at (10, 2, 20), turned 90 degrees about y so that its
// body +z points along world +x.
class CameraTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        world = std::make_unique<PhysicsWorld>(1.0f / 30.0f, 10);
        Chip* chip = world->addChip(0, 0, 0.6f, 0.2f, 0.6f, 0, 0, 0);
        ASSERT_NE(chip, nullptr);
        chip->position = Vec3{10.0f, 2.0f, 20.0f};
        chip->orientation = Mat4::rotatedY(Mat4::identity(), pi / 2.0f);
        chip->modelMeanPosition = chip->position;
        chipTable[0] = chip;
        chipTableCount = 1;
    }
    Chip& chip() { return *chipTable[0]; }
    std::unique_ptr<PhysicsWorld> world;
};

void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

TEST_F(CameraTest, ViewsFromAFixedPose) {
    struct Case {
        int view;
        int frames;
        Vec3 eye, lookAt, up;
    };
    const Case cases[] = {
        // Trailing: 8 back along the old direction, 2 above the model.
        {viewA, 1, {10, 4, 12}, {10, 2, 20}, {0, 1, 0}},
        // Onboard, settled: 4 behind and 0.8 above, looking 4 ahead.
        {viewC, 60, {14, 2.8f, 20}, {6, 2.8f, 20}, {0, 1, 0}},
        // Overhead: screen-up toward world -z.
        {viewE, 1, {10, 32, 20}, {10, 2, 20}, {0, 0, -1}},
        // The chip camera: 0.75 out along +z, looking along -z.
        {viewH, 1, {10.75f, 2, 20}, {7, 2, 20}, {0, 1, 0}},
        // Above 9: View J.
        {12, 60, {14, 2.8f, 20}, {6, 2.8f, 20}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        cameraState = CameraState{};
        cameraState.viewType = c.view;
        cameraState.eye = Vec3{10.0f, 2.0f, -80.0f};
        for (int i = 0; i < c.frames; ++i) advanceCameraPose();
        expectNear(cameraState.eye, c.eye, "eye");
        expectNear(cameraState.lookAt, c.lookAt, "look-at");
        expectNear(cameraState.up, c.up, "up");
        // Every computed view but H is where the scripted view starts.
        expectNear(cameraState.scriptedView.eye, c.view == viewH ? Vec3{} : c.eye, "scripted eye");
    }
    EXPECT_EQ(viewLetter(12), 'M');
    EXPECT_EQ(viewLetter(-1), 'X');
}

TEST_F(CameraTest, RoamingViewIsReplacedByDistanceOnlyAfterRFrames) {
    struct Case {
        float speed;
        int roamFrames;
        bool replaced;
        Vec3 eye;
    };
    const Vec3 far{10.0f, 2.0f, 200.0f};
    const Case cases[] = {
        // At rest r = 15: the eye is the model plus the three offsets.
        {0.0f, 15, true, {9, 4, 18}},
        {0.0f, 14, false, far},
        // At speed 60 r = 30: 2r ahead along the motion.
        {60.0f, 30, true, {69, 4, 18}},
        {60.0f, 29, false, far},
    };
    for (const Case& c : cases) {
        cameraState = CameraState{};
        cameraState.viewType = viewB;
        cameraState.eye = far;
        cameraState.roamFrames = c.roamFrames;
        chip().velocity = Vec3{c.speed, 0.0f, 0.0f};
        advanceCameraPose();
        expectNear(cameraState.eye, c.eye, c.replaced ? "re-placed" : "kept");
        EXPECT_EQ(cameraState.roamFrames, c.replaced ? 1 : c.roamFrames + 1);
    }
}

TEST_F(CameraTest, ChoosingTheViewAgainStepsToTheNextWholeRoot) {
    Chip* attached = world->addChip(0, 0, 0.6f, 0.2f, 0.6f, 0, 0, 0);
    Chip* broken = world->addChip(0, 0, 0.6f, 0.2f, 0.6f, 0, 0, 0);
    Chip* cut = world->addChip(0, 0, 0.6f, 0.2f, 0.6f, 0, 0, 0);
    ASSERT_TRUE(attached && broken && cut);
    attached->parent = &chip();
    broken->detachState = 2;
    cut->detachState = 1;
    chipTable[1] = attached;
    chipTable[2] = broken;
    chipTable[3] = cut;
    chipTableCount = 4;
    stepTargetChip();
    EXPECT_EQ(cameraState.targetChip, 3);
    stepTargetChip();
    EXPECT_EQ(cameraState.targetChip, 0);
    attached->parent = nullptr;
    for (int i = 1; i < 4; ++i) chipTable[i] = nullptr;
    ccdFieldOfView = 50.0f;
    resetCameraZoom();
    EXPECT_EQ(ccdFieldOfView, 17.188734f);
}

TEST_F(CameraTest, ChaseHeightSettlesAtAFifthOfTheBodyPointsHeight) {
    cameraState.viewType = viewD;
    for (int i = 0; i < 200; ++i) advanceCameraPose();
    // (0, 0.1 × 8, 8) in the body: 0.8 above the model; 0.2 of that.
    EXPECT_NEAR(cameraState.chaseHeight, 0.16f, 1e-4f);
    EXPECT_NEAR(cameraState.eye.y, 2.16f, 1e-4f);
}

TEST_F(CameraTest, DegenerateLookAtKeepsTheLastViewAndNoChipsHoldTheCamera) {
    cameraState.viewType = viewE;
    updateCamera(device, 640, 480);
    const Mat4 last = cameraState.viewMatrix;
    cameraState.viewType = -1;
    cameraState.scriptedView = ViewPose{Vec3{1, 2, 3}, Vec3{1, 2, 3}, Vec3{0, 1, 0}};
    updateCamera(device, 640, 480);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cameraState.viewMatrix.m[i], last.m[i]);
    cameraState.scriptedView = ViewPose{Vec3{1, 2, 3}, Vec3{1, 9, 3}, Vec3{0, 1, 0}};
    updateCamera(device, 640, 480);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cameraState.viewMatrix.m[i], last.m[i]);

    chipTableCount = 0;
    cameraState.eye = Vec3{4, 5, 6};
    expectNear(advanceCameraPose(), Vec3{4, 5, 6}, "held");
    // A target beyond the table follows chip 0 again.
    chipTableCount = 1;
    cameraState.targetChip = 40;
    advanceCameraPose();
    EXPECT_EQ(cameraState.targetChip, 0);
}

// After View E the roaming eye stays straight above the model until it is
// re-placed. A car creeping about under it moves the look-at by far less
// than the eye's height: the picture holds still rather than spinning with
// each small move. A car well off to the side is looked at as ever.
TEST_F(CameraTest, TheRoamingViewsHoldStillAboveACarCreepingUnderTheOverheadEye) {
    struct Case {
        int view;
        float away;  // how far from the spot under the eye the car creeps about
        bool held;
    };
    const Case cases[] = {{viewB, 0.02f, true}, {viewG, 0.02f, true}, {viewB, 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << ", " << c.away << " away");
        cameraState = CameraState{};
        const Vec3 spot = chip().position;
        chip().modelMeanPosition = spot;
        cameraState.viewType = viewE;
        updateCamera(device, 640, 480);
        const Mat4 overhead = cameraState.viewMatrix;
        // View E itself looks straight down from 30 above, the picture's up
        // toward -z.
        Mat4 expected;
        const Vec3 above = spot + Vec3{0, 30, 0}, north{0, 0, -1};
        D3DXMatrixLookAtLH(&expected, &above, &spot, &north);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(overhead.m[i], expected.m[i]) << "View E, element " << i;
        cameraState.viewType = c.view;
        for (int frame = 1; frame <= 20; ++frame) {
            const float a = 2.4f * static_cast<float>(frame);
            chip().modelMeanPosition = spot + Vec3{std::cos(a), 0.0f, std::sin(a)} * c.away;
            updateCamera(device, 640, 480);
            bool same = true;
            for (int i = 0; i < 16; ++i) same = same && cameraState.viewMatrix.m[i] == overhead.m[i];
            EXPECT_EQ(same, c.held) << "frame " << frame;
        }
        EXPECT_EQ(cameraState.roamFrames, 20) << "not re-placed meanwhile";
    }
    chip().modelMeanPosition = chip().position;
}

TEST_F(CameraTest, DepthTintsTheLightAndTheSky) {
    expectNear(depthTint(-3.0f), Vec3{1, 1, 1}, "at -3");
    expectNear(depthTint(-503.0f), Vec3{0.0f, 0.5f, 0.375f}, "at -503");
    expectNear(depthTint(-5000.0f), Vec3{0, 0, 0}, "deep");
    cameraState.viewType = -1;
    cameraState.scriptedView = ViewPose{Vec3{0, -503, 0}, Vec3{0, -503, 10}, Vec3{0, 1, 0}};
    updateCamera(device, 640, 480);
    expectNear(lightColor, Vec3{0.0f, 0.5f, 0.375f}, "light colour");
    // Under water the sky shows its material colour alone, drawn without
    // depth.
    bool skyDrawn = false;
    for (const DrawRecord& draw : device->draws) {
        if (draw.state.renderStates[D3DRS_ZENABLE] != 0) continue;
        skyDrawn = true;
        EXPECT_EQ(draw.state.stageStates[0][D3DTSS_COLOROP], D3DTOP_DISABLE);
        EXPECT_NEAR(draw.state.material.ambient.g, 230.0f / 255.0f * 0.5f, 1e-5f);
    }
    EXPECT_TRUE(skyDrawn);
    lightColor = Vec3{1, 1, 1};
}

TEST_F(CameraTest, WheelBlursAboveSixtyDegreesAFrame) {
    ChipLink link;
    link.axis = Vec3{0.0f, 1.0f, 0.0f};
    Chip& wheel = chip();
    wheel.orientation = Mat4::identity();
    wheel.meshKind = meshWheel;
    wheel.ownLink = &link;
    const float limit = (pi / 3.0f) / world->frameTime;
    wheel.angularVelocity = Vec3{0.0f, limit, 0.0f};
    EXPECT_EQ(chipDrawSlot(wheel), meshWheel);
    wheel.angularVelocity = Vec3{0.0f, -limit * 1.01f, 0.0f};
    EXPECT_EQ(chipDrawSlot(wheel), meshWheel2);
    wheel.meshKind = meshNWheel;
    EXPECT_EQ(chipDrawSlot(wheel), meshNWheel2);
    // Spin about another axis is no wheel turn.
    wheel.angularVelocity = Vec3{limit * 2.0f, 0.0f, 0.0f};
    EXPECT_EQ(chipDrawSlot(wheel), meshNWheel);
    wheel.ownLink = nullptr;
}

TEST_F(CameraTest, OptionsPickMeshesAndScales) {
    Chip& c = chip();
    struct SlotCase {
        int meshKind;
        float option;
        int slot;
    };
    for (SlotCase s : {SlotCase{meshType0, 2.5f, meshType0}, SlotCase{meshType0, 3.0f, meshType3},
                       SlotCase{meshType0, 6.0f, meshType0}, SlotCase{meshJet, 1.0f, meshJet2},
                       SlotCase{meshJet, 2.0f, meshJet2}, SlotCase{meshJet, 3.0f, meshJet}}) {
        c.meshKind = s.meshKind;
        c.option = s.option;
        EXPECT_EQ(chipDrawSlot(c), s.slot) << s.meshKind << " option " << s.option;
    }
    EXPECT_FLOAT_EQ(jet2Scale(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(jet2Scale(1000.0f), 2.0f);
    EXPECT_FLOAT_EQ(jet2Scale(-1000.0f), 2.0f);

    struct TyreCase {
        float option, effect;
        bool drawn;
        Vec3 scaling;
    };
    c.meshKind = meshWheel;
    for (TyreCase t : {TyreCase{0, 1, false, {}}, TyreCase{0, 3, true, {0.51f, 3, 0.51f}},
                       TyreCase{2, 20, true, {1, 10, 1}}, TyreCase{1, 0.5f, true, {0.75f, 1, 0.75f}},
                       TyreCase{7, 3, true, {1, 1, 1}}, TyreCase{7, 1, false, {}}}) {
        c.option = t.option;
        c.effect = t.effect;
        Vec3 scaling;
        ASSERT_EQ(tyreScaling(c, scaling), t.drawn) << t.option << " " << t.effect;
        if (t.drawn) expectNear(scaling, t.scaling, "tyre");
    }
}

TEST_F(CameraTest, JetTwoIsDrawnAtItsPowerScaleAndChipsInTheirColours) {
    Chip& c = chip();
    c.meshKind = meshJet;
    c.option = 1.0f;
    c.color = static_cast<float>(0x336699);
    c.worldMatrix = Mat4::identity();
    for (float power : {0.0f, 1000.0f}) {
        c.power = power;
        device->clearLog();
        drawChip(c);
        ASSERT_FALSE(device->draws.empty());
        const float expected = power == 0.0f ? 0.5f : 2.0f;
        EXPECT_NEAR(device->draws[0].state.transforms[D3DTS_WORLD][5], expected, 1e-5f) << power;
        const D3DCOLORVALUE colour{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
        EXPECT_EQ(device->draws[0].state.material.diffuse, colour);
        EXPECT_EQ(device->draws[0].state.material.ambient, colour);
    }
    // A hidden cowl draws nothing.
    c.meshKind = meshType0;
    displaySettings.showCowl = 0;
    device->clearLog();
    drawChip(c);
    EXPECT_TRUE(device->draws.empty());
}

// ---- Read-back -------------------------------------------------------------

TEST(CcdSample, PixelsOfBothSizes) {
    struct Case {
        std::vector<uint8_t> bytes;
        int size;
        int sample;
    };
    const Case cases[] = {
        {{8, 128, 255, 0}, 4, 32257},      // B G R X: (31 << 10) | (16 << 5) | 1
        {{0xFF, 0xFF}, 2, 0x7FFF},         // 5-6-5 white: green keeps its top five bits
        {{0x00, 0xF8}, 2, 31 << 10},       // 5-6-5 red
        {{0x20, 0x00}, 2, 0},              // the lowest green bit is dropped
    };
    for (const Case& c : cases) {
        int sample = -1;
        ASSERT_TRUE(ccdSampleFromPixel(c.bytes.data(), c.size, sample));
        EXPECT_EQ(sample, c.sample);
    }
    int sample = 5;
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_FALSE(ccdSampleFromPixel(three, 3, sample));
    EXPECT_EQ(sample, 5);
}

TEST(CcdSample, ColumnsFirstAndNothingReadOutsideTheBuffer) {
    const int width = 600, height = 100, pitch = width * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch) * height, 0);
    auto paint = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    const int left = width - 489, top = height - 71;
    paint(left + 1, top, 255, 0, 0);  // column 1, row 0
    paint(left, top + 1, 0, 255, 0);  // column 0, row 1
    CcdImage image{};
    ASSERT_TRUE(readCcdSamples(bits.data(), pitch, width, height, left, top, image));
    EXPECT_EQ(image.samples[1 * 64 + 0], 31 << 10);
    EXPECT_EQ(image.samples[0 * 64 + 1], 31 << 5);
    EXPECT_EQ(image.samples[0], 0);
    // Under 71 rows the block would start above the buffer; an unknown pixel
    // size is not read either: the image stays.
    image.samples[0] = 1234;
    EXPECT_FALSE(readCcdSamples(bits.data(), pitch, width, 70, left, 70 - 71, image));
    EXPECT_FALSE(readCcdSamples(bits.data(), width * 3, width, height, left, top, image));
    EXPECT_EQ(image.samples[0], 1234);
}

TEST_F(SceneTest, BackBufferReadBackTakesTheCameraCorner) {
    std::vector<uint8_t>& pixels = device->backBufferPixels();
    const int left = 640 - 489, top = 480 - 71;
    uint8_t* p = &pixels[(static_cast<size_t>(top) * 640 + left) * 4];
    p[0] = 8;
    p[1] = 128;
    p[2] = 255;
    ccdImage = CcdImage{};
    ASSERT_TRUE(readBackCcd(device, 640, 480));
    EXPECT_EQ(ccdImage.samples[0], 32257);
    EXPECT_FALSE(device->callsOf(DeviceCall::unlockRect).empty());
    EXPECT_FALSE(device->callsOf(DeviceCall::releaseSurface).empty());
}

TEST(MarkerOrder, FarFirstAndNonFiniteLast) {
    MarkerDepth depths[5] = {{3.0f, 0}, {NAN, 1}, {50.0f, 2}, {-4.0f, 3}, {INFINITY, 4}};
    sortMarkerDepths(depths, 5);
    EXPECT_EQ(depths[0].slot, 2);
    EXPECT_EQ(depths[1].slot, 0);
    EXPECT_EQ(depths[2].slot, 3);
    EXPECT_FALSE(std::isfinite(depths[3].depth));
    EXPECT_FALSE(std::isfinite(depths[4].depth));
}

TEST(SmallViews, PlacesTruncatedFromTheBottomRight) {
    const SmallViewports v = smallViewports(1024, 768);
    EXPECT_EQ(v.compass.x, 1024u - 395u);
    EXPECT_EQ(v.camera.x, 1024u - 489u);
    EXPECT_EQ(v.camera.y, 768u - 71u);
    EXPECT_EQ(v.camera.width, 64u);
    EXPECT_EQ(v.full.width, 1024u);
}

}  // namespace

namespace {

// A media folder without "Stick5.png": the images before it load, the rest
// stay empty, and the device slot fails.
TEST(SceneResources, MissingImageFailsAndLeavesTheRestEmpty) {
    const std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/qv_media_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const auto& entry : std::filesystem::directory_iterator(sceneResourcesFolder())) {
        if (entry.path().filename() == "Stick5.png") continue;
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    }
    RecordingRenderDevice device(640, 480);
    constructSceneObjects();
    ASSERT_EQ(loadSceneAssets(&device, folder.c_str()), 0);
    EXPECT_LT(acquireSceneResources(&device, folder.c_str(), nullptr), 0);
    for (int i = 0; i < hudImageCount; ++i) EXPECT_EQ(hudTextures.has(i), i < hudStick5) << hudImageFileNames[i];
    // A reset needs every default-pool object gone: slot 7 lets go of all.
    releaseSceneResources(&device);
    EXPECT_EQ(device.Reset(800, 600), 0);
    unloadSceneAssets();
    freeSceneObjects();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace
