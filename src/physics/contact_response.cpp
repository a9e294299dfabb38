// Contact response: one body's contact list of the current substep turned
// into impulses on that body.
//
// Each body of a touching pair holds its own mirrored contact and is resolved
// on its own: the impulse goes to this body only, while both bodies' motion
// and masses shape it. A contact gets impulses only while its bodies
// approach; the penetration itself is removed by the push-out, which the
// world step applies to the whole tree afterwards.

#include <cmath>
#include <cstring>

#include "common/game_random.h"
#include "common/number_convert.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

// Friction impulses are scaled up by this over the body's friction factor.
constexpr float frictionScale = 1.2f;
// The share of the kinetic impulse that the skid measure sets against the
// tangential impulse needed to stop the slide.
constexpr float kineticShare = 0.6f;
// Skids below this make no dust.
constexpr float dustSkidThreshold = 30.0f;
// A tree that is not a ball is pushed out by half its deepest penetration
// per substep, so a model settles out of the land over a few substeps
// instead of jumping; a ball is pushed the whole way.
constexpr float treePushFactor = 0.5f;

// The part of the effective mass denominator that one body adds at lever r
// along the normal n: (I^-1 (r x n)) x r . n. Inline: it runs once or twice
// for every contact, between values the response keeps in registers.
[[gnu::always_inline]] inline float angularShare(const Chip& body, const Vec3& r, const Vec3& n) {
    const Vec3 turned = transformVector(Vec3::cross(r, n), body.worldInverseInertia);
    return dot(Vec3::cross(turned, r), n);
}

// Vec3::removeAxisComponent(v, axis) with the axis already normalised (a is
// axis.normalized()): the same operations after the normalisation, so the
// same result to the bit.
Vec3 removeNormalizedAxisComponent(const Vec3& v, const Vec3& a) {
    if (dot(a, a) == 0.0f) return v;
    const float d = dot(v, a);
    if (d == 0.0f) return v;
    return v - a * d;
}

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

bool isWheel(const Chip& chip) { return chip.type == ChipType::wheel || chip.type == ChipType::rlw; }

// Throws up one dust particle from a skidding contact at point P, along the
// tangent t. The life grows with the skid; one draw spreads it a little.
void raiseDust(const Vec3& P, const Vec3& t, float skid, float jn) {
    float life = (skid - dustSkidThreshold) * 0.01f + static_cast<float>(gameRand() % 100) * 0.0002f - 0.01f;
    if (life > 1.0f) life = 1.0f;
    if (life <= 0.0f) life = 0.0f;
    Vec3 velocity = t * (jn / 5.0f) + Vec3(0.0f, 0.03f, 0.0f);
    if (velocity.length() > 0.1f) velocity = Vec3::normalizedOrHuge(velocity) / 10.0f;
    dustParticles.spawn(P, velocity, Vec3(), 0.08f, life, 0.04f, Vec3(1.0f, 1.0f, 1.0f));
}

}  // namespace

