// The effect and bullet pools: circular writes, the per-frame motion, and the
// four pools of the game.

#include "physics/particles.h"

#include "common/game_random.h"
#include "physics/world.h"

ParticlePool dustParticles(dustParticleCapacity);
ParticlePool splashParticles(splashParticleCapacity);
ParticlePool explosionParticles(explosionParticleCapacity);
BulletPool bullets(bulletCapacity);

namespace {

// The size of a new particle: one draw in 0..99 spreads it over 0.4 s from
// 0.4 - 2s upwards, so a cloud of particles spawned together is uneven.
float jitteredSize(float s) {
    const int r = gameRand() % 100;
    return static_cast<float>(r) * s * 4.0f * 0.01f + 0.4f - 2.0f * s;
}

// The next slot of a circular buffer; the write position wraps to 0 at the
// capacity, so the oldest entry is the next one overwritten.
template <typename Record>
Record& takeSlot(Record* items, int& writePosition, int capacity) {
    Record& slot = items[writePosition];
    writePosition += 1;
    if (writePosition >= capacity) writePosition = 0;
    return slot;
}

}  // namespace

// ---------------------------------------------------------------------------
// ParticlePool

ParticlePool::ParticlePool(int capacity_) : items(new Particle[capacity_]()), writePosition(0), capacity(capacity_) {
    // Every field starts at zero, not only the vectors: update reads the
    // life of every slot, used or not.
    clear();
}

ParticlePool::~ParticlePool() { delete[] items; }

void ParticlePool::clear() {
    for (int i = 0; i < capacity; ++i) {
        items[i].life = -1.0f;
        items[i].sendCounter = 0;
    }
    writePosition = 0;
}

Particle& ParticlePool::nextSlot() { return takeSlot(items, writePosition, capacity); }

Particle* ParticlePool::spawn(Vec3 position, Vec3 velocity, Vec3 acceleration, float s, float life, float decay,
                              Vec3 colour) {
    // Kind 0 is the ordinary particle: unmarked, its life as given, no owner.
    return spawnImpact(0, position, velocity, acceleration, s, life, decay, colour, 0);
}

Particle* ParticlePool::spawnImpact(int kind, Vec3 position, Vec3 velocity, Vec3 acceleration, float s, float life,
                                    float decay, Vec3 colour, int ownerId) {
    Particle& p = nextSlot();
    p.kind = kind;
    // Only crushes and hits go to the other players. An ordinary particle
    // made through here starts unmarked like any other, rather than taking
    // over the mark of the entry it overwrites and being sent as an impact.
    p.sendCounter = kind != 0 ? 1 : 0;
    p.position = position;
    p.velocity = velocity;
    p.acceleration = acceleration;
    p.colour = colour;
    p.size = jitteredSize(s);
    p.growth = s;
    // A crush burns longer than a hit; peers get the unscaled life as the
    // impact's power and scale it themselves.
    if (kind == 1) {
        p.life = life * 2.0f;
    } else if (kind == 2) {
        p.life = life * 1.6f;
    } else {
        p.life = life;
    }
    p.initialLife = life;
    p.decay = decay;
    p.ownerId = ownerId;
    return &p;
}

void ParticlePool::update() {
    for (int i = 0; i < capacity; ++i) {
        Particle& p = items[i];
        if (!(p.life > 0.0f)) continue;

        // A particle that falls through the water surface this frame bounces
        // off it weakly and is scattered sideways, as a splash would be.
        const float y = p.position.y;
        if (y > waterLevel && y + p.velocity.y < waterLevel) {
            const int rx = gameRand() % 100;
            p.velocity.x += (static_cast<float>(rx) * 0.01f - 0.5f) * p.velocity.y;
            const int rz = gameRand() % 100;
            p.velocity.z += (static_cast<float>(rz) * 0.01f - 0.5f) * p.velocity.y;
            p.velocity.y = -p.velocity.y * 0.1f;
        }

        p.position += p.velocity;
        p.velocity = p.velocity * 0.98f + p.acceleration;
        p.size += p.growth;
        p.life -= p.decay;
        if (p.sendCounter > 0) p.sendCounter += 1;
    }
}

// ---------------------------------------------------------------------------
// BulletPool

BulletPool::BulletPool(int capacity_) : items(new Bullet[capacity_]()), writePosition(0), capacity(capacity_) {
    // Every field starts at zero: update reads the range of every slot,
    // used or not.
    clear();
}

BulletPool::~BulletPool() { delete[] items; }

void BulletPool::clear() {
    for (int i = 0; i < capacity; ++i) {
        items[i].energy = -1.0f;
        items[i].sendCounter = 0;
    }
    writePosition = 0;
}

Bullet* BulletPool::add(Chip* firingChip, Vec3 position, Vec3 velocity, float power, float splashSize, float range,
                        Vec3 puffPoint, int ownerId) {
    Bullet& b = takeSlot(items, writePosition, capacity);
    b.position = position;
    b.startPosition = position;
    b.velocity = velocity;
    b.power = power;
    b.splashSize = splashSize;
    b.rangeLeft = range;
    b.range = range;
    b.puffPoint = puffPoint;
    b.energy = bulletStartEnergy;
    b.ownerId = ownerId;
    b.firingChip = firingChip;
    b.sendCounter = 1;
    return &b;
}

void BulletPool::update() {
    for (int i = 0; i < capacity; ++i) {
        Bullet& b = items[i];
        // The range ran out during the previous update: that frame the shot
        // was still alive so that it could leave its smoke puff; now it is
        // spent, and there is nothing left to send.
        if (b.rangeLeft < 0.0f) {
            b.energy = -1.0f;
            b.sendCounter = 0;
        }
        if (b.energy > 0.0f) {
            const float step = b.velocity.length();
            b.position += b.velocity;
            b.energy -= step;
            b.rangeLeft -= step;
            if (b.sendCounter > 0) b.sendCounter += 1;
        }
    }
}
