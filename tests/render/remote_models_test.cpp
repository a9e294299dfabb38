// Other players' models on the recording device with the game's own meshes:
// the roots carried between snapshots, the blend halfway, the meshes and
// scalings chosen from the records, hidden cowls and ghosts, the markers.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/game_records.h"
#include "net/remote_players.h"
#include "physics/chip.h"
#include "platform/graphics/recording_render_device.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/remote_models.h"
#include "render/scene_assets.h"
#include "render/scene_device_hooks.h"
#include "scene_media_fixture.h"

namespace {

// One snapshot: records appended in order, as a sender lays them out.
struct Snapshot {
    // Records are appended back to back with no header; receive() copies exactly these bytes into
    // the slot's snapshot buffer.
    std::vector<uint8_t> bytes;
    Snapshot& root(int index, Vec3 position) {
        RootPositionRecord r;
        // The record's index is offset by rootRecordBase, so root(0, ...) writes rootRecordBase
        // itself and root(5, ...) writes rootRecordBase + 5.
        r.index = static_cast<int16_t>(rootRecordBase + index);
        r.position = position;
        const size_t at = bytes.size();
        // The buffer grows first so the encoder can write the new record in place at the old end.
        bytes.resize(at + rootPositionRecordBytes);
        encodeRootPosition(r, bytes.data() + at);
        return *this;
    }
    Snapshot& chip(int type, int option = 0, uint8_t flags = 0, Vec3 offset = {}, uint16_t color = 0x7FFF,
                   int rootIndex = 0) {
        ChipStateRecord r;
        r.rootIndex = rootIndex;
        r.type = type;
        r.option = static_cast<uint8_t>(option);
        r.flags = flags;
        r.color = color;
        // Offsets go out in hundredths, rounded: an offset of {0, 0, 1} is sent as {0, 0, 100}.
        r.offset[0] = static_cast<int16_t>(std::lround(offset.x * 100.0f));
        r.offset[1] = static_cast<int16_t>(std::lround(offset.y * 100.0f));
        r.offset[2] = static_cast<int16_t>(std::lround(offset.z * 100.0f));
        r.quaternion[3] = 100;
        const size_t at = bytes.size();
        bytes.resize(at + chipStateRecordBytes);
        encodeChipState(r, bytes.data() + at);
        return *this;
    }
};

class RemoteModelTest : public SceneMediaTest {
protected:
    void SetUp() override {
        SceneMediaTest::SetUp();
        // The remote slots outlive each test, so the current and previous copies of every slot are
        // cleared before slot 0 is filled in.
        for (int i = 0; i < remotePlayerSlots; ++i) {
            remotePlayers[i] = RemotePlayer{};
            previousRemotePlayers[i] = RemotePlayer{};
        }
        remotePlayers[0].playerId = 7;
        remotePlayers[0].color = 0xFF0000;
        std::strcpy(remotePlayers[0].name, "Ann");
    }
    void TearDown() override {
        SceneMediaTest::TearDown();
        // The jet flame test installs its own flame drawer, so it is cleared here and later tests
        // start without it.
        remoteFlameDrawer = nullptr;
    }

