// Shadows on the recording device: the colour and fade over land and water,
// the triangles and depths that get none, the chips that cast none, the
// states left behind; and that the fast shadows' land query leaves the
// physics as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect_test_scene.h"
#include "common/game_random.h"
#include "physics/generated_land.h"
#include "physics/generated_models.h"
#include "render/chip_shadows.h"

namespace {

using namespace effect_test;

struct Fan {
    uint32_t alpha;
    float y;  // of its first vertex
    int points;
};

// The fans drawn, land ones (y above the water) and water ones apart.
std::vector<Fan> fans(RecordingRenderDevice& device) {
    std::vector<Fan> out;
    for (const DrawRecord& draw : device.draws) {
        if (draw.call.a != D3DPT_TRIANGLEFAN) continue;
        const std::vector<LineVertex> v = lineVertices(draw);
        EXPECT_EQ(draw.call.c + 2, v.size());
        for (const LineVertex& p : v) EXPECT_EQ(p.color & 0xFFFFFFu, 0x111111u);
        out.push_back({v[0].color >> 24, v[0].y, static_cast<int>(v.size())});
    }
    return out;
}

bool isWaterFan(const Fan& f) { return std::fabs(f.y - (waterLevel - 0.01f)) < 1e-4f; }

int countFans(const std::vector<Fan>& all, bool water) {
    int n = 0;
    for (const Fan& f : all) n += isWaterFan(f) == water ? 1 : 0;
    return n;
}

void expectStatesRestored(const RecordingRenderDevice& device) {
    const uint32_t* rs = device.state().renderStates;
    EXPECT_EQ(rs[D3DRS_CULLMODE], D3DCULL_CCW);
    EXPECT_EQ(rs[D3DRS_ZFUNC], D3DCMP_LESSEQUAL);
    EXPECT_EQ(rs[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(rs[D3DRS_ZWRITEENABLE], 1u);
}

TEST(ChipShadow, PanelRestingOnFlatLandIsDrawnAt136OverTheFaceUnderIt) {
    for (bool fast : {true, false}) {
        Scene scene;
        scene.context.fastShadow = fast;
        scene.setLand(0.0f);
        Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.0f, 1.0f));
        listFacesNear(*scene.world.land, chip->position, 2.0f);
        drawChipShadow(scene.context, *chip);
        const std::vector<Fan> all = fans(scene.recording());
        ASSERT_EQ(countFans(all, false), 1) << "fast " << fast;  // one of the two faces lies under it
        EXPECT_EQ(all[0].alpha, 136u);
        EXPECT_EQ(all[0].points, 4);
        EXPECT_NEAR(all[0].y, 0.0f, 1e-5f);
        // The states of the draw.
        const DrawRecord& draw = scene.recording().draws[0];
        EXPECT_EQ(draw.state.renderStates[D3DRS_LIGHTING], 0u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_ZWRITEENABLE], 0u);
        EXPECT_EQ(draw.state.renderStates[D3DRS_ZFUNC], static_cast<uint32_t>(D3DCMP_LESS));
        EXPECT_EQ(draw.state.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
        EXPECT_EQ(draw.state.vertexShader, fvfLine);
        EXPECT_FALSE(draw.state.textures[0].valid());
        expectStatesRestored(scene.recording());
    }
}

// The height of a flat panel's outline above the surface where its shadow
// fades out: 8.94 over land (2.68 fast), 11.18 over water (3.35 fast).
struct FadeCase {
    bool fast;
    bool water;
    float fadeHeight;
};

TEST(ChipShadow, FadesOutAtItsHeightOverLandAndWater) {
    const FadeCase cases[] = {{false, false, 8.944f}, {true, false, 2.683f}, {false, true, 11.180f},
                              {true, true, 3.354f}};
    for (const FadeCase& c : cases) {
        for (float offset : {-0.05f, 0.05f}) {
            Scene scene;
            scene.context.fastShadow = c.fast;
            // Land far below the water, or water far below the land: only
            // the surface under test is near the chip.
            const float surface = c.water ? waterLevel : 0.0f;
            if (!c.water) scene.setLand(0.0f);
            Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, surface + c.fadeHeight + offset, 1.0f));
            if (!c.water) listFacesNear(*scene.world.land, chip->position, 50.0f);
            // Over land the model's query must reach the land below it.
            chip->modelRadius = 50.0f;
            drawChipShadow(scene.context, *chip);
            const std::vector<Fan> all = fans(scene.recording());
            SCOPED_TRACE(testing::Message() << "fast " << c.fast << " water " << c.water << " offset " << offset);
            if (c.water) {
                ASSERT_EQ(countFans(all, true), offset < 0 ? 1 : 0);
                if (offset < 0) {
                    EXPECT_LT(all[0].alpha, 8u);
                }
            } else {
                // A land shadow is drawn even when faded to alpha 0.
                ASSERT_EQ(countFans(all, false), 1);
                if (offset < 0)
                    EXPECT_GT(all[0].alpha, 0u);
                else
                    EXPECT_EQ(all[0].alpha, 0u);
            }
        }
    }
}

