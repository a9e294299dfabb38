// The guard on the result bits of the physics step in its hard cases
// (model/stress_scenes.h): long chains past the land's edge, wheels on
// wheels, a plate, a car falling from 30 m, a mat flung over the hills and
// the sample models. Every frame's state of every chip (position,
// orientation, momenta, velocities, contact count) and of the random
// generator is folded into one running hash, and the hash at a few frames is
// compared with constants recorded from the step before its land queries
// were reworked: one changed bit in any frame shows at the next checkpoint.
//
// Re-recording is a deliberate act (see step_golden_test.cpp): on a mismatch
// the failure prints the scene's current checkpoints to paste below.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "golden_hash.h"
#include "model/stress_scenes.h"
#include "model/model_reader.h"
#include "physics/fluid_forces.h"
#include "physics/particles.h"

namespace {

void addBody(StateHash& hash, const Chip& body) {
    hash.add(body.position);
    hash.bytes(body.orientation.m, sizeof body.orientation.m);
    hash.add(body.orientationQuat);
    hash.add(body.momentum);
    hash.add(body.angularMomentum);
    hash.add(body.velocity);
    hash.add(body.angularVelocity);
    hash.add(static_cast<int32_t>(body.root ? body.root->index : -1));
    hash.add(static_cast<int32_t>(body.contactCount));
}

void addWorld(StateHash& hash, const PhysicsWorld& world) {
    hash.add(static_cast<int32_t>(world.chipCount));
    for (int i = 0; i < world.chipCount; ++i) addBody(hash, *world.chips[i]);
    hash.add(gameRandState());
}

struct GoldenScene {
    const char* name;
    std::vector<Checkpoint> golden;  // in frame order; the last one ends the run
};

// Frames recorded for a scene: the first ones close together, where a
// change shows up soonest; the big models' runs are shorter.
constexpr int kBigFrames[] = {1, 2, 3, 5, 10, 20, 40, 70, 100, 120};
constexpr int kSmallFrames[] = {1, 2, 3, 5, 10, 20, 40, 70, 100, 150, 200, 300};

const GoldenScene kGolden[] = {
    {"chain512",
     {
       {1, 0x95f2c0ce4401e65cull}, {2, 0x313ee0838744419eull}, {3, 0xc9f37590e3f7829dull},
       {5, 0xfc54b3e3be0c7f91ull}, {10, 0x141c20ede5f9a868ull}, {20, 0x36fe08800bf57996ull},
       {40, 0x7fb1cdc0764ed64full}, {70, 0xc65c43d984afb130ull}, {100, 0xd8dd6f0081b1cfdfull},
       {120, 0x138863b473f111f3ull}}},
    {"wheelChain511",
     {
       {1, 0x5195f045ca74cab6ull}, {2, 0x9d0531ecf8edfa32ull}, {3, 0x42a226bb638c55abull},
       {5, 0x1352423a4a833171ull}, {10, 0xb3067e555393194aull}, {20, 0xfc61b67d83fc54ffull},
       {40, 0xf3f1d07311dca424ull}, {70, 0xba699720bd89714bull}, {100, 0xcab2fbfcc4dda159ull},
       {120, 0x46ac05bb4a961ed4ull}}},
    {"chipWheels511",
     {
       {1, 0x95c7e10ce1cfeb0full}, {2, 0x45634818866aae83ull}, {3, 0x1a56ef08a4755e64ull},
       {5, 0x9ee0e3b13c5982ebull}, {10, 0x8b34427f5f2501a1ull}, {20, 0x3b055f2e730ea494ull},
       {40, 0x72f0d2c5c0912cfbull}, {70, 0x891e88c1e9b383a2ull}, {100, 0x2cde95c9b0b04f39ull},
       {120, 0xdeb4c39962725bbcull}}},
    {"plate512",
     {
       {1, 0xd75b5d38a1d07897ull}, {2, 0x79859cab090cfd8aull}, {3, 0x04c6f804b9fe0305ull},
       {5, 0x5fbb99eda93cd358ull}, {10, 0xaf44a431e983d1b7ull}, {20, 0x827bbb9b7ccd1ecaull},
       {40, 0x0b202339bf2523b6ull}, {70, 0x61c99c7555e2f5dcull}, {100, 0x2a92b9ca9aa25435ull},
       {120, 0xc71c8620f55a7860ull}}},
    {"carDrop",
     {
       {1, 0x633c0c0e1a0426dbull}, {2, 0x254421f150e15dd1ull}, {3, 0xc9cf03c2bff73285ull},
       {5, 0xad6b4e918ada8485ull}, {10, 0xac87e985c62ffaedull}, {20, 0xf80949a665f4d129ull},
       {40, 0xd79c94f36cc919daull}, {70, 0x4ad1a9e0c94d152dull}, {100, 0x584200ee4bf7fbbaull},
       {150, 0x91a448c6f9076171ull}, {200, 0x0679d5eead06be2eull}, {300, 0x57ef35a192715c70ull}}},
    {"matFlung",
     {
       {1, 0xd35be2cdd37421fdull}, {2, 0xd2cf8b0a37f739d0ull}, {3, 0x98c2247ece299cd1ull},
       {5, 0xc2714b2b932cdc97ull}, {10, 0x8be095159b6e95c9ull}, {20, 0x29144ffef3483416ull},
       {40, 0xfe8dc3e69439bb85ull}, {70, 0x729cceeb57d9e5eaull}, {100, 0x701530e26e6d9aa7ull},
       {120, 0x1e44f9efea5aa2d3ull}}},
    {"sampleCar",
     {
       {1, 0x256cb1e1b37620a2ull}, {2, 0x506e6633c4aef71aull}, {3, 0xc48fdeb299bfcb21ull},
       {5, 0x124e8cccec1f64d7ull}, {10, 0xd6980518f958c806ull}, {20, 0x57942a163337ee4eull},
       {40, 0xecaffff2fcc7dcbfull}, {70, 0x62bdf6a5afab79e8ull}, {100, 0xfd132076a8a365bdull},
       {150, 0xcd9b9a8d3c675319ull}, {200, 0x8e737a26eeb65ecfull}, {300, 0x915383b0b3e57cafull}}},
    {"sampleChips100",
     {
       {1, 0x1e267b7d6b1e2f4full}, {2, 0xc8573149adfa3b7eull}, {3, 0xf7f38a46b4fb7051ull},
       {5, 0xc616b5022072fb9eull}, {10, 0x77bedc1264a57b12ull}, {20, 0xf38d65c9c2081e2bull},
       {40, 0xbdb284a8b2ee5de2ull}, {70, 0x360984f2072fb7b4ull}, {100, 0xd45667d805bd493full},
       {150, 0x50f3f55ca1da7650ull}, {200, 0x9f4be670b0e69764ull}, {300, 0x1cdfbe747e9b9359ull}}},
    {"samplePlane",
     {
       {1, 0x2115a18130bfde9cull}, {2, 0x93392038ab1b030dull}, {3, 0x9177453fed8c1150ull},
       {5, 0x2971ff9f36026280ull}, {10, 0x3fc91c8888e47646ull}, {20, 0x4a772c93b536bc9aull},
       {40, 0x6de431f374173955ull}, {70, 0x8034a8cf0c816aa7ull}, {100, 0xee47e6925e0ba6eaull},
       {150, 0x9f764ad5c5861648ull}, {200, 0xaf5268668ebc9114ull}, {300, 0xe2038fc6b6044f8dull}}},
    {"sampleTank",
     {
       {1, 0x6865958e70c9d13dull}, {2, 0x1071135a7cf7c51eull}, {3, 0x3615d9f4386f7bc1ull},
       {5, 0x835e9c16de5f642dull}, {10, 0x87d092725737d045ull}, {20, 0x50da0c7c7e7d8e46ull},
       {40, 0x395b761e5699cddeull}, {70, 0x65768c6be06371a3ull}, {100, 0x0b011cab21fcc02bull},
       {150, 0x1de7dfc0501d7585ull}, {200, 0x9cdbd272a82f3321ull}, {300, 0xf474ceec49e4f066ull}}},
};

const stress_scenes::Scene* sceneNamed(const std::string& name) {
    for (const stress_scenes::Scene& s : stress_scenes::scenes)
        if (name == s.name) return &s;
    return nullptr;
}

class StressGoldenTest : public ::testing::TestWithParam<GoldenScene> {
protected:
    void SetUp() override {
        savedAirRule = readAirResistanceRule;
        readAirResistanceRule = nullptr;
        windVelocity = Vec3();
        clearPools();
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
    }
    void TearDown() override {
        stress_scenes::tearDown();
        clearPools();
        readAirResistanceRule = savedAirRule;
    }
    static void clearPools() {
        dustParticles.clear();
        splashParticles.clear();
        explosionParticles.clear();
        bullets.clear();
    }
    bool (*savedAirRule)() = nullptr;
};

TEST_P(StressGoldenTest, EveryFrameMatchesTheRecordedBits) {
    const GoldenScene& golden = GetParam();
    const stress_scenes::Scene* scene = sceneNamed(golden.name);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->setUp()) << "the scene could not be built";

    std::vector<int> frames;
    if (golden.golden.empty()) {
        if (physicsWorld->chipCount > 200)
            frames.assign(std::begin(kBigFrames), std::end(kBigFrames));
        else
            frames.assign(std::begin(kSmallFrames), std::end(kSmallFrames));
    } else {
        for (const Checkpoint& c : golden.golden) frames.push_back(c.frame);
    }

    std::vector<Checkpoint> actual;
    StateHash running;
    int frame = 0;
    for (int until : frames) {
        while (frame < until) {
            physicsWorld->step(false);
            ++frame;
            addWorld(running, *physicsWorld);
        }
        actual.push_back({frame, running.h});
    }

    expectCheckpoints(golden.name, golden.golden, actual);
}

INSTANTIATE_TEST_SUITE_P(Scenes, StressGoldenTest, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenScene>& info) { return std::string(info.param.name); });

}  // namespace