void Chip::resolveContacts() {
    // A COWL is carried by its weld and takes part in no physics.
    if (meshKind == cowlMeshKind) return;
    // A fixed body takes no response; it only keeps its draw matrix current.
    if (fixed) {
        worldMatrix = Mat4::translated(orientation, position);
        return;
    }
    if (contactCount == 0) return;

    // The total penetration shares the impulse out among the contacts; the
    // deepest one (the first, on a tie) sets the push-out.
    float depthSum = 0.0f;
    float deepestDepth = 0.0f;
    Vec3 deepestNormal;
    for (int i = 0; i < contactCount; ++i) {
        const Contact& c = contacts[i];
        depthSum += c.depth;
        if (c.depth < deepestDepth) {
            deepestDepth = c.depth;
            deepestNormal = c.normal;
        }
    }

    if (depthSum != 0.0f) {
        const float dt = world->substepTime;
        // Velocities are not updated within this call, so every contact sees
        // the motion the bodies had when it began; nor is the position, so
        // the lever of every impulse at a contact point is that point's r.
        const Vec3 v = velocity;
        const Vec3 omega = angularVelocity;
        const Vec3 x = position;
        const bool wheel = isWheel(*this);
        // The speed, worked out at the first sliding contact.
        float speed = 0.0f;
        bool speedKnown = false;
        // The largest contact impulse of the tree, kept here and written back
        // once: nothing in between reads it.
        Chip& top = *root;
        float peak = top.peakContactImpulse;
        // The unit normal of the latest contact: the contacts of a body on
        // one land face share the normal, and normalising the same bits
        // gives the same bits.
        Vec3 lastNormal;
        Vec3 unitNormal;
        bool normalKnown = false;
        for (int i = 0; i < contactCount; ++i) {
            Contact& c = contacts[i];
            if (!(c.depth < 0.0f)) continue;
            const Chip& B = *c.other;
            const bool otherMoves = !B.fixed;
            const bool onLand = B.shape == ChipShape::land;
            const Vec3 n = c.normal;
            const Vec3 P = c.point;
            const Vec3 r = P - x;

            const Vec3 vA = v + Vec3::cross(omega, r);
            Vec3 rB;
            Vec3 vRel = vA;
            if (otherMoves) {
                rB = P - B.position;
                vRel = vA - (B.velocity + Vec3::cross(B.angularVelocity, rB));
            }

            const float vn = dot(vRel, n);
            if (vn >= 0.0f) continue;  // separating or resting: nothing to stop

            const float w = std::fabs(c.depth / depthSum);
            float k = inverseMass + angularShare(*this, r, n);
            if (otherMoves) k += B.inverseMass + angularShare(B, rB, n);

            // The deeper this contact's share of the penetration, the more of
            // the approach it stops; the depth itself adds a little bounce.
            const float j = vn * (1.0f + std::fabs(c.depth)) * (w * w) / k;
            const float e = surfaceCoefficients[0] * B.surfaceCoefficients[0];
            const float J = -(1.0f + e) * j;
            c.normalImpulse = n * J;
            addImpulseWithLever(n * J, r);
            if (std::fabs(j) > peak) peak = std::fabs(j);

            // A wheel on a dragging land face loses that share of its spin at
            // every such contact. Only land faces carry a drag.
            const float drag = onLand ? c.wheelDrag : 0.0f;
            if (wheel && drag > 0.0f) addTorque(-drag * angularMomentum / dt);

            float staticFriction;
            float kineticFriction;
            if (onLand) {
                staticFriction = c.gripFactor * surfaceCoefficients[1];
                kineticFriction = c.frictionFactor * surfaceCoefficients[2];
            } else {
                staticFriction = surfaceCoefficients[1] * B.surfaceCoefficients[1];
                kineticFriction = surfaceCoefficients[2] * B.surfaceCoefficients[2];
            }
            const float mu = frictionScale * kineticFriction;

            // Vec3::removeAxisComponent(vRel, n), its normalisation of n
            // shared by the contacts with the same normal.
            if (!normalKnown || !sameBits(n, lastNormal)) {
                lastNormal = n;
                unitNormal = n.normalized();
                normalKnown = true;
            }
            const Vec3 t = Vec3::normalized(removeNormalizedAxisComponent(vRel, unitNormal));
            const float s = -dot(t, vRel) / k;  // the tangential impulse that would stop the slide
            const float jn = -j;
            // A spinning body grips less: its spin about the normal's axes
            // counts against the static threshold.
            const float spin = Vec3::mulComponents(n, angularMomentum).length();

            Vec3 recorded;
            if (staticFriction * jn > std::fabs(s) + spin) {
                // Stick: hold the contact point.
                const Vec3 F = t * (mu * s);
                addImpulseWithLever(F, r);
                recorded = F;
            } else {
                // Slide: a kinetic impulse against the motion, dust where the
                // skid is hard and the chip fast, and a rolling drag.
                const float skid = (t * (s - kineticShare * mu * jn)).length();
                if (!speedKnown) {
                    speed = v.length();
                    speedKnown = true;
                }
                // The dust decision always draws, so the sequence does not
                // depend on the skid.
                if (gameRand() % 100 < toInt(speed) && skid > dustSkidThreshold) raiseDust(P, t, skid, jn);

                const Vec3 K = t * (-frictionScale * mu * jn);
                addImpulseWithLever(K, r);
                recorded = K * mu;

                const Vec3 rt = r - n * dot(r, n);
                angularMomentum -= Vec3::cross(rt, n * (mu * jn));
            }
            // The first slot sums over the frame (the step zeroes it once per
            // frame); the others show the latest substep.
            if (i == 0) {
                c.frictionImpulse += recorded;
            } else {
                c.frictionImpulse = recorded;
            }
        }
        top.peakContactImpulse = peak;
    }

    // Push out along the deepest contact: a ball by its whole depth, any
    // other tree by half of it.
    if (root->shape != ChipShape::ball) deepestDepth *= treePushFactor;
    contactPush -= deepestNormal * deepestDepth;
}
