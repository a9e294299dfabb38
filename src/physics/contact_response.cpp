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
#include "physics/lanes.h"
#include "physics/particles.h"
#include "physics/world.h"

#if defined(QV_SSE_LANES)
#include <emmintrin.h>
#endif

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


#if defined(QV_SSE_LANES)
#define QV_CONTACT_LANES 1

// Four contacts side by side, one in each lane of an SSE register. SSE's
// add, subtract, multiply, divide and square root round as the scalar
// instructions do (and -ffp-contract=off keeps the products unfused), so a
// lane that spells out the scalar operations in their order ends with the
// scalar bits; where the scalar code branches, both sides are worked out and
// the lane picks one.
struct Lane3 {
    __m128 x, y, z;
};

inline __m128 splat(float s) { return _mm_set1_ps(s); }
inline Lane3 splat3(const Vec3& v) { return {splat(v.x), splat(v.y), splat(v.z)}; }
inline Lane3 add3(const Lane3& a, const Lane3& b) {
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Lane3 sub3(const Lane3& a, const Lane3& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Lane3 scale3(const Lane3& a, __m128 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
inline __m128 dot3(const Lane3& a, const Lane3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Lane3 cross3(const Lane3& a, const Lane3& b) {
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
inline __m128 pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline Lane3 pick3(__m128 mask, const Lane3& a, const Lane3& b) {
    return {pick(mask, a.x, b.x), pick(mask, a.y, b.y), pick(mask, a.z, b.z)};
}
inline __m128 absOf(__m128 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
inline __m128 negOf(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
// Vec3::length, and Vec3::normalized: times 1/length above 0.0001, else as it is.
inline __m128 length3(const Lane3& a) { return _mm_sqrt_ps(dot3(a, a)); }
inline Lane3 normalized3(const Lane3& a) {
    const __m128 len = length3(a);
    const __m128 r = _mm_div_ps(splat(1.0f), len);
    return pick3(_mm_cmpgt_ps(len, splat(0.0001f)), scale3(a, r), a);
}

// What a contact's response works out from the motion the body had when the
// response began and from the contact alone, for contacts with a fixed other
// body (the land): everything but what reads the angular momentum, which
// the contacts before it change. Rows of four contacts, one field a row.
struct ContactPlans {
    static constexpr int rows = (maxChipContacts + 3) / 4;
    int acting[rows];  // bit l set where contact 4 * row + l takes an impulse
    struct Row {
        float normalImpulse[3][4];  // n * J
        float normalTurn[3][4];     // r x (n * J)
        float stick[3][4];          // the stick impulse F
        float stickTurn[3][4];      // r x F
        float slide[3][4];          // the kinetic impulse K
        float slideTurn[3][4];      // r x K
        float slideRecord[3][4];    // K * mu, what a slide records
        float rolling[3][4];        // the rolling drag taken off the angular momentum
        float tangent[3][4];
        float peak[4];   // |j|
        float drag[4];   // the wheel drag of a land face, else 0
        float grip[4];   // static friction * jn
        float hold[4];   // |s|
        float skid[4];
        float jn[4];
    } row[rows];
};

inline void storeLane3(const Lane3& a, float out[3][4]) {
    _mm_storeu_ps(out[0], a.x);
    _mm_storeu_ps(out[1], a.y);
    _mm_storeu_ps(out[2], a.z);
}
inline Vec3 laneVec3(const float in[3][4], int l) { return {in[0][l], in[1][l], in[2][l]}; }

// Plans contacts 4 * g .. 4 * g + 3 of the body (lanes past the list hold a
// copy of the group's first contact with no depth, so they never act).
void planContactRow(const Chip& A, float depthSum, int g, ContactPlans& plans) {
    const Contact* c[4];
    float depth[4];
    for (int l = 0; l < 4; ++l) {
        const int i = 4 * g + l;
        c[l] = &A.contacts[i < A.contactCount ? i : 4 * g];
        depth[l] = i < A.contactCount ? c[l]->depth : 0.0f;
    }
    const auto gather = [&](auto field) {
        return _mm_setr_ps(field(*c[0]), field(*c[1]), field(*c[2]), field(*c[3]));
    };
    const __m128 d = _mm_setr_ps(depth[0], depth[1], depth[2], depth[3]);
    const Lane3 n{gather([](const Contact& k) { return k.normal.x; }), gather([](const Contact& k) { return k.normal.y; }),
                  gather([](const Contact& k) { return k.normal.z; })};
    const Lane3 P{gather([](const Contact& k) { return k.point.x; }), gather([](const Contact& k) { return k.point.y; }),
                  gather([](const Contact& k) { return k.point.z; })};
    // The other bodies' shape and factors; the same in every lane where the
    // four contacts share their other body, as land contacts do.
    __m128 onLand;
    __m128 otherRestitution;
    __m128 otherGrip;
    __m128 otherFriction;
    const Chip* other = c[0]->other;
    if (c[1]->other == other && c[2]->other == other && c[3]->other == other) {
        onLand = _mm_castsi128_ps(_mm_set1_epi32(other->shape == ChipShape::land ? -1 : 0));
        otherRestitution = splat(other->surfaceCoefficients[0]);
        otherGrip = splat(other->surfaceCoefficients[1]);
        otherFriction = splat(other->surfaceCoefficients[2]);
    } else {
        onLand = _mm_castsi128_ps(_mm_setr_epi32(
            c[0]->other->shape == ChipShape::land ? -1 : 0, c[1]->other->shape == ChipShape::land ? -1 : 0,
            c[2]->other->shape == ChipShape::land ? -1 : 0, c[3]->other->shape == ChipShape::land ? -1 : 0));
        otherRestitution = gather([](const Contact& k) { return k.other->surfaceCoefficients[0]; });
        otherGrip = gather([](const Contact& k) { return k.other->surfaceCoefficients[1]; });
        otherFriction = gather([](const Contact& k) { return k.other->surfaceCoefficients[2]; });
    }
    const __m128 wheelDrag = gather([](const Contact& k) { return k.wheelDrag; });
    const __m128 gripFactor = gather([](const Contact& k) { return k.gripFactor; });
    const __m128 frictionFactor = gather([](const Contact& k) { return k.frictionFactor; });

    const Lane3 r = sub3(P, splat3(A.position));
    const Lane3 vRel = add3(splat3(A.velocity), cross3(splat3(A.angularVelocity), r));
    const __m128 vn = dot3(vRel, n);
    // A contact acts where its depth is below 0 and the bodies approach (not
    // vn >= 0: a NaN approach acts, as in the scalar test).
    const __m128 acting = _mm_andnot_ps(_mm_cmpge_ps(vn, _mm_setzero_ps()), _mm_cmplt_ps(d, _mm_setzero_ps()));

    const __m128 w = absOf(_mm_div_ps(d, splat(depthSum)));
    // angularShare(A, r, n): (I^-1 (r x n)) x r . n, the inverse inertia
    // applied as transformVector does.
    const float* m = A.worldInverseInertia.m;
    const Lane3 rn = cross3(r, n);
    const Lane3 turned{
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rn.x, splat(m[0])), _mm_mul_ps(rn.y, splat(m[3]))), _mm_mul_ps(rn.z, splat(m[6]))),
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rn.x, splat(m[1])), _mm_mul_ps(rn.y, splat(m[4]))), _mm_mul_ps(rn.z, splat(m[7]))),
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rn.x, splat(m[2])), _mm_mul_ps(rn.y, splat(m[5]))), _mm_mul_ps(rn.z, splat(m[8])))};
    const __m128 k = _mm_add_ps(splat(A.inverseMass), dot3(cross3(turned, r), n));

    const __m128 j = _mm_div_ps(
        _mm_mul_ps(_mm_mul_ps(vn, _mm_add_ps(splat(1.0f), absOf(d))), _mm_mul_ps(w, w)), k);
    const __m128 e = _mm_mul_ps(splat(A.surfaceCoefficients[0]), otherRestitution);
    const __m128 J = _mm_mul_ps(negOf(_mm_add_ps(splat(1.0f), e)), j);
    const Lane3 nJ = scale3(n, J);

    const __m128 staticFriction = pick(onLand, _mm_mul_ps(gripFactor, splat(A.surfaceCoefficients[1])),
                                       _mm_mul_ps(splat(A.surfaceCoefficients[1]), otherGrip));
    const __m128 kineticFriction = pick(onLand, _mm_mul_ps(frictionFactor, splat(A.surfaceCoefficients[2])),
                                        _mm_mul_ps(splat(A.surfaceCoefficients[2]), otherFriction));
    const __m128 mu = _mm_mul_ps(splat(frictionScale), kineticFriction);

    // Vec3::removeAxisComponent(vRel, n), then normalised.
    const Lane3 a = normalized3(n);
    const __m128 along = dot3(vRel, a);
    const __m128 keep = _mm_or_ps(_mm_cmpeq_ps(dot3(a, a), _mm_setzero_ps()), _mm_cmpeq_ps(along, _mm_setzero_ps()));
    const Lane3 t = normalized3(pick3(keep, vRel, sub3(vRel, scale3(a, along))));
    const __m128 s = _mm_div_ps(negOf(dot3(t, vRel)), k);
    const __m128 jn = negOf(j);

    const Lane3 F = scale3(t, _mm_mul_ps(mu, s));
    const __m128 skid = length3(scale3(t, _mm_sub_ps(s, _mm_mul_ps(_mm_mul_ps(splat(kineticShare), mu), jn))));
    const Lane3 K = scale3(t, _mm_mul_ps(_mm_mul_ps(splat(-frictionScale), mu), jn));
    const Lane3 rt = sub3(r, scale3(n, dot3(r, n)));

    ContactPlans::Row& out = plans.row[g];
    plans.acting[g] = _mm_movemask_ps(acting);
    storeLane3(nJ, out.normalImpulse);
    storeLane3(cross3(r, nJ), out.normalTurn);
    storeLane3(F, out.stick);
    storeLane3(cross3(r, F), out.stickTurn);
    storeLane3(K, out.slide);
    storeLane3(cross3(r, K), out.slideTurn);
    storeLane3(scale3(K, mu), out.slideRecord);
    storeLane3(cross3(rt, scale3(n, _mm_mul_ps(mu, jn))), out.rolling);
    storeLane3(t, out.tangent);
    _mm_storeu_ps(out.peak, absOf(j));
    _mm_storeu_ps(out.drag, _mm_and_ps(onLand, wheelDrag));
    _mm_storeu_ps(out.grip, _mm_mul_ps(staticFriction, jn));
    _mm_storeu_ps(out.hold, absOf(s));
    _mm_storeu_ps(out.skid, skid);
    _mm_storeu_ps(out.jn, jn);
}