    // What the receiver does with a model state of slot 0 arriving at `at`.
    static void receive(const Snapshot& s, uint32_t at) {
        RemotePlayer& current = remotePlayers[0];
        // The old state is kept as the previous copy before it is overwritten, which gives the
        // draw two states to blend or extrapolate between.
        previousRemotePlayers[0] = current;
        std::memcpy(current.snapshot, s.bytes.data(), s.bytes.size());
        current.receiveTime = at;
        // The stored length counts messageTypeBytes on top of the payload; when two states differ
        // in length, the draw takes one full step to the new state instead of blending.
        current.snapshotLength = static_cast<int>(s.bytes.size()) + messageTypeBytes;
    }
    static void draw(uint32_t now) {
        // The log is cleared first, so drawsOf() and device->draws show only this one frame.
        device->clearLog();
        drawRemoteModel(0, now);
    }
    // The draws of one mesh slot, in order (a mesh of two subsets draws twice).
    static std::vector<DrawRecord> drawsOf(int slot) {
        std::vector<DrawRecord> out;
        MeshAsset* mesh = meshForSlot(slot);
        for (const DrawRecord& d : device->draws) {
            // A draw belongs to a slot when it used that mesh's vertex buffer; a slot without a
            // mesh yields no draws.
            if (mesh && d.state.streamSource == mesh->vertexBuffer) out.push_back(d);
        }
        return out;
    }
    static Vec3 translationOf(const DrawRecord& d) {
        const auto& m = d.state.transforms[D3DTS_WORLD];
        // Elements 12 to 14 of the world matrix hold the translation.
        return Vec3{m[12], m[13], m[14]};
    }
};

void expectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST_F(RemoteModelTest, RootsAreCarriedOnAndANewPlayerStandsWhereItIs) {
    Snapshot first;
    first.root(0, {10, 0, 0}).chip(ChipType::core);
    receive(first, 1000);
    draw(1000);
    // A first snapshot has nothing earlier: drawn where it is, not at twice.
    expectNear(remotePlayers[0].rootPosition, {10, 0, 0}, "first snapshot");

    Snapshot second;  // another length: no blending, one full step on
    second.root(0, {12, 0, 0}).chip(ChipType::core).chip(ChipType::chip, 0, 0, {0, 0, 1});
    receive(second, 1200);
    draw(1300);
    // The chip count changes from one to two, so the weights jump fully to the new state instead
    // of blending.
    EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[0], 0.0f);
    EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[1], 1.0f);
    // E = 12 + (12 - 10) = 14, averaged with last frame's 10.
    expectNear(remotePlayers[0].rootPosition, {12, 0, 0}, "averaged");
    expectNear(remotePlayers[0].rootExtrapolations[0], {14, 0, 0}, "extrapolated");
    // A second frame on the same pair of snapshots reaches the extrapolated 14, and the chip's
    // offset of (0, 0, 1) puts it at z = 1.
    draw(1333);
    expectNear(remotePlayers[0].rootPosition, {14, 0, 0}, "settled one step on");
    ASSERT_EQ(drawsOf(meshChip).size(), 1u);
    expectNear(translationOf(drawsOf(meshChip)[0]), {14, 0, 1}, "chip at its offset");
}

TEST_F(RemoteModelTest, HalfwayBetweenSnapshotsBlendsOffsetsAndColours) {
    Snapshot a;
    // Colour 0x001F has only its low five bits set; 0x7C00 has only bits 10 to 14 set.
    a.root(0, {0, 0, 0}).chip(ChipType::core).chip(ChipType::chip, 0, 0, {0, 0, 1}, 0x001F);
    receive(a, 1000);
    draw(1000);
    Snapshot b;
    b.root(0, {0, 0, 0}).chip(ChipType::core).chip(ChipType::chip, 0, 0, {0, 0, 3}, 0x7C00);
    receive(b, 1200);
    draw(1300);  // age 100 of a 200 ms period
    EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[0], 0.5f);
    EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[1], 0.5f);
    const std::vector<DrawRecord> chips = drawsOf(meshChip);
    ASSERT_EQ(chips.size(), 1u);
    // Offsets of 1 and 3 at weights of 0.5 each give 2.
    expectNear(translationOf(chips[0]), {0, 0, 2}, "offset halfway");
    const D3DCOLORVALUE& colour = chips[0].state.material.diffuse;
    // Each full channel of 31 is 31/32, and it is halved by its weight of 0.5, on red from b and
    // on blue from a.
    EXPECT_NEAR(colour.r, 31.0f / 32.0f * 0.5f, 1e-5f);
    EXPECT_NEAR(colour.b, 31.0f / 32.0f * 0.5f, 1e-5f);
}

// The blend between two states 200 ms apart by the frame's time; a state
// that arrived after the frame read its time is just in, not a whole period
// on.
TEST_F(RemoteModelTest, TheBlendFollowsTheFramesTimeSinceTheLastState) {
    struct Case {
        uint32_t frameMs;
        float c;
    };
    // The weight is (frame − 1200) / 200, held between 0 and 1: 1250 gives 0.25 and 1399 gives
    // 0.995. Frames at or before 1200 read their time before the state arrived, so they give 0.
    const Case cases[] = {{1200, 0.0f}, {1250, 0.25f}, {1399, 0.995f}, {1400, 1.0f}, {5000, 1.0f},
                          {1199, 0.0f}, {1150, 0.0f}};
    Snapshot s;
    s.root(0, {0, 0, 0}).chip(ChipType::core);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameMs);
        // Both receives run on every case, so each frame sees the same 1000/1200 pair; the lengths
        // match, so blending applies.
        receive(s, 1000);
        receive(s, 1200);
        draw(c.frameMs);
        EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[1], c.c);
        EXPECT_FLOAT_EQ(remotePlayers[0].chipWeights[0], 1.0f - c.c);
    }
}

