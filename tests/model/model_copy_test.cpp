// The copies of the world's chips and balls into the saved arrays and back:
// a copied model is a tree of its own (no pointer leads back into the array
// it came from, cut-off chips included), a copy back is refused when chips
// or balls came or went, and a run from a restored copy repeats the first
// run to the bit.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_random.h"
#include "model/model_copy.h"
#include "model/model_reset.h"
#include "model_test_world.h"
#include "physics/generated_land.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"

namespace {

std::string fixtureText() {
    return "Val{ S(default=10) } Key{} Body{ Core() { N:Chip(angle=S) { N:Chip() {} E:Wheel(brake=S) {} }"
           " E:Cowl() { N:Cowl() {} } W:Jet(power=-S) {} } }";
}

class ModelCopyTest : public ModelTest {
protected:
    PhysicsWorld& world() { return *physicsWorld; }
};

TEST_F(ModelCopyTest, CopiedChildHangsOnTheCopiedCore) {
    ASSERT_EQ(load("Val{} Key{} Body{ Core() { N:Chip(angle=30) {} } }"), 0);
    world().chips[1]->position = Vec3(1, 2, 3);
    ASSERT_TRUE(copyModel(world().savedChips, world().chips));
    Chip* core = world().savedChips[0];
    Chip* child = world().savedChips[1];
    ASSERT_NE(core, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(core, world().chips[0]);
    EXPECT_EQ(child->parent, core);
    EXPECT_EQ(child->ownLink, &core->links[0]);
    EXPECT_EQ(child->root, core);
    EXPECT_EQ(core->root, core);
    EXPECT_EQ(core->links[0].child, child);
    EXPECT_EQ(core->links[0].angle, 30.0f);
    EXPECT_EQ(child->position.y, 2.0f);
    EXPECT_EQ(child->world, physicsWorld);  // the world pointer is kept
    EXPECT_EQ(world().savedChipCount, 2);
}

// Every pointer of every copied chip, cut-off ones and dead contacts
// included, leads into the target array or nowhere; and it leads to the
// counterpart of what the source pointed at.
TEST_F(ModelCopyTest, NoCopiedPointerLeadsIntoTheSource) {
    ASSERT_EQ(load(fixtureText()), 0);
    const int count = world().chipCount;
    ASSERT_EQ(count, 8);
    Chip** live = world().chips;
    world().detachChip(live[1]);  // a chip with children
    world().detachChip(live[4]);  // a wheel off its holder
    // Contacts as a substep leaves them, naming other chips.
    for (int i = 0; i < count; ++i) {
        live[i]->contactCount = 2;
        live[i]->modelContactCount = 3;
        live[i]->contacts[0].other = live[(i + 1) % count];
        live[i]->contacts[1].other = live[i];
    }

    ASSERT_TRUE(copyModel(world().savedChips, live));
    Chip** saved = world().savedChips;

    auto inSaved = [&](const Chip* p) {
        for (int k = 0; k < count; ++k)
            if (saved[k] == p) return true;
        return p == nullptr;
    };
    auto savedOf = [&](const Chip* p) { return p ? saved[p->index] : nullptr; };
    auto linkInSaved = [&](const ChipLink* p) {
        if (p == nullptr) return true;
        for (int k = 0; k < count; ++k)
            if (p >= saved[k]->links && p < saved[k]->links + maxChipLinks) return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Chip& from = *live[i];
        const Chip& to = *saved[i];
        EXPECT_TRUE(inSaved(to.root));
        EXPECT_TRUE(inSaved(to.parent));
        EXPECT_TRUE(linkInSaved(to.ownLink));
        EXPECT_EQ(to.root, savedOf(from.root));
        EXPECT_EQ(to.parent, savedOf(from.parent));
        EXPECT_EQ(to.ownLink, from.ownLink ? &to.parent->links[from.ownLink->slot] : nullptr);
        for (int k = 0; k < maxChipLinks; ++k) {
            EXPECT_TRUE(inSaved(to.links[k].child));
            EXPECT_TRUE(inSaved(to.links[k].lostChild));
            EXPECT_EQ(to.links[k].child, savedOf(from.links[k].child));
            EXPECT_EQ(to.links[k].lostChild, savedOf(from.links[k].lostChild));
        }
        for (const Contact& contact : to.contacts) EXPECT_TRUE(inSaved(contact.other));
        // Both sides lose their contacts.
        EXPECT_EQ(from.contactCount, 0);
        EXPECT_EQ(to.contactCount, 0);
        EXPECT_EQ(from.modelContactCount, 0);
        EXPECT_EQ(to.modelContactCount, 0);
    }
    // The cut-off chips stay lost children of their old slots in the copy.
    EXPECT_EQ(saved[0]->links[0].child, nullptr);
    EXPECT_EQ(saved[0]->links[0].lostChild, saved[1]);
    EXPECT_EQ(saved[3]->links[0].lostChild, saved[4]);
    EXPECT_EQ(saved[1]->root, saved[1]);
    EXPECT_EQ(saved[2]->root, saved[1]);

    // Back into the live chips: the same chips, the same pointers as before.
    std::vector<Chip*> parents, roots;
    for (int i = 0; i < count; ++i) {
        parents.push_back(live[i]->parent);
        roots.push_back(live[i]->root);
    }
    for (int i = 0; i < count; ++i) live[i]->position = Vec3(100, 100, 100);
    world().resetTreePose(live[0], live[0]);  // re-attaches the cut chips
    ASSERT_EQ(live[1]->parent, live[0]);
    ASSERT_TRUE(copyModel(live, saved));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live[i]->parent, parents[static_cast<size_t>(i)]);
        EXPECT_EQ(live[i]->root, roots[static_cast<size_t>(i)]);
        EXPECT_EQ(live[i]->position.x, saved[i]->position.x);
    }
    EXPECT_EQ(live[0]->links[0].child, nullptr);
    EXPECT_EQ(live[0]->links[0].lostChild, live[1]);
}

