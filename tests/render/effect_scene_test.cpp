// The scene's forms of the shadows, flames, effects and lines: they draw
// with the scene's device, line buffer and meshes, follow the display
// switches and the jet rule, and send the dust volume only through the
// render hooks while sound is on.

#include <gtest/gtest.h>

#include <vector>

#include "common/regulation_flags.h"
#include "effect_test_scene.h"
#include "render/display_settings.h"
#include "render/effect_billboards.h"
#include "render/effect_scene.h"
#include "render/render_hooks.h"
#include "render/scene_assets.h"

namespace {

using namespace effect_test;

// The scene's globals pointed at a test scene for the test's length.
struct SceneGlobals {
    // The member initialisers read the globals before the constructor body repoints them, so the
    // destructor can put back what other tests expect.
    RenderDevice* device = renderDevice;
    VertexBufferHandle buffer = lineVertexBuffer;
    MeshAsset* dust = meshTable[meshDust];
    MeshAsset* fire = meshTable[meshFire];
    // Settings, rules and hooks are not repointed but are saved, so a test may change them freely.
    DisplaySettings settings = displaySettings;
    RegulationFlags rules = regulationFlags;
    RenderHooks hooks = renderHooks;
    explicit SceneGlobals(Scene& scene) {
        renderDevice = scene.device;
        lineVertexBuffer = scene.context.lineVertexBuffer;
        meshTable[meshDust] = &scene.meshes[effect_test::dust];
        meshTable[meshFire] = &scene.meshes[effect_test::fire];
    }
    ~SceneGlobals() {
        renderDevice = device;
        lineVertexBuffer = buffer;
        meshTable[meshDust] = dust;
        meshTable[meshFire] = fire;
        displaySettings = settings;
        regulationFlags = rules;
        renderHooks = hooks;
    }
};

// Captureless lambdas push here, since the hook cannot carry a test object.
std::vector<uint32_t> sent;

TEST(EffectScene, ContextFollowsTheSwitchesAndTheJetRule) {
    Scene scene;
    SceneGlobals globals(scene);
    displaySettings.showShadow = 0;
    displaySettings.fastShadow = 0;
    displaySettings.showDust = 0;
    displaySettings.showGhost = 1;
    regulationFlags.jet = 0;
    // The context is copied from the globals: the device, the line buffer and the meshes from the
    // table, each display switch, and jetRule from regulationFlags.jet.
    const EffectDrawContext c = sceneEffectContext();
    EXPECT_EQ(c.device, scene.device);
    EXPECT_EQ(c.lineVertexBuffer, scene.context.lineVertexBuffer);
    EXPECT_EQ(c.dust, &scene.meshes[effect_test::dust]);
    EXPECT_FALSE(c.showShadow);
    EXPECT_FALSE(c.fastShadow);
    EXPECT_FALSE(c.showDust);
    EXPECT_TRUE(c.showGhost);
    EXPECT_FALSE(c.jetRule);
}

TEST(EffectScene, DustVolumeGoesThroughTheHooksOnlyWithSoundOn) {
    Scene scene;
    SceneGlobals globals(scene);
    dustParticles.clear();
    // One live dust particle in the game's global pool is enough for a volume above 0.
    dustParticles.items[0].life = 1.0f;
    dustParticles.items[0].size = 1.0f;
    struct Case {
        bool hooked, soundOn;
        size_t messages;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        sent.clear();
        // A zero loudness makes each case's frame send, if it can.
        dustLoudnessSent = 0;
        renderHooks = RenderHooks{};
        if (c.hooked) renderHooks.sendMidiMessage = [](uint32_t m) { sent.push_back(m); };
        // Unary + turns each lambda into a function pointer, so both arms of the conditional have
        // one type.
        renderHooks.soundOn = c.soundOn ? +[] { return true; } : +[] { return false; };
        drawEffects();
        EXPECT_EQ(sent.size(), c.messages) << "hooked " << c.hooked << " sound " << c.soundOn;
    }
    // sent is emptied per case, so only the last case's message is left.
    EXPECT_EQ(sent, std::vector<uint32_t>{dustVolumeMessage(31)});
    EXPECT_FALSE(scene.recording().draws.empty()) << "the dust was drawn with the scene's mesh";
    // Empties the global pool so later tests see no dust.
    dustParticles.clear();
}

TEST(EffectScene, ScriptLinesAndFlamesDrawOnTheSceneDevice) {
    Scene scene;
    SceneGlobals globals(scene);
    drawScriptLine3d(Vec3(0, 0, 0), Vec3(1, 0, 0), 0x123456);
    drawScriptLine2d(0, 0, 1, 1, 0x654321);
    drawFlame(0, Mat4(), 1.0f, 0);
    const auto& draws = scene.recording().draws;
    ASSERT_EQ(draws.size(), 3u);
    // The 24-bit colour is drawn with a full alpha byte: 0x123456 becomes 0xFF123456.
    EXPECT_EQ(lineVertices(draws[0])[0].color, 0xFF123456u);
    EXPECT_EQ(lineVertices(draws[1])[0].color, 0xFF654321u);
    // The flame draws with the fire mesh the globals point at.
    EXPECT_EQ(scene.meshOf(draws[2]), effect_test::fire);
    // Before the first frame there is no device: nothing is drawn anywhere.
    renderDevice = nullptr;
    drawScriptLine3d(Vec3(0, 0, 0), Vec3(1, 0, 0), 0);
    // The globals' destructor restores the saved device afterwards.
    EXPECT_EQ(draws.size(), 3u);
}

}  // namespace