TEST_F(RemoteModelTest, WheelCodesPickTyreScalings) {
    struct Case {
        int option;
        bool tyre;
        Vec3 scaling;
    };
    const Case cases[] = {
        {6, true, {1, 1, 1}},             // mode 2, s 1
        {0x44, true, {0.51f, 2.698f, 0.51f}},  // mode 0, s 17 × 0.1587
        {1, true, {0.75f, 1, 0.75f}},
        {0, false, {}},
        {3, false, {}},
        {0xFF, true, {1, 1, 1}},          // mode 3, s clamped to 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Vec3 scaling;
        ASSERT_EQ(remoteTyreScaling(c.option, scaling), c.tyre);
        if (c.tyre) expectNear(scaling, c.scaling, "scaling");
    }
    Snapshot s;
    s.root(0, {0, 0, 0}).chip(ChipType::wheel, 0x44);
    receive(s, 1000);
    draw(1000);
    const std::vector<DrawRecord> tyre = drawsOf(meshWheelT);
    const std::vector<DrawRecord> wheel = drawsOf(meshWheel);
    ASSERT_FALSE(tyre.empty());
    ASSERT_FALSE(wheel.empty());
    // Element 5 is the y scale and element 0 is the x scale, the same values the tyre case above
    // expects for 0x44.
    EXPECT_NEAR(wheel[0].state.transforms[D3DTS_WORLD][5], 2.698f, 1e-3f) << "the wheel shares the tyre's scaling";
    EXPECT_NEAR(wheel[0].state.transforms[D3DTS_WORLD][0], 0.51f, 1e-5f);
}

TEST_F(RemoteModelTest, CowlsGhostsAndArmsFollowTheSwitches) {
    Snapshot s;
    s.root(0, {0, 0, 0}).chip(ChipType::core);
    // Options 0 to 5 each select their own mesh, meshType0 + option.
    for (int option = 0; option <= 5; ++option) s.chip(ChipType::cowl, option);
    s.chip(ChipType::frame, 1).chip(ChipType::arm);
    receive(s, 1000);

    draw(1000);
    for (int option = 0; option <= 5; ++option) EXPECT_EQ(drawsOf(meshType0 + option).size(), 1u) << option;
    EXPECT_TRUE(drawsOf(meshChip2).empty()) << "a ghost frame is hidden";
    // Nine chips are counted: the core, six cowls, the frame and the arm. The hidden ghost frame
    // still counts.
    EXPECT_EQ(remotePlayers[0].chipCount, 9);
    EXPECT_EQ(remotePlayers[0].arms, 1);
    // A second draw of the same state must still give one arm; a count that piled up across frames
    // would give two.
    draw(1000);
    EXPECT_EQ(remotePlayers[0].arms, 1) << "counted again each frame";

    displaySettings.showCowl = 0;
    displaySettings.showGhost = 1;
    draw(1000);
    EXPECT_TRUE(drawsOf(meshType0).empty());
    EXPECT_EQ(drawsOf(meshChip2).size(), 1u);
    // The count of three is the core, the ghost frame and the arm.
    EXPECT_EQ(remotePlayers[0].chipCount, 3) << "hidden cowls are not counted";

    // The marker of a player with arms.
    cameraState.viewMatrix = Mat4::identity();
    device->clearLog();
    drawPlayerMarker(0, 30.0f);
    // A player with arms is marked with the arm mesh instead of the plain one.
    EXPECT_EQ(drawsOf(meshUserArm).size(), 1u);
    EXPECT_TRUE(drawsOf(meshUser).empty());
}