TEST_F(ModelCopyTest, BallsAreCopiedAsTheirOwnRoots) {
    Chip* emptyBefore[maxWorldObjects];
    std::memcpy(emptyBefore, world().savedObjects, sizeof emptyBefore);
    EXPECT_TRUE(snapshotChips(world().savedObjects, world().objects));  // no balls: nothing changes
    EXPECT_EQ(std::memcmp(emptyBefore, world().savedObjects, sizeof emptyBefore), 0);

    Chip* a = world().addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0);
    Chip* b = world().addObject(ChipShape::ball, 0, 0.5f, 0.5f, 0.5f, 2, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    b->position = Vec3(4, 5, 6);
    b->momentum = Vec3(1, 0, 0);
    ASSERT_TRUE(snapshotChips(world().savedObjects, world().objects));
    EXPECT_EQ(world().savedObjectCount, 2);
    Chip* savedB = world().savedObjects[1];
    ASSERT_NE(savedB, nullptr);
    EXPECT_EQ(savedB->root, savedB);
    EXPECT_EQ(savedB->mass, b->mass);
    EXPECT_EQ(savedB->position.z, 6.0f);

    b->position = Vec3(0, 0, 0);
    b->momentum = Vec3(0, 0, 0);
    ASSERT_TRUE(snapshotChips(world().objects, world().savedObjects));
    EXPECT_EQ(world().objects[1], b);  // restored in place
    EXPECT_EQ(b->position.z, 6.0f);
    EXPECT_EQ(b->momentum.x, 1.0f);
    EXPECT_EQ(b->root, b);
}

// A copy back needs a saved copy of every chip and ball there is now.
TEST_F(ModelCopyTest, CopyBackIsRefusedWhenChipsOrBallsCameOrWent) {
    const std::string model = fixtureText();
    struct Case {
        const char* what;
        void (*change)(PhysicsWorld& world);
        bool chipsRefused;
        bool ballsRefused;
    };
    const Case cases[] = {
        {"nothing changed", [](PhysicsWorld&) {}, false, false},
        {"a chip added (_ADDCHIP)",
         [](PhysicsWorld& w) { ASSERT_NE(w.addChip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f, 0, 0, 0), nullptr); },
         true, false},
        {"a ball added (_ADDBALL)",
         [](PhysicsWorld& w) { ASSERT_NE(w.addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0), nullptr); }, false,
         true},
        {"the balls removed and made again", [](PhysicsWorld& w) {
             w.removeAllObjects();
             ASSERT_NE(w.addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0), nullptr);
         }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(model), 0);
        world().removeAllObjects();
        ASSERT_NE(world().addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0), nullptr);
        ASSERT_TRUE(copyModel(world().savedChips, world().chips));
        ASSERT_TRUE(snapshotChips(world().savedObjects, world().objects));
        c.change(world());

        world().chips[2]->position = Vec3(7, 7, 7);
        world().objects[0]->position = Vec3(8, 8, 8);
        EXPECT_EQ(copyModel(world().chips, world().savedChips), !c.chipsRefused);
        EXPECT_EQ(snapshotChips(world().objects, world().savedObjects), !c.ballsRefused);
        // Refused: nothing was copied.
        EXPECT_EQ(world().chips[2]->position.x == 7.0f, c.chipsRefused);
        EXPECT_EQ(world().objects[0]->position.x == 8.0f, c.ballsRefused);
    }

    // A new model of the same size has no saved copy, even before any is
    // freed or reused.
    ASSERT_EQ(load(model), 0);
    ASSERT_TRUE(copyModel(world().savedChips, world().chips));
    ASSERT_EQ(load(model), 0);
    EXPECT_EQ(world().savedChipCount, 0);
    EXPECT_FALSE(copyModel(world().chips, world().savedChips));

    // A null entry in the source is never read.
    Chip* target[maxWorldChips] = {};
    Chip* source[maxWorldChips] = {};
    for (int i = 0; i < world().chipCount; ++i) source[i] = world().chips[i];
    source[3] = nullptr;
    EXPECT_FALSE(copyModel(target, source));
    EXPECT_EQ(target[0], nullptr);
}