struct WaterDepthCase {
    int shape;
    float depth;  // of the outline below the water level
    bool shadow;
};

TEST(ChipShadow, OutlineUnderWaterCastsNoWaterShadow) {
    const WaterDepthCase cases[] = {{ChipShape::panel, 0.110f, true},
                                    {ChipShape::panel, 0.113f, false},
                                    {ChipShape::disc, 0.0110f, true},
                                    {ChipShape::disc, 0.0113f, false}};
    for (const WaterDepthCase& c : cases) {
        Scene scene;  // no land: water shadows stay
        Chip* chip = scene.addChip(c.shape, Vec3(0.0f, waterLevel - c.depth, 0.0f));
        drawChipShadow(scene.context, *chip);
        EXPECT_EQ(countFans(fans(scene.recording()), true), c.shadow ? 1 : 0) << "shape " << c.shape << " depth " << c.depth;
        expectStatesRestored(scene.recording());
    }
}

TEST(ChipShadow, TriangleAboveTheChipGetsNone) {
    Scene scene;
    scene.setLand(1.0f);  // the chip hangs under it
    Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.5f, 1.0f));
    listFacesNear(*scene.world.land, chip->position, 5.0f);
    chip->modelRadius = 5.0f;
    drawChipShadow(scene.context, *chip);
    const std::vector<Fan> all = fans(scene.recording());
    EXPECT_EQ(countFans(all, false), 0);
    EXPECT_EQ(countFans(all, true), 1);
}

TEST(ChipShadow, BallCastsOnLandOnly) {
    Scene scene;
    scene.setLand(0.0f);
    Chip* ball = scene.addChip(ChipShape::ball, Vec3(1.0f, 0.5f, 1.0f), 1.0f, 1.0f, 1.0f);
    listFacesNear(*scene.world.land, ball->position, 2.0f);
    drawChipShadow(scene.context, *ball);
    const std::vector<Fan> all = fans(scene.recording());
    EXPECT_EQ(countFans(all, false), 1);
    EXPECT_EQ(countFans(all, true), 0);
    EXPECT_EQ(all[0].points, 12);  // the rim, centre left out
}

TEST(ChipShadow, EnlargedJetCastsItsDrawnSize) {
    // Power 1,000: drawn at twice its size, unturned, so its rim points
    // reach 0.6 from its centre (a plain disc's reach 0.3).
    Scene scene;
    scene.setLand(0.0f);
    Chip* jet = scene.addChip(ChipShape::disc, Vec3(1.0f, 0.0f, 1.0f));
    jet->type = ChipType::jet;
    jet->option = 1.0f;
    jet->power = 1000.0f;
    drawChipShadow(scene.context, *jet);
    const DrawRecord& draw = scene.recording().draws.at(0);
    float reach = 0.0f;
    for (const LineVertex& v : lineVertices(draw)) reach = std::max(reach, std::fabs(v.x - 1.0f));
    EXPECT_NEAR(reach, 0.6f, 1e-4f);
}

TEST(ChipShadow, HiddenAndUnshadowedChipsDrawNothing) {
    enum Kind { noShadow, hiddenCowl, hiddenGhost, landBody };
    for (Kind kind : {noShadow, hiddenCowl, hiddenGhost, landBody}) {
        Scene scene;
        scene.setLand(0.0f);
        Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.0f, 1.0f));
        if (kind == noShadow) chip->noShadow = 1;
        if (kind == hiddenCowl) {
            chip->meshKind = cowlMeshKind;
            scene.context.showCowl = false;
        }
        if (kind == hiddenGhost) chip->ghost = 1;
        if (kind == landBody) chip = scene.world.landBody;
        scene.recording().clearLog();
        drawChipShadow(scene.context, *chip);
        EXPECT_TRUE(scene.recording().draws.empty()) << "kind " << kind;
        if (kind == hiddenCowl || kind == hiddenGhost) {
            EXPECT_TRUE(scene.recording().calls.empty()) << "a hidden chip touches no state";
        } else {
            expectStatesRestored(scene.recording());
        }
    }
    // Shown again, the cowl and the ghost cast their shadows.
    Scene scene;
    scene.setLand(0.0f);
    scene.context.showGhost = true;
    Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.0f, 1.0f));
    chip->meshKind = cowlMeshKind;
    chip->ghost = 1;
    drawChipShadow(scene.context, *chip);
    EXPECT_EQ(countFans(fans(scene.recording()), false), 1);
}