TEST_F(RemoteModelTest, MarkersScaleWithDepthAndSkipWhatTheyCannotShow) {
    struct Case {
        float markerSize, depth, scale;
    };
    for (Case c : {Case{2, 30, 1.0f}, Case{2, 100, 2.0f}, Case{1, 40, 4.0f}, Case{0.5f, 10, 0.5f}}) {
        // The cases are 2 at 30 → 1, 2 at 100 → 2, 1 at 40 → 4 and 0.5 at 10 → 0.5.
        EXPECT_FLOAT_EQ(playerMarkerScale(c.markerSize, c.depth), c.scale) << c.markerSize << " " << c.depth;
    }
    Snapshot s;
    s.root(0, {5, 1, 5}).chip(ChipType::core);
    receive(s, 1000);
    draw(1000);
    cameraState.viewMatrix = Mat4::identity();
    device->clearLog();
    // There is no clearLog between these calls, so each empty check also shows that the earlier
    // skipped call drew nothing.
    drawPlayerMarker(0, -1.0f);
    EXPECT_TRUE(device->draws.empty()) << "behind the camera";
    displaySettings.markerSize = 0.0f;
    drawPlayerMarker(0, 10.0f);
    EXPECT_TRUE(device->draws.empty()) << "markers off";
    displaySettings.markerSize = 2.0f;
    drawPlayerMarker(0, 30.0f);
    const std::vector<DrawRecord> marker = drawsOf(meshUser);
    ASSERT_EQ(marker.size(), 1u);
    // One chip: raised by 1^(1/3) / 3 + 1.2, then half the scale.
    expectNear(translationOf(marker[0]), {5, 1 + 1.0f / 3.0f + 1.2f + 0.5f, 5}, "marker point");
    // Slot 0's colour 0xFF0000, set in SetUp, appears as a full red emissive.
    EXPECT_FLOAT_EQ(marker[0].state.material.emissive.r, 1.0f);
}

TEST_F(RemoteModelTest, HostileRecordsStayInsideTheSlot) {
    Snapshot s;
    // A NaN root must not place its chip or reach any matrix.
    s.root(0, {NAN, 0, 0}).chip(ChipType::core);   // a root that is nowhere
    s.root(1, {1, 2, 3}).chip(ChipType::chip, 0, 0, {}, 0x7FFF, 1);
    // This chip names root 5, which no record places, so it is skipped and not drawn at the
    // origin.
    s.chip(ChipType::chip, 0, 0, {}, 0x7FFF, 5);     // a root never placed
    receive(s, 1000);
    draw(1000);
    const std::vector<DrawRecord> drawn = drawsOf(meshChip);
    ASSERT_EQ(drawn.size(), 1u) << "only the chip of a finite, placed root";
    expectNear(translationOf(drawn[0]), {1, 2, 3}, "placed root");
    // All three chip records are counted even though only one is drawn.
    EXPECT_EQ(remotePlayers[0].chipCount, 3);
    EXPECT_FLOAT_EQ(remotePlayers[0].rootExtrapolations[0].x, 0.0f) << "a non-finite root is never kept";
    for (const DrawRecord& d : device->draws) {
        // Every world matrix on the device, not only the chip draws, must stay finite.
        for (float v : d.state.transforms[D3DTS_WORLD]) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(RemoteModelTest, JetFlamesComeAfterWithTheirLengthAndDirection) {
    // The vector is static so that the captureless lambda below can reach it; it is cleared
    // because it keeps its contents between runs.
    static std::vector<float> lengths;
    lengths.clear();
    remoteFlameDrawer = [](int kind, const Mat4&, float length, int) {
        EXPECT_EQ(kind, 0);
        lengths.push_back(length);
    };
    Snapshot s;
    s.root(0, {0, 0, 0}).chip(ChipType::core).chip(ChipType::jet, 50).chip(ChipType::jet, 25, chipFlagReverse);
    // A spinning jet is drawn with the Jet2 mesh at its option × 0.1 (20 gives 2) and has no
    // flame.
    s.chip(ChipType::jet, 20, chipFlagSpinning);  // drawn as Jet2, no flame
    receive(s, 1000);
    draw(1000);
    ASSERT_FALSE(drawsOf(meshJet2).empty());
    EXPECT_NEAR(drawsOf(meshJet2)[0].state.transforms[D3DTS_WORLD][0], 2.0f, 1e-5f) << "scale code × 0.1";
    // Flames are only drawn by this separate call after the model draw, so the lengths are read
    // after it.
    drawRemoteJetFlames();
    ASSERT_EQ(lengths.size(), 2u);
    // Option 50 gives a length of 1 and option 25 gives 0.5, a factor of 0.02; chipFlagReverse
    // makes the second length negative.
    EXPECT_FLOAT_EQ(lengths[0], 1.0f);
    EXPECT_FLOAT_EQ(lengths[1], -0.5f);
}

}  // namespace
