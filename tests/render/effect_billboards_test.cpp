// Effect particles and bullet trails on the recording device: the dust
// volume, the dust switch, the mesh of each impact, the trail lengths and
// their fade, bad particles and bullets from peers, and the states left.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_test_scene.h"
#include "render/camera_state.h"
#include "render/effect_billboards.h"
#include "render/view_matrices.h"

namespace {

using namespace effect_test;

// The four pools drawEffects takes, each at its game capacity. SetUp does not empty them, so the
// tests that loop over cases clear the pool they fill themselves.
struct Pools {
    ParticlePool dust{dustParticleCapacity};
    ParticlePool splashes{splashParticleCapacity};
    ParticlePool impacts{explosionParticleCapacity};
    BulletPool shots{bulletCapacity};
};

// Fills one slot in place and returns it, so a caller can change more fields. The colour is fixed
// so the impact test can check that the material's ambient is this colour.
Particle& put(ParticlePool& pool, int slot, float life, Vec3 position = Vec3(), int kind = 0, float size = 1.0f) {
    Particle& p = pool.items[slot];
    p.life = life;
    p.position = position;
    p.kind = kind;
    p.size = size;
    p.colour = Vec3(0.25f, 0.5f, 0.75f);
    return p;
}

// The camera at the origin looking along +z.
void lookAlongZ() {
    // With the eye at the origin, looking at +z with y up, the view matrix is the identity. This
    // is why the billboard test can read the world transform as a plain turn about z, a scale and
    // a move.
    cameraState.eye = Vec3();
    const Vec3 at(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&cameraState.viewMatrix, &cameraState.eye, &at, &up);
}

// The hook is given a free function, so the messages it gets land in this namespace-level vector,
// which SetUp empties.
std::vector<uint32_t> sent;
void recordMessage(uint32_t message) { sent.push_back(message); }

struct EffectsTest : ::testing::Test {
    Scene scene;
    Pools pools;
    void SetUp() override {
        lookAlongZ();
        sent.clear();
        // The effects compare against this global loudness to send only changes. Resetting it
        // makes every case's first frame send a volume again.
        dustLoudnessSent = 0;
        // SetUp only resets this state; the scene and the pools stay the same object through a
        // test's loop.
        scene.context.sendMidiShortMessage = recordMessage;
        scene.recording().clearLog();
    }
    void draw() { drawEffects(scene.context, pools.dust, pools.splashes, pools.impacts, pools.shots); }
    // The meshes drawn, in order.
    std::vector<int> meshesDrawn() {
        std::vector<int> out;
        // meshOf finds the mesh by its vertex buffer and gives -1 for any draw that used none of
        // the scene's meshes.
        for (const DrawRecord& d : scene.recording().draws) out.push_back(scene.meshOf(d));
        return out;
    }
};

// Each case lists the dust lives in pool order and every message expected over two frames.
TEST_F(EffectsTest, DustVolumeFollowsTheLiveliestDust) {
    struct Case {
        std::vector<float> lives;
        std::vector<uint32_t> messages;  // over two frames
    } cases[] = {
        {{1.0f}, {dustVolumeMessage(31)}},                       // sent once: unchanged the second frame
        {{0.7f, 1.0f, 0.2f}, {dustVolumeMessage(31)}},
        {{0.6f, 0.3f}, {0x000007B1u, 0x000007B1u}},              // none above 0.6: volume 0 every frame
        {{}, {0x000007B1u, 0x000007B1u}},
    };
    for (const Case& c : cases) {
        // SetUp is called again per case to empty sent, zero the loudness and clear the log.
        SetUp();
        // Without this, the previous case's particles would still be alive.
        pools.dust.clear();
        for (size_t i = 0; i < c.lives.size(); ++i) put(pools.dust, static_cast<int>(i), c.lives[i]);
        draw();
        // The second frame shows whether an unchanged volume is sent again.
        draw();
        EXPECT_EQ(sent, c.messages) << "first life " << (c.lives.empty() ? 0.0f : c.lives[0]);
    }
    // Pins the helper to a literal, so the table above, which mixes both forms, is checked against
    // one value.
    EXPECT_EQ(dustVolumeMessage(31), 0x001F07B1u);
}

// Two gates are tried in turn: sound off, then sound on with no output. Neither frame sends, and
// the loudness stays 0, so a later frame with sound would still send.
TEST_F(EffectsTest, SoundSwitchOrNoOutputSendsNothing) {
    put(pools.dust, 0, 1.0f);
    scene.context.soundEnabled = false;
    draw();
    scene.context.soundEnabled = true;
    scene.context.sendMidiShortMessage = nullptr;
    draw();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(dustLoudnessSent, 0);
}

TEST_F(EffectsTest, DustSwitchHidesDustSplashesAndSmoke) {
    put(pools.dust, 0, 1.0f, Vec3(0, 0, 5));
    put(pools.splashes, 0, 0.5f, Vec3(0, 0, 5));
    put(pools.impacts, 0, 0.5f, Vec3(0, 1, 5), 0);            // smoke above water
    put(pools.impacts, 1, 0.5f, Vec3(0, -1, 5), 0);           // the same under water
    put(pools.impacts, 2, 0.5f, Vec3(0, 0, 5), 1);            // crush
    put(pools.impacts, 3, 0.5f, Vec3(0, 0, 5), 2);            // hit
    put(pools.impacts, 4, 0.0f, Vec3(0, 0, 5), 2);            // dead
    draw();
    // The expected order is the pools' order. Dust and the splash come first. The kind-0 impact
    // above water draws with the jet-effect mesh and the one under water with the splash mesh.
    // Kinds 1 and 2 use the two explosion meshes, and the dead slot draws nothing.
    EXPECT_EQ(meshesDrawn(), (std::vector<int>{dust, splash, jetEffect, splash, explosion, explosion2}));
    scene.recording().clearLog();
    scene.context.showDust = false;
    draw();
    // With dust hidden, the kind-0 impacts go with the dust and splashes; only the explosions
    // remain.
    EXPECT_EQ(meshesDrawn(), (std::vector<int>{explosion, explosion2}));
    // The one message is from the first frame; the hidden frame sends none.
    EXPECT_EQ(sent.size(), 1u) << "no volume while dust is hidden";
}

TEST_F(EffectsTest, BillboardsCarryTheirAlphaTintAndFaceTheCamera) {
    scene.context.lightColor = Vec3(0.5f, 0.25f, 1.0f);
    put(pools.dust, 7, 0.5f, Vec3(1, 2, 5), 0, 2.0f);
    put(pools.impacts, 3, 0.5f, Vec3(1, 2, 5), 1, 2.0f);
    draw();
    ASSERT_EQ(scene.recording().draws.size(), 2u);
    const DrawRecord& d = scene.recording().draws[0];
    // Dust alpha is life × 0.3, here 0.5 × 0.3 = 0.15.
    EXPECT_FLOAT_EQ(d.state.material.diffuse.a, 0.5f * 0.3f);
    // Dust takes the light colour as its ambient, not its particle colour.
    EXPECT_EQ(d.state.material.ambient, (D3DCOLORVALUE{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(d.state.material.diffuse.r, 0.0f);
    EXPECT_EQ(d.state.renderStates[D3DRS_AMBIENT], 0x00444444u);
    EXPECT_EQ(d.state.renderStates[D3DRS_ZWRITEENABLE], 0u);
    // With the camera unturned the billboard is only turned about z by
    // index + 2 life (7 + 1 rad), scaled by its size and placed.
    const float* w = d.state.transforms[D3DTS_WORLD];
    EXPECT_NEAR(w[0], 2.0f * std::cos(8.0f), 1e-5f);
    EXPECT_NEAR(w[1], 2.0f * std::sin(8.0f), 1e-5f);
    // Element 10 is the z scale: the size, 2, since the turn about z leaves z alone.
    EXPECT_NEAR(w[10], 2.0f, 1e-6f);
    // Elements 12 to 14 hold the translation, which is the particle's position (1, 2, 5).
    EXPECT_EQ(w[12], 1.0f);
    EXPECT_EQ(w[13], 2.0f);
    EXPECT_EQ(w[14], 5.0f);
    // An impact: life² × 0.3, its own colour.
    const DrawRecord& i = scene.recording().draws[1];
    // 0.5² × 0.3 = 0.075.
    EXPECT_FLOAT_EQ(i.state.material.diffuse.a, 0.25f * 0.3f);
    EXPECT_EQ(i.state.material.ambient, (D3DCOLORVALUE{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(i.state.renderStates[D3DRS_AMBIENT], 0xFFFFFFFFu);
}

// A bullet flying across the view (side-on) or straight away from the
// camera (end-on), 10 ahead.
Bullet& shoot(BulletPool& pool, int slot, bool endOn, float size, float energy = 100.0f) {
    // Speed 2 either way; splashSize is the trail's size.
    Bullet& b = pool.items[slot];
    b.position = Vec3(0.0f, 0.0f, 10.0f);
    b.velocity = endOn ? Vec3(0.0f, 0.0f, 2.0f) : Vec3(2.0f, 0.0f, 0.0f);
    b.energy = energy;
    b.splashSize = size;
    b.rangeLeft = 100.0f;
    return b;
}

// c = 0 always gives 50, even for a tiny size, while c = 1 shrinks the count with the size down to
// 0 at 4.5. A zero, negative or NaN size, or a NaN c, gives 0. The side-on and end-on rows of the
// next test match the c = 0 and c = 1 rows here.
TEST(BulletTrail, CountsSideOnAndEndOn) {
    struct Case {
        float c, size;
        int n;
    } cases[] = {{0.0f, 0.25f, 50}, {1.0f, 0.25f, 16}, {1.0f, 0.1f, 39}, {1.0f, 4.0f, 1},  {1.0f, 4.5f, 0},
                 {0.0f, 1e-30f, 50}, {1.0f, 0.0f, 0},  {1.0f, -1.0f, 0}, {1.0f, NAN, 0},   {NAN, 1.0f, 0},
                 {0.5f, 1.0f, 15}};
    for (const Case& c : cases) EXPECT_EQ(bulletTrailCount(c.c, c.size), c.n) << "c " << c.c << " size " << c.size;
}

TEST_F(EffectsTest, BulletTrailsAlongTheirLastMotion) {
    struct Case {
        bool endOn;
        float size;
        float energy;
        int drawn;
    } cases[] = {{false, 0.25f, 100.0f, 50}, {true, 0.25f, 100.0f, 16}, {true, 0.1f, 100.0f, 39},
                 {true, 4.5f, 100.0f, 0},    {false, 0.25f, 1200.0f, 0}, {false, 0.25f, 0.0f, 0}};
    for (const Case& c : cases) {
        SetUp();
        // Clears the last case's bullet, since SetUp leaves the pool.
        pools.shots.clear();
        shoot(pools.shots, 3, c.endOn, c.size, c.energy);
        draw();
        int drawn = 0;
        // Only bullet-mesh draws count toward the trail.
        for (int m : meshesDrawn()) drawn += m == bullet ? 1 : 0;
        EXPECT_EQ(drawn, c.drawn) << "end-on " << c.endOn << " size " << c.size << " energy " << c.energy;
    }
}

TEST_F(EffectsTest, TrailFadesInFromItsTailAndStopsAtTheRangesEnd) {
    Bullet& b = shoot(pools.shots, 0, false, 0.25f);
    b.rangeLeft = -1.0f;  // |v| = 2: the range ends halfway along the trail
    draw();
    const auto& draws = scene.recording().draws;
    ASSERT_EQ(draws.size(), 50u);
    for (int j = 0; j < 50; ++j) {
        // Element j gets alpha j/50 while 2 − 1 − j·2/50 > 0, that is for j < 25, and 0 after. For
        // example, j = 10 gives 1 − 0.4 = 0.6 > 0, so alpha 0.2; j = 25 gives 0, so alpha 0.
        const float expected = 2.0f - 1.0f - static_cast<float>(j) * 2.0f / 50.0f > 0.0f ? j / 50.0f : 0.0f;
        EXPECT_FLOAT_EQ(draws[j].state.material.diffuse.a, expected) << "element " << j;
        // From position - v toward the position.
        EXPECT_NEAR(draws[j].state.transforms[D3DTS_WORLD][12], -2.0f + 2.0f * j / 50.0f, 1e-5f);
    }
    const DeviceState& s = draws[0].state;
    // Trails blend additively, unculled.
    EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], static_cast<uint32_t>(D3DBLEND_ONE));
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_NONE));
    EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
}

TEST_F(EffectsTest, BadPeerImpactsAndBulletsDrawNothing) {
    // Each impact and bullet below has a non-finite or non-positive value in one field. An empty
    // draw list shows that none of them drew.
    put(pools.impacts, 0, 0.5f, Vec3(NAN, 0, 5), 2);
    put(pools.impacts, 1, 0.5f, Vec3(0, 0, 5), 2, 0.0f);
    put(pools.impacts, 2, 0.5f, Vec3(0, 0, 5), 2, -3.0f);
    put(pools.impacts, 3, 0.5f, Vec3(0, 0, 5), 2, INFINITY);
    put(pools.impacts, 4, INFINITY, Vec3(0, 0, 5), 2);
    shoot(pools.shots, 0, false, 0.25f).position.x = INFINITY;
    shoot(pools.shots, 1, false, 0.25f).velocity.y = NAN;
    shoot(pools.shots, 2, false, -0.25f);
    shoot(pools.shots, 3, false, NAN);
    draw();
    EXPECT_TRUE(scene.recording().draws.empty());
}

TEST_F(EffectsTest, LeavesTheStatesTheFrameExpects) {
    // The states left must be the same whether nothing or something was drawn, so an empty frame
    // still restores them.
    for (bool anything : {false, true}) {
        SetUp();
        if (anything) {
            put(pools.dust, 0, 1.0f);
            shoot(pools.shots, 0, false, 0.25f);
        }
        draw();
        // state() is the device's state after the frame, not the state of one draw.
        const DeviceState& s = scene.recording().state();
        EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));
        EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
        EXPECT_EQ(s.renderStates[D3DRS_ZWRITEENABLE], 1u);
        EXPECT_EQ(s.renderStates[D3DRS_AMBIENT], 0x000F0F0Fu);
        EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], 1u);
        EXPECT_TRUE(s.lightEnabled);
    }
}

TEST_F(EffectsTest, AFullPoolDrawsItsFirstTenThousand) {
    // The five particles past the draw list's capacity are all alive, and none of them is drawn.
    ParticlePool big(effectDrawListCapacity + 5);
    for (int i = 0; i < big.capacity; ++i) put(big, i, 0.5f, Vec3(0, 0, 5), 1);
    drawEffects(scene.context, pools.dust, pools.splashes, big, pools.shots);
    EXPECT_EQ(scene.recording().draws.size(), static_cast<size_t>(effectDrawListCapacity));
}

}  // namespace