TEST(ChipShadow, ShadowsOffOnlyRestoreTheStates) {
    Scene scene;
    scene.setLand(0.0f);
    scene.context.showShadow = false;
    Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.0f, 1.0f));
    scene.recording().clearLog();
    drawChipShadow(scene.context, *chip);
    const std::vector<CallRecord> expected = {CallRecord::renderState(D3DRS_CULLMODE, D3DCULL_CCW),
                                              CallRecord::renderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
                                              CallRecord::renderState(D3DRS_ALPHABLENDENABLE, 0),
                                              CallRecord::renderState(D3DRS_ZWRITEENABLE, 1)};
    EXPECT_EQ(scene.recording().calls, expected);
}

TEST(ChipShadow, MissingBufferOrFailedLockDrawsNothing) {
    Scene scene;
    scene.setLand(0.0f);
    Chip* chip = scene.addChip(ChipShape::panel, Vec3(1.0f, 0.0f, 1.0f));
    void* held = nullptr;
    ASSERT_EQ(scene.device->Lock(scene.context.lineVertexBuffer, 0, 0, &held, 0), 0);  // a second lock fails
    drawChipShadow(scene.context, *chip);
    EXPECT_TRUE(scene.recording().draws.empty());
    scene.device->Unlock(scene.context.lineVertexBuffer);
    EffectDrawContext noBuffer = scene.context;
    noBuffer.lineVertexBuffer = VertexBufferHandle{};
    drawChipShadow(noBuffer, *chip);
    EXPECT_TRUE(scene.recording().draws.empty());
    expectStatesRestored(scene.recording());
}

TEST(ClipPolygonToLandFace, KeepsThePartAboveTheTriangle) {
    Scene scene;
    scene.setLand(0.0f, 1.0f);
    const LandCollisionMesh& land = *scene.world.land;
    // A square over the whole land: each face keeps its own triangle.
    const Vec3 square[4] = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}};
    for (int face = 0; face < 2; ++face) {
        Vec3 out[shadowClipCapacity];
        const int n = clipPolygonToLandFace(land, square, 4, face, out);
        ASSERT_EQ(n, 3) << "face " << face;
        float area = 0.0f;
        for (int i = 1; i + 1 < n; ++i) area += cross(out[i] - out[0], out[i + 1] - out[0]).length() * 0.5f;
        EXPECT_NEAR(area, 2.0f, 1e-4f);
    }
    // Outside the triangle: nothing; out of range or overlong: nothing.
    const Vec3 away[3] = {{5, 0, 5}, {6, 0, 5}, {5, 0, 6}};
    Vec3 out[shadowClipCapacity];
    EXPECT_EQ(clipPolygonToLandFace(land, away, 3, 0, out), 0);
    EXPECT_EQ(clipPolygonToLandFace(land, square, 4, 2, out), 0);
    Vec3 many[shadowOutlineLimit + 1];
    EXPECT_EQ(clipPolygonToLandFace(land, many, shadowOutlineLimit + 1, 0, out), 0);
}

// The fast shadows ask the land for the faces near each model between
// steps; the next step must come out the same to the bit.
TEST(ChipShadow, FastShadowQueriesLeaveTheStepsAsTheyWere) {
    auto run = [](bool drawShadows) {
        gameSrand(0);
        Scene scene;
        scene.world.createLand(generated_land::makeLand());
        generated_models::buildCar(scene.world);
        generated_models::putDown(scene.world, generated_land::plainX, generated_land::plainZ);
        for (int frame = 0; frame < 20; ++frame) {
            scene.world.step(false);
            if (drawShadows)
                for (int i = 0; i < scene.world.chipCount; ++i) drawChipShadow(scene.context, *scene.world.chips[i]);
        }
        std::vector<float> state;
        for (int i = 0; i < scene.world.chipCount; ++i) {
            const Chip* c = scene.world.chips[i];
            for (float v : {c->position.x, c->position.y, c->position.z, c->velocity.x, c->velocity.y, c->velocity.z})
                state.push_back(v);
        }
        return std::make_pair(state, static_cast<int>(scene.recording().draws.size()));
    };
    const auto plain = run(false);
    const auto shaded = run(true);
    EXPECT_GT(shaded.second, 0) << "the car's shadows were drawn";
    ASSERT_EQ(plain.first.size(), shaded.first.size());
    EXPECT_EQ(std::memcmp(plain.first.data(), shaded.first.data(), plain.first.size() * sizeof(float)), 0);
}

}  // namespace