// The momenta and frame sums of the body while its planned contacts act on
// it: kept at hand and written back once, each sum taking its terms in the
// order the contacts give them.
struct Momenta {
    Vec3 linear;
    Vec3 angular;
    Vec3 frameLinear;
    Vec3 frameAngular;

    // Chip::addImpulseWithLever with the angular impulse already worked out.
    void add(const Vec3& impulse, const Vec3& turn) {
        linear += impulse;
        angular += turn;
        frameLinear += impulse;
        frameAngular += turn;
    }
};

// The response's loop over the contacts for a body whose every acting contact
// is with a fixed body: the contacts are planned four at a time, then taken
// in list order for what reads the angular momentum as the contacts before
// left it (the wheel drag, the spin against the grip, the rolling drag) and
// for the random draws of the dust.
void applyPlannedContacts(Chip& A, float depthSum) {
    ContactPlans plans;
    const int count = A.contactCount;
    for (int g = 0; 4 * g < count; ++g) planContactRow(A, depthSum, g, plans);

    const float dt = A.world->substepTime;
    const bool wheel = isWheel(A);
    float speed = 0.0f;
    bool speedKnown = false;
    Chip& top = *A.root;
    float peak = top.peakContactImpulse;
    Momenta m{A.momentum, A.angularMomentum, A.frameImpulse, A.frameAngularImpulse};
    for (int i = 0; i < count; ++i) {
        const int g = i >> 2;
        const int l = i & 3;
        if (((plans.acting[g] >> l) & 1) == 0) continue;
        const ContactPlans::Row& p = plans.row[g];
        Contact& c = A.contacts[i];
        const Vec3 normalImpulse = laneVec3(p.normalImpulse, l);
        c.normalImpulse = normalImpulse;
        m.add(normalImpulse, laneVec3(p.normalTurn, l));
        if (p.peak[l] > peak) peak = p.peak[l];

        const float drag = p.drag[l];
        if (wheel && drag > 0.0f) {
            // Chip::addTorque(-drag * angularMomentum / dt).
            const Vec3 angular = (-drag * m.angular / dt) * dt;
            m.angular += angular;
            m.frameAngular += angular;
        }

        const float spin = Vec3::mulComponents(c.normal, m.angular).length();
        Vec3 recorded;
        if (p.grip[l] > p.hold[l] + spin) {
            const Vec3 F = laneVec3(p.stick, l);
            m.add(F, laneVec3(p.stickTurn, l));
            recorded = F;
        } else {
            if (!speedKnown) {
                speed = A.velocity.length();
                speedKnown = true;
            }
            if (gameRand() % 100 < toInt(speed) && p.skid[l] > dustSkidThreshold)
                raiseDust(c.point, laneVec3(p.tangent, l), p.skid[l], p.jn[l]);
            m.add(laneVec3(p.slide, l), laneVec3(p.slideTurn, l));
            recorded = laneVec3(p.slideRecord, l);
            m.angular -= laneVec3(p.rolling, l);
        }
        if (i == 0) {
            c.frictionImpulse += recorded;
        } else {
            c.frictionImpulse = recorded;
        }
    }
    A.momentum = m.linear;
    A.angularMomentum = m.angular;
    A.frameImpulse = m.frameLinear;
    A.frameAngularImpulse = m.frameAngular;
    top.peakContactImpulse = peak;
}

#endif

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
    // Whether every contact names its other body and every one that may act
    // is with a fixed body, whose motion and mass take no part in it.
    bool againstFixed = true;
    for (int i = 0; i < contactCount; ++i) {
        const Contact& c = contacts[i];
        depthSum += c.depth;
        if (c.depth < deepestDepth) {
            deepestDepth = c.depth;
            deepestNormal = c.normal;
        }
        if (!c.other || (c.depth < 0.0f && !c.other->fixed)) againstFixed = false;
    }

#if defined(QV_CONTACT_LANES)
    if (depthSum != 0.0f && againstFixed) {
        applyPlannedContacts(*this, depthSum);
    } else
#else
    (void)againstFixed;
#endif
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
