#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <algorithm>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/particles.h"
#include "physics/random_draws.h"
#include "physics/world.h"

namespace {

const Vec3 up(0, 1, 0);

// A world for the substep time, a land body, and helpers to make bodies and
// hand them contacts the way detection would.
class ContactResponse : public ::testing::Test {
protected:
    PhysicsWorld world{1.0f / 30.0f, 10};
    std::unique_ptr<Chip> land = std::make_unique<Chip>(ChipShape::land, 1, 500.0f, 500.0f, 500.0f);

    void SetUp() override {
        land->world = &world;
        gameSrand(0);
    }

    std::unique_ptr<Chip> panel() {
        auto chip = std::make_unique<Chip>(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);  // mass 36
        chip->world = &world;
        chip->type = ChipType::chip;
        return chip;
    }

    std::unique_ptr<Chip> wheel(int type) {
        auto chip = std::make_unique<Chip>(ChipShape::disc, 0, 0.6f, 0.1f, 0.6f);
        chip->world = &world;
        chip->type = type;
        return chip;
    }

    // A free ball object as the world makes it.
    std::unique_ptr<Chip> ball(float size) {
        auto chip = std::make_unique<Chip>(ChipShape::ball, 0, size, size, size);
        chip->world = &world;
        chip->type = ChipType::ball;
        chip->surfaceCoefficients[0] = 0.4f;
        chip->surfaceCoefficients[1] = 0.7f;
        chip->surfaceCoefficients[2] = 0.6f;
        chip->surfaceCoefficients[4] = 0.5f;
        return chip;
    }

    static Contact& touch(Chip& chip, Vec3 point, Vec3 normal, float depth, Chip* other, float drag = 0.0f,
                          float grip = 1.0f, float friction = 1.0f) {
        Contact& c = chip.contacts[chip.contactCount++];
        c = Contact();
        c.pointIndex = -1;
        c.point = point;
        c.normal = normal;
        c.depth = depth;
        c.other = other;
        c.gripFactor = grip;
        c.frictionFactor = friction;
        c.wheelDrag = drag;
        return c;
    }
};

}  // namespace