// ---- Determinism ------------------------------------------------------------------

// Every bit of a chip's motion and tree state that the step works with.
void appendState(std::string& out, const Chip& c) {
    auto add = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    add(&c.position, sizeof c.position);
    add(&c.previousPosition, sizeof c.previousPosition);
    add(c.orientation.m, sizeof c.orientation.m);
    add(&c.orientationQuat, sizeof c.orientationQuat);
    add(&c.momentum, sizeof c.momentum);
    add(&c.angularMomentum, sizeof c.angularMomentum);
    add(&c.velocity, sizeof c.velocity);
    add(&c.angularVelocity, sizeof c.angularVelocity);
    add(&c.previousAngularVelocity, sizeof c.previousAngularVelocity);
    add(c.worldInverseInertia.m, sizeof c.worldInverseInertia.m);
    add(&c.linkLoad, sizeof c.linkLoad);
    add(&c.energy, sizeof c.energy);
    add(&c.detachState, sizeof c.detachState);
    const int tree[3] = {c.root ? c.root->index : -1, c.parent ? c.parent->index : -1, c.contactCount};
    add(tree, sizeof tree);
    for (int k = 0; k < c.contactCount; ++k) {
        add(&c.contacts[k].point, sizeof(Vec3));
        add(&c.contacts[k].normal, sizeof(Vec3));
        add(&c.contacts[k].depth, sizeof(float));
    }
}

std::string worldState() {
    std::string out;
    for (int i = 0; i < physicsWorld->chipCount; ++i) appendState(out, *physicsWorld->chips[i]);
    for (int i = 0; i < physicsWorld->objectCount; ++i) appendState(out, *physicsWorld->objects[i]);
    const uint32_t random = gameRandState();
    out.append(reinterpret_cast<const char*>(&random), sizeof random);
    return out;
}

void clearPools() {
    dustParticles.clear();
    splashParticles.clear();
    explosionParticles.clear();
    bullets.clear();
}

// A run as a log playback starts one: the visiting order back to the
// identity, the random sequence from 0, no particles in flight.
std::string runFrames(int frames) {
    PhysicsWorld& world = *physicsWorld;
    for (int i = 0; i < maxWorldChips; ++i) world.chipOrder[i] = i;
    world.landCheckFrame = 0;
    world.linkOrderToggle = 0;
    clearPools();
    gameSrand(0);
    for (int f = 0; f < frames; ++f) world.step(false);
    return worldState();
}

class ModelCopyRunTest : public ModelCopyTest {
protected:
    void TearDown() override {
        clearPools();
        ModelCopyTest::TearDown();
    }
};

TEST_F(ModelCopyRunTest, ARunFromTheRestoredCopyRepeatsToTheBit) {
    physicsWorld->createLand(generated_land::makeLand());
    const std::string path = std::string(QV_FIXTURES) + "/model_every_chip_basic.txt";
    ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    const float x = -60.0f, z = 10.0f;
    chipTable[0]->position = Vec3(x, physicsWorld->land->heightAt(x, z), z);
    resetModel(0, 0.7f);
    Chip* ball = physicsWorld->addObject(ChipShape::ball, 0, 1, 1, 1, 1, 0, 0, 0);
    ASSERT_NE(ball, nullptr);
    ball->position = Vec3(x + 1.0f, chipTable[0]->position.y + 3.0f, z);
    ball->updateDerivedState();
    physicsWorld->linkBreaking = 1;
    // Some way into the drive, with a chip already shot off.
    runFrames(20);
    physicsWorld->detachChip(chipTable[7]);
    chipTable[7]->detachState = 2;

    const std::string start = worldState();
    ASSERT_TRUE(copyModel(physicsWorld->savedChips, physicsWorld->chips));
    ASSERT_TRUE(snapshotChips(physicsWorld->savedObjects, physicsWorld->objects));
    const std::string first = runFrames(300);
    ASSERT_NE(first, start);  // the run went somewhere

    ASSERT_TRUE(copyModel(physicsWorld->chips, physicsWorld->savedChips));
    ASSERT_TRUE(snapshotChips(physicsWorld->objects, physicsWorld->savedObjects));
    EXPECT_EQ(chipTable[0]->links[2].lostChild, chipTable[7]);
    const std::string second = runFrames(300);
    EXPECT_TRUE(second == first) << "the restored run went another way";
}

}  // namespace
