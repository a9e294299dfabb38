// Bullet hits, crushing, puffs and splashes.

#include "physics/bullet_hits.h"

#include <cmath>

#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

void (*appendBulletEventLog)(const char* text, int playerId) = nullptr;

namespace {

const Vec3 impactColour{1.0f, 1.0f, 1.0f};
const Vec3 puffColour{0.5f, 0.48f, 0.4f};
constexpr float impactDecay = 0.04f;

// The size of a shot's impacts: the cube root of power / 15000.
double impactScale(const Bullet& b) { return std::pow(b.power * 0.00006666666666666667, 1.0 / 3.0); }

void writeEventLine(const char* text, int playerId) {
    if (appendBulletEventLog) appendBulletEventLog(text, playerId);
}

// The two pushes of a hit: along the shot, and from the hit point through
// the body's centre.
void pushBody(Chip& body, const Bullet& b, const Vec3& dir, const Vec3& hitPoint) {
    body.addForceAt(dir * b.power, hitPoint);
    body.addForceAt(Vec3::normalized(body.position - hitPoint) * b.power, hitPoint);
}

// An impact particle. The size draw comes before the pool's own draw, so it
// is a statement of its own. baseSize is 0.2 for a hit on a ball, 0.4 for a
// hit on a chip.
void spawnHitImpact(int kind, const Vec3& hitPoint, double baseSize, double scale, int ownerId) {
    const int r = gameRand() % 50;
    const float s = static_cast<float>((r * 0.005 + baseSize) * scale * 0.08);
    explosionParticles.spawnImpact(kind, hitPoint, Vec3(), Vec3(), s, static_cast<float>(scale), impactDecay,
                                   impactColour, ownerId);
}

// A crush: the chip is cut from its parent with its subtree, or, for a
// root, its children are cut from it; either way it is marked shot off.
void crushChip(PhysicsWorld& world, Chip& x) {
    if (x.parent) {
        world.detachChip(&x);
    } else {
        for (int k = 0; k < x.linkCount && k < maxChipLinks; ++k) {
            Chip* child = x.links[k].child;
            if (!child) continue;
            child->detachState = 2;
            world.detachChip(child);
        }
    }
    x.detachState = 2;
    x.energy = -1.0f;
    x.crushed = 1;
}

// The energy a hit takes from a chip. A WEIGHT is armour: a quarter.
double energyLoss(const Chip& x, float power) {
    if (x.type == ChipType::weight) return power * bulletEnergyFactor / (x.mass * 4.0f);
    return power / x.mass * bulletEnergyFactor;
}

}  // namespace

void hitObjectsWithBullets(PhysicsWorld& world) {
    for (int i = 0; i < bullets.capacity; ++i) {
        Bullet& b = bullets.items[i];
        if (!(b.energy > 0.0f)) continue;
        const Vec3 dir = Vec3::normalized(b.velocity);
        const float travel = b.velocity.length();
        const double scale = impactScale(b);
        for (int k = 0; k < world.objectCount; ++k) {
            Chip* o = world.objects[k];
            if (!o) continue;
            const float d = raySphereDistance(o->position, o->radius, b.position, dir);
            if (!(d >= 0.0f && travel > d)) continue;
            o->hitCounts[3] += 1;
            b.energy = -1.0f;
            const Vec3 hitPoint = b.position + dir * d;
            pushBody(*o, b, dir, hitPoint);
            spawnHitImpact(2, hitPoint, 0.2, scale, b.ownerId);
        }
    }
}

void hitChipsWithBullets(PhysicsWorld& world) {
    for (int i = 0; i < bullets.capacity; ++i) {
        Bullet& b = bullets.items[i];
        if (!(b.energy > 0.0f)) continue;
        const Vec3 dir = Vec3::normalized(b.velocity);
        const float travel = b.velocity.length();

        float best = 100000.0f;
        Chip* target = nullptr;
        for (int k = 0; k < world.chipCount; ++k) {
            Chip* x = world.chips[k];
            if (x == b.firingChip || x->type == ChipType::cowl) continue;
            // Frames, rudder frames and trim frames are mostly air.
            if (x->type >= 32 && gameRand() % 100 < 70) continue;
            const float d = raySphereDistance(x->position, bulletChipHitRadius, b.position, dir);
            if (d >= 0.0f && travel > d && d < best) {
                best = d;
                target = x;
            }
        }
        if (!target) continue;

        Chip& x = *target;
        b.energy = -1.0f;
        x.hitCounts[3] += 1;
        const Vec3 hitPoint = b.position + dir * best;
        pushBody(x, b, dir, hitPoint);
        x.energy = static_cast<float>(x.energy - energyLoss(x, b.power));
        const double scale = impactScale(b);
        if (x.energy < crushEnergy) {
            const bool firstCrush = x.crushed == 0;
            spawnHitImpact(firstCrush ? 1 : 2, hitPoint, 0.4, scale, b.ownerId);
            writeEventLine(firstCrush ? "X << Crush " : "X << Hit ", b.ownerId);
            crushChip(world, x);
        } else {
            // The same impact as a crush's, only of the hit kind.
            spawnHitImpact(2, hitPoint, 0.4, scale, b.ownerId);
            writeEventLine("X << Hit ", b.ownerId);
        }
    }
}

void spawnBulletPuffsAndSplashes(PhysicsWorld&) {
    for (int i = 0; i < bullets.capacity; ++i) {
        const Bullet& b = bullets.items[i];
        if (!(b.energy > 0.0f)) continue;
        if (b.rangeLeft < 0.0f) {
            // The range ran out during the last update: the shot meets the
            // land where the gun expected it to.
            const double p = std::pow(b.power * 0.0002, 0.2);
            explosionParticles.spawn(b.puffPoint, Vec3(), Vec3(), static_cast<float>(p * 0.06), static_cast<float>(p),
                                     impactDecay, puffColour);
            continue;
        }
        const float y = b.position.y;
        if (y * (y + b.velocity.y) < 0.0f) {
            const Vec3 u = Vec3::normalizedOrHuge(b.velocity);
            const Vec3 onWater = projectOntoPlane(b.position, Vec3(0.0f, 1.0f, 0.0f), waterLevel, u);
            const Vec3 thrown(u.x / 3.0f, std::fabs(u.y) / 3.0f, u.z / 3.0f);
            splashParticles.spawn(onWater, thrown, Vec3(0.0f, -0.01f, 0.0f), b.splashSize * 0.5f, 2.0f, impactDecay,
                                  impactColour);
        }
    }
}