TEST_F(ContactResponse, SingleRestingContactAtDepthTwoHundredths) {
    struct Case {
        const char* what;
        bool isBall;
        bool underBallRoot;  // a panel whose tree's root is a ball
        float restitution;
        float push;
    };
    const Case cases[] = {
        {"chip on the land", false, false, 1.0f, 0.01f},
        {"ball object on the land", true, false, 0.4f, 0.02f},
        {"chip whose root is a ball", false, true, 1.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto body = c.isBall ? ball(1.0f) : panel();
        auto rootBall = ball(1.0f);
        if (c.underBallRoot) body->root = rootBall.get();
        body->position = Vec3(2, 1, 3);
        body->velocity = Vec3(0, -0.5f, 0);
        // Straight below the centre, so no lever: k = 1/m.
        touch(*body, body->position - Vec3(0, 0.05f, 0), up, -0.02f, land.get());
        const uint32_t before = gameRandState();
        body->resolveContacts();

        const float m = body->mass;
        const float j = -0.5f * 1.02f * m;  // vn (1 + |depth|) w^2 / k with w = 1
        EXPECT_NEAR(body->momentum.y, -(1.0f + c.restitution) * j, 1e-3f);
        EXPECT_NEAR(body->contacts[0].normalImpulse.y, body->momentum.y, 1e-6f);
        EXPECT_EQ(body->momentum.x, 0.0f);
        EXPECT_NEAR(body->angularMomentum.length(), 0.0f, 1e-6f);
        EXPECT_NEAR(body->frameImpulse.y, body->momentum.y, 1e-6f);
        EXPECT_NEAR(body->root->peakContactImpulse, -j, 1e-3f);
        if (c.underBallRoot) {
            EXPECT_EQ(body->peakContactImpulse, 0.0f);
        }
        EXPECT_FLOAT_EQ(body->contactPush.y, c.push);
        EXPECT_EQ(body->contactPush.x, 0.0f);
        EXPECT_EQ(drawsSince(before), 0);  // sticking with nothing to hold: no draws
        // Velocities are left to the integration.
        EXPECT_EQ(body->velocity.y, -0.5f);
    }
}

TEST_F(ContactResponse, FullRestitutionDoublesTheStoppingImpulseOnALever) {
    // A turned chip touching off-centre: the effective mass along the normal
    // comes from the chip's own response matrix, an independent check of the
    // angular part.
    auto chip = panel();
    chip->orientation = Mat4::rotatedY(Mat4::rotatedX(Mat4(true), 0.4f), 0.7f);
    chip->position = Vec3(0, 0.5f, 0);
    chip->updateDerivedState();
    const Vec3 n = Vec3(0.1f, 1.0f, -0.2f).normalized();
    const Vec3 P = chip->position + Vec3(0.25f, -0.1f, 0.2f);
    chip->velocity = n * -0.8f;  // straight into the land, no spin: no tangential motion
    touch(*chip, P, n, -0.03f, land.get());
    chip->resolveContacts();

    const Vec3 r = P - chip->position;
    const float k = dot(n, transformVector(n, chip->responseMatrix(r)));
    const float stopping = 0.8f / k;
    const float J = dot(chip->momentum, n);
    EXPECT_NEAR(J, 2.0f * 1.03f * stopping, 1e-3f * stopping);
    // All of it along the normal, applied at the contact point.
    EXPECT_NEAR((chip->momentum - n * J).length(), 0.0f, 1e-4f);
    const Vec3 expectedSpin = Vec3::cross(r, n * J);
    EXPECT_NEAR((chip->angularMomentum - expectedSpin).length(), 0.0f, 1e-4f);
}

TEST_F(ContactResponse, ContactsAtDepthZeroGiveNoImpulseAndNoPush) {
    auto chip = panel();
    chip->velocity = Vec3(3, -2, 0);
    touch(*chip, Vec3(0.3f, 0, 0), up, 0.0f, land.get());
    touch(*chip, Vec3(-0.3f, 0, 0), up, 0.0f, land.get());
    const uint32_t before = gameRandState();
    chip->resolveContacts();
    EXPECT_EQ(chip->momentum.length(), 0.0f);
    EXPECT_EQ(chip->angularMomentum.length(), 0.0f);
    EXPECT_EQ(chip->contactPush.length(), 0.0f);
    EXPECT_EQ(chip->peakContactImpulse, 0.0f);
    EXPECT_EQ(drawsSince(before), 0);
}

TEST_F(ContactResponse, BodiesThatTakeNoResponse) {
    // A COWL, a fixed body and a body without contacts are left alone; the
    // fixed one only has its draw matrix brought up to date.
    auto cowl = panel();
    cowl->meshKind = cowlMeshKind;
    auto fixedChip = panel();
    fixedChip->fixed = 1;
    auto lone = panel();
    for (Chip* chip : {cowl.get(), fixedChip.get()}) {
        chip->velocity = Vec3(0, -1, 0);
        touch(*chip, Vec3(0, -0.05f, 0), up, -0.02f, land.get());
    }
    lone->velocity = Vec3(0, -1, 0);
    fixedChip->position = Vec3(4, 5, 6);
    cowl->position = Vec3(4, 5, 6);

    for (Chip* chip : {cowl.get(), fixedChip.get(), lone.get()}) {
        chip->resolveContacts();
        EXPECT_EQ(chip->momentum.length(), 0.0f);
        EXPECT_EQ(chip->contactPush.length(), 0.0f);
    }
    EXPECT_EQ(fixedChip->worldMatrix.m[12], 4.0f);
    EXPECT_EQ(fixedChip->worldMatrix.m[14], 6.0f);
    EXPECT_EQ(cowl->worldMatrix.m[12], 0.0f);
}

TEST_F(ContactResponse, SeparatingContactStillDilutesAndMayBeTheDeepest) {
    auto chip = panel();
    chip->velocity = Vec3(0, -1, 0);
    // Approaching from below at -0.01; a contact from above at -0.03 whose
    // normal points down, which the downward motion separates.
    touch(*chip, chip->position, up, -0.01f, land.get());
    touch(*chip, chip->position, Vec3(0, -1, 0), -0.03f, land.get());
    chip->resolveContacts();
    const float w = 0.25f;
    const float j = -1.0f * 1.01f * w * w * chip->mass;
    EXPECT_NEAR(chip->momentum.y, -2.0f * j, 1e-4f);
    EXPECT_EQ(chip->contacts[1].normalImpulse.length(), 0.0f);
    // The push follows the deepest contact, half of its depth for a chip.
    EXPECT_FLOAT_EQ(chip->contactPush.y, -0.015f);
}

TEST_F(ContactResponse, PeakImpulseKeepsTheLargestOfTheFrame) {
    // Two contacts at the centre, the deeper first: the root keeps the
    // larger |j|, and a larger peak from an earlier substep stays.
    for (float earlier : {0.0f, 1000.0f}) {
        SCOPED_TRACE(earlier);
        auto chip = panel();
        chip->velocity = Vec3(0, -1, 0);
        chip->peakContactImpulse = earlier;
        touch(*chip, chip->position, up, -0.03f, land.get());
        touch(*chip, chip->position, up, -0.01f, land.get());
        chip->resolveContacts();
        const float deeper = 1.03f * 0.75f * 0.75f * chip->mass;
        EXPECT_NEAR(chip->peakContactImpulse, std::fmax(earlier, deeper), 1e-4f);
    }
}

TEST_F(ContactResponse, OnATieTheFirstDeepestContactSetsThePush) {
    auto b = ball(1.0f);  // pushed the whole depth
    const Vec3 side(1, 0, 0);
    touch(*b, Vec3(), up, -0.01f, land.get());
    touch(*b, Vec3(), side, -0.04f, land.get());
    touch(*b, Vec3(), Vec3(0, 0, 1), -0.04f, land.get());
    b->resolveContacts();
    EXPECT_FLOAT_EQ(b->contactPush.x, 0.04f);
    EXPECT_EQ(b->contactPush.y, 0.0f);
    EXPECT_EQ(b->contactPush.z, 0.0f);
}

TEST_F(ContactResponse, StickAndSlideAcrossTheBoundary) {
    // The contact sits at the centre of mass (no lever), the body falls at
    // 1 m/s and moves sideways at vx: jn = 1.02 m and the impulse that would
    // cancel the sideways motion is vx m. It sticks while grip * 1.02 > vx.
    struct Case {
        const char* what;
        float vx;
        float grip;      // the face's grip factor
        float friction;  // the face's friction factor
        float spinY;     // angular momentum about the normal
        bool sticks;
    };
    const Case cases[] = {
        {"well inside", 0.5f, 1.0f, 1.0f, 0.0f, true},
        {"just inside", 1.0199f, 1.0f, 1.0f, 0.0f, true},
        {"just outside", 1.0201f, 1.0f, 1.0f, 0.0f, false},
        {"grippier face", 2.0f, 2.0f, 1.0f, 0.0f, true},
        {"slippery face", 2.0f, 1.0f, 0.5f, 0.0f, false},
        {"a spin about the normal breaks the grip", 0.5f, 1.0f, 1.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto chip = panel();
        const float m = chip->mass;
        chip->velocity = Vec3(c.vx, -1.0f, 0);
        chip->angularMomentum = Vec3(0, c.spinY, 0);
        touch(*chip, chip->position, up, -0.02f, land.get(), 0.0f, c.grip, c.friction);
        const uint32_t before = gameRandState();
        chip->resolveContacts();
        const float mu = 1.2f * c.friction;
        const float jn = 1.02f * m;
        if (c.sticks) {
            // 1.2 times the impulse that cancels the sideways motion.
            EXPECT_NEAR(chip->momentum.x, -mu * c.vx * m, 1e-3f);
            EXPECT_NEAR(chip->contacts[0].frictionImpulse.x, chip->momentum.x, 1e-4f);
            EXPECT_EQ(drawsSince(before), 0);
        } else {
            EXPECT_NEAR(chip->momentum.x, -1.2f * mu * jn, 1e-3f);
            // What is shown is the kinetic impulse times the friction.
            EXPECT_NEAR(chip->contacts[0].frictionImpulse.x, -1.2f * mu * jn * mu, 1e-3f);
            EXPECT_GE(drawsSince(before), 1);
        }
        EXPECT_EQ(chip->momentum.z, 0.0f);
    }
}

TEST_F(ContactResponse, SlidingOnALeverTakesTheRollingDragStraightOffTheSpin) {
    // A chip skidding sideways on a point off its centre: the normal and
    // kinetic impulses turn it through addImpulseAt, and the rolling drag
    // then takes rt x (mu jn n) off its angular momentum without showing in
    // the frame's angular impulse sum.
    auto chip = panel();
    const Vec3 r(0.2f, -0.05f, 0.1f);
    chip->velocity = Vec3(5.0f, -1.0f, 0.0f);
    touch(*chip, chip->position + r, up, -0.02f, land.get());
    const uint32_t before = gameRandState();
    chip->resolveContacts();

    const float k = dot(up, transformVector(up, chip->responseMatrix(r)));
    const float jn = 1.02f / k;
    const float mu = 1.2f;
    ASSERT_LT(jn, 5.0f / k);  // grip 1: slides
    const Vec3 normal = up * (2.0f * jn);
    const Vec3 kinetic(-1.2f * mu * jn, 0.0f, 0.0f);
    const Vec3 applied = cross(r, normal) + cross(r, kinetic);
    const Vec3 rolling = cross(Vec3(r.x, 0.0f, r.z), up * (mu * jn));
    const float tol = 1e-5f * jn;
    EXPECT_NEAR((chip->momentum - (normal + kinetic)).length(), 0.0f, tol);
    EXPECT_NEAR((chip->angularMomentum - (applied - rolling)).length(), 0.0f, tol);
    EXPECT_NEAR((chip->frameAngularImpulse - applied).length(), 0.0f, tol);
    EXPECT_GT(rolling.length(), 0.1f * jn);  // the drag is no rounding error
    EXPECT_EQ(drawsSince(before), 1);        // the dust decision (38 >= 5: none)
}

TEST_F(ContactResponse, TheOtherBodysSpinAndLeverEnterTheApproach) {
    // A ball object resting on a chip that spins about z: the chip's surface
    // under the ball moves with w x rB, rB measured from the chip's centre,
    // and the chip's lever adds its own share to the effective mass.
    auto a = ball(1.0f);
    a->velocity = Vec3(0, -1, 0);
    auto b = panel();
    b->position = Vec3(0.3f, -0.55f, 0.0f);
    b->updateDerivedState();
    b->angularVelocity = Vec3(0, 0, 2);
    const Vec3 P(0, -0.5f, 0);
    touch(*a, P, up, -0.05f, b.get());
    a->resolveContacts();

    // w x rB = (0, 0, 2) x (-0.3, 0.05, 0) = (-0.1, -0.6, 0), so the ball
    // approaches at 0.4 and slips at 0.1 along +x.
    const Vec3 rB(-0.3f, 0.05f, 0.0f);
    const float kB = dot(up, transformVector(up, b->responseMatrix(rB)));
    const float k = a->inverseMass + kB;
    ASSERT_GT(kB, 2.0f * b->inverseMass);  // the lever matters
    const float jn = 0.4f * 1.05f / k;
    EXPECT_NEAR(a->momentum.y, 1.4f * jn, 1e-4f * jn);  // restitution 0.4 x 1
    // Sticks (0.7 jn > 0.1 / k) and cancels the slip with 1.2 x 0.6.
    EXPECT_NEAR(a->momentum.x, -0.72f * 0.1f / k, 1e-4f * jn);
    EXPECT_FLOAT_EQ(a->peakContactImpulse, jn);
    EXPECT_EQ(b->momentum.length(), 0.0f);
}

TEST_F(ContactResponse, BallOnBallUsesBothBodiesCoefficientsAndMotion) {
    // Two balls: the other one moves towards this one, which is at rest.
    auto a = ball(1.0f);
    auto b = ball(1.0f);
    a->position = Vec3(0, 0, 0);
    b->position = Vec3(0, -0.9f, 0);
    b->velocity = Vec3(0.1f, 2.0f, 0);
    touch(*a, Vec3(0, -0.5f, 0), up, -0.05f, b.get());
    a->resolveContacts();
    // Both inverse masses enter; restitution 0.4 * 0.4.
    const float k = a->inverseMass + b->inverseMass;
    const float j = -2.0f * 1.05f / k;
    EXPECT_NEAR(a->momentum.y, -(1.0f + 0.16f) * j, 1e-3f);
    // The slight sideways motion sticks (grip 0.7 * 0.7) and is cancelled
    // with 1.2 * (0.6 * 0.6) of the impulse, against b's motion.
    EXPECT_NEAR(a->momentum.x, 1.2f * 0.36f * 0.1f / k, 1e-4f);
    EXPECT_EQ(b->momentum.length(), 0.0f);  // the other body has its own contact
}

TEST_F(ContactResponse, WheelDragTakesItsShareOfTheSpin) {
    struct Case {
        const char* what;
        int type;
        float drag;
        bool onBall;  // the contact is with a ball object, not the land
        float spinLeft;
    };
    const Case cases[] = {
        {"wheel, drag 1", ChipType::wheel, 1.0f, false, 0.0f},
        {"RLW, drag 1", ChipType::rlw, 1.0f, false, 0.0f},
        {"wheel, drag 0.25", ChipType::wheel, 0.25f, false, 0.75f},
        {"wheel, drag 0", ChipType::wheel, 0.0f, false, 1.0f},
        {"plain chip, drag 1", ChipType::chip, 1.0f, false, 1.0f},
        {"wheel on a ball: no face, no drag", ChipType::wheel, 1.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = wheel(c.type);
        auto other = ball(0.4f);
        other->position = Vec3(0, -0.5f, 0);
        const Vec3 spin(12.0f, 0.0f, -5.0f);  // rolling about axes in the ground plane
        w->angularMomentum = spin;
        w->velocity = Vec3(0, -1, 0);  // straight down: no sliding, no spin term
        touch(*w, Vec3(0, -0.3f, 0), up, -0.01f, c.onBall ? other.get() : land.get(), c.drag);
        w->resolveContacts();
        const Vec3 expected = spin * c.spinLeft;
        EXPECT_NEAR(w->angularMomentum.x, expected.x, 1e-5f);
        EXPECT_NEAR(w->angularMomentum.z, expected.z, 1e-5f);
        EXPECT_NEAR(w->frameAngularImpulse.x, expected.x - spin.x, 1e-5f);
    }
}

// A land face whose material has a red of 3, and a wheel on it touching with
// two rim points each substep: the spin must die away, never grow (at a drag
// of 3 it grew fourfold a substep, infinite by the 40th and NaN by the 60th).
TEST_F(ContactResponse, WheelOnAFaceOfHugeRedNeverGainsSpin) {
    LandMeshData d;
    d.positions = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, -5}};
    d.triangles = {{{0, 1, 2}, 0}};
    d.materialEmissive = {{3.0f, 0.0f, 0.0f}};
    LandCollisionMesh mesh(d);
    ASSERT_TRUE(mesh.accepted);
    const float drag = mesh.faces[0].wheelDrag;

    auto w = wheel(ChipType::wheel);
    const Vec3 spin(12.0f, 0.0f, -5.0f);
    w->angularMomentum = spin;
    float largest = spin.length();
    for (int substep = 0; substep < 60; ++substep) {
        SCOPED_TRACE("substep " + std::to_string(substep));
        w->contactCount = 0;
        w->velocity = Vec3(0, -1, 0);
        touch(*w, Vec3(0.3f, -0.3f, 0), up, -0.01f, land.get(), drag);
        touch(*w, Vec3(-0.3f, -0.3f, 0), up, -0.01f, land.get(), drag);
        w->resolveContacts();
        const float now = w->angularMomentum.length();
        ASSERT_TRUE(std::isfinite(now));
        EXPECT_LE(now, largest + 1e-4f);
        largest = std::max(largest, now);
    }
}

TEST_F(ContactResponse, FrictionRecordSumsInTheFirstSlotOnly) {
    auto chip = panel();
    chip->velocity = Vec3(0.2f, -1.0f, 0);
    touch(*chip, chip->position, up, -0.02f, land.get()).frictionImpulse = Vec3(1, 0, 0);
    touch(*chip, chip->position, up, -0.02f, land.get()).frictionImpulse = Vec3(1, 0, 0);
    chip->resolveContacts();
    // Both contacts are alike and stick with the same impulse F.
    const float F = chip->momentum.x * 0.5f;
    ASSERT_LT(F, 0.0f);
    EXPECT_NEAR(chip->contacts[0].frictionImpulse.x, 1.0f + F, 1e-5f);
    EXPECT_NEAR(chip->contacts[1].frictionImpulse.x, F, 1e-5f);
}

TEST_F(ContactResponse, EverySlideDrawsOnceAndDustDrawsTwiceMore) {
    struct Case {
        const char* what;
        float size;  // ball size: sets the mass and so the skid
        Vec3 velocity;
        int contacts;
        int drawsPerContact;
        bool dust;
    };
    const Case cases[] = {
        // Slower than 1 m/s the decision can never pass.
        {"slow slide", 1.0f, Vec3(0.9f, -0.3f, 0), 3, 1, false},
        // Fast enough that every draw passes, with a hard skid.
        {"fast hard skid", 1.0f, Vec3(150.0f, -1.0f, 0), 2, 3, true},
        // Fast, but too light to skid hard.
        {"fast light body", 0.05f, Vec3(150.0f, -1.0f, 0), 2, 1, false},
        // Sticking contacts draw nothing.
        {"sticking", 1.0f, Vec3(0.01f, -1.0f, 0), 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = ball(c.size);
        b->velocity = c.velocity;
        for (int i = 0; i < c.contacts; ++i) touch(*b, Vec3(0, -c.size * 0.5f, 0), up, -0.01f, land.get());
        const int dustBefore = dustParticles.writePosition;
        const uint32_t before = gameRandState();
        b->resolveContacts();
        EXPECT_EQ(drawsSince(before), c.contacts * c.drawsPerContact);
        const int made = (dustParticles.writePosition - dustBefore + dustParticles.capacity) % dustParticles.capacity;
        EXPECT_EQ(made, c.dust ? c.contacts : 0);
    }
}

TEST_F(ContactResponse, DustTakesTheDecisionThenItsLifeThenTheSizeJitter) {
    // A ball sliding at 50 m/s: the decision draw (38) passes; the life
    // takes the second draw (19), the particle's size the third (38).
    auto b = ball(0.15f);
    const float m = b->mass;
    b->velocity = Vec3(50.0f, -1.0f, 0);
    const Vec3 P(0, -0.075f, 0);
    touch(*b, P, up, -0.01f, land.get());
    gameSrand(0);
    b->resolveContacts();

    const float jn = 1.01f * m;
    const float mu = 1.2f * 0.6f;
    const float skid = 50.0f * m + 0.6f * mu * jn;
    ASSERT_GT(skid, 30.0f);
    ASSERT_LT(skid, 120.0f);  // so the life is not cut to 1
    const int slot = (dustParticles.writePosition - 1 + dustParticles.capacity) % dustParticles.capacity;
    const Particle& p = dustParticles.items[slot];
    EXPECT_NEAR(p.life, (skid - 30.0f) * 0.01f + 19 * 0.0002f - 0.01f, 1e-4f);
    EXPECT_NEAR(p.size, 38 * 0.08f * 4 * 0.01f + 0.4f - 0.16f, 1e-6f);
    EXPECT_FLOAT_EQ(p.growth, 0.08f);
    EXPECT_EQ(p.decay, 0.04f);
    EXPECT_EQ(p.position.y, P.y);
    // Thrown along the slide and up, never faster than 0.1.
    EXPECT_NEAR(p.velocity.length(), 0.1f, 1e-5f);
    EXPECT_GT(p.velocity.x, 0.0f);
    EXPECT_GT(p.velocity.y, 0.0f);
    EXPECT_EQ(p.colour.x, 1.0f);
}

TEST_F(ContactResponse, DustFromASkidJustOverTheThresholdMayHaveNoLife) {
    // A light ball skidding fast, with a skid just over 30: the life is
    // 0.003 + draw * 0.0002 - 0.01, below 0 for draws under 35, and is then
    // held at 0 (a particle that is born dead).
    auto b = ball(0.08f);
    b->velocity = Vec3(30.3f / b->mass, -1.0f, 0);
    ASSERT_GT(b->velocity.x, 100.0f);  // every dust decision passes
    for (int i = 0; i < 20; ++i) touch(*b, Vec3(0, -0.04f, 0), up, -0.01f, land.get());
    const int before = dustParticles.writePosition;
    b->resolveContacts();
    int made = 0;
    int bornDead = 0;
    for (int s = before; s != dustParticles.writePosition; s = (s + 1) % dustParticles.capacity) {
        ++made;
        const float life = dustParticles.items[s].life;
        EXPECT_GE(life, 0.0f);
        EXPECT_LT(life, 0.03f);
        if (life == 0.0f) ++bornDead;
    }
    EXPECT_EQ(made, 20);
    EXPECT_GT(bornDead, 0);
}

TEST_F(ContactResponse, DustLifeStaysWithinZeroAndOne) {
    // Skids from just over the threshold to far over it.
    for (float vx : {40.0f, 60.0f, 120.0f}) {
        for (float size : {0.12f, 0.2f, 1.0f}) {
            auto b = ball(size);
            b->velocity = Vec3(vx, -1.0f, 0);
            for (int i = 0; i < 5; ++i) touch(*b, Vec3(0, -size * 0.5f, 0), up, -0.01f, land.get());
            const int before = dustParticles.writePosition;
            b->resolveContacts();
            for (int s = before; s != dustParticles.writePosition; s = (s + 1) % dustParticles.capacity) {
                EXPECT_GE(dustParticles.items[s].life, 0.0f);
                EXPECT_LE(dustParticles.items[s].life, 1.0f);
            }
        }
    }
}
