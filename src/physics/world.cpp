// The world's tables and the operations that create and free its bodies.
//
// The model's chips are built in place in the world's chip storage, one block
// taken at construction; objects and the land body are allocated one at a
// time with new(std::nothrow). Either way a chip, object or land that cannot
// be had yields null before any table is touched, so a refused one leaves
// the world exactly as it was.

#include "physics/world.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/link_waves.h"

const int substepSetting = 10;
const int linkIterationSetting = 8;
const float waterLevel = -0.45f;
int baseFrameRate = 30;
Vec3 windVelocity;
int linkBreakGrace = 90;
int (*readTickCounter)() = nullptr;

PhysicsWorld* physicsWorld = nullptr;

namespace {

// Turns a freshly built shape by its build angles (degrees): the rotation is
// applied about x first, then y, then z, and baked into the body-frame
// inertia and point sets so that the chip's own frame stays the model's.
void applyBuildRotation(Chip& chip, float ax, float ay, float az) {
    Mat3 r;
    r = Mat3::rotatedX(r, ax * degreesToRadians);
    r = Mat3::rotatedY(r, ay * degreesToRadians);
    r = Mat3::rotatedZ(r, az * degreesToRadians);
    chip.initialRotation = Mat4::fromMat3(r);

    const Mat4 rt = Mat4::transposed(chip.initialRotation);
    chip.bodyInverseInertia =
        Mat3::fromMat4(rt * Mat4::fromMat3(chip.bodyInverseInertia) * chip.initialRotation);
    chip.bodyInertia = Mat3::inverse(chip.bodyInverseInertia);

    for (int i = 0; i < chip.collisionPoints.count; ++i)
        chip.collisionPoints.points[i] = transformPoint(chip.collisionPoints.points[i], chip.initialRotation);
    for (int i = 0; i < chip.contactPoints.count; ++i)
        chip.contactPoints.points[i] = transformPoint(chip.contactPoints.points[i], chip.initialRotation);
}

bool isPositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

bool isFinite(const Mat3& m) {
    for (float e : m.m)
        if (!std::isfinite(e)) return false;
    return true;
}

// Mass, inverse mass and all four inertia tensors are ordinary numbers: the
// body can be pushed, turned and integrated without producing NaN.
bool hasUsableMass(const Chip& body) {
    return isPositiveFinite(body.mass) && isPositiveFinite(body.inverseMass) && isFinite(body.bodyInertia) &&
           isFinite(body.bodyInverseInertia) && isFinite(body.worldInertia) && isFinite(body.worldInverseInertia);
}

// A fixed body big enough never to matter, at the origin and unturned: the
// other body of every land contact.
Chip* newLandBody(PhysicsWorld* world) {
    Chip* body = new (std::nothrow) Chip(ChipShape::land, 1, 500.0f, 500.0f, 500.0f);
    if (!body) return nullptr;
    body->world = world;
    body->position = Vec3(0.0f, 0.0f, 0.0f);
    body->orientation = Mat4::fromMat3(Mat3());
    body->surfaceCoefficients[0] = 1.0f;
    body->surfaceCoefficients[1] = 1.0f;
    body->surfaceCoefficients[2] = 1.0f;
    return body;
}

// A chip record holds no resource of its own, so a record of the storage can
// be built over again without anything being destroyed first.
static_assert(std::is_trivially_destructible_v<Chip>);

// The block of chip records. Only its address space is taken here: the pages
// are touched by the first model that uses them and kept from then on.
Chip* takeChipStorage() {
    return static_cast<Chip*>(
        ::operator new(sizeof(Chip) * maxWorldChips, std::align_val_t(alignof(Chip)), std::nothrow));
}

void giveBackChipStorage(Chip* storage) {
    if (storage) ::operator delete(storage, std::align_val_t(alignof(Chip)));
}

void freeLand(LandCollisionMesh*& land) {
    if (!land) return;
    land->release();
    delete land;
    land = nullptr;
}

}  // namespace

PhysicsWorld::PhysicsWorld(float frameTime_, int substeps_)
    : frameTime(frameTime_),
      substeps(substeps_),
      substepTime(frameTime_ / static_cast<float>(substeps_)),
      gravity(0.0f, -9.807f, 0.0f),
      linkOrderToggle(0),
      paused(0),
      stopped(0),
      scenarioInNetwork(0),
      landCheckFrame(0),
      breakFactor(0.3f),
      linkBreaking(0),
      chipCount(0),
      armChipCount(0),
      objectCount(0),
      land(nullptr),
      landBody(nullptr),
      chipStorage(takeChipStorage()),
      // Taken with the world, so that the step allocates nothing; a world
      // that could not have it runs the link stage on the chip records.
      packedLinkPasses(new (std::nothrow) PackedLinkPasses) {
    for (int i = 0; i < maxWorldChips; ++i) {
        chips[i] = nullptr;
        savedChips[i] = nullptr;
        chipOrder[i] = i;
    }
    for (int i = 0; i < maxWorldObjects; ++i) {
        objects[i] = nullptr;
        savedObjects[i] = nullptr;
    }
}

PhysicsWorld::~PhysicsWorld() {
    delete packedLinkPasses;
    packedLinkPasses = nullptr;
    removeAllChips();
    removeAllObjects();
    freeLand(land);
    delete landBody;
    landBody = nullptr;
    giveBackChipStorage(chipStorage);
    chipStorage = nullptr;
}

void PhysicsWorld::setFrameTime(float t) {
    frameTime = t;
    substepTime = t / static_cast<float>(substeps);
}

Chip* PhysicsWorld::addChip(int shape, uint8_t fixed, float sx, float sy, float sz, float ax, float ay, float az) {
    if (chipCount >= maxWorldChips || !chipStorage) return nullptr;
    // Built afresh over whatever chip the record held before. The record is
    // wiped first so that not even its padding keeps a byte of the old chip:
    // a chip built here is byte for byte the chip a fresh world builds.
    Chip* record = &chipStorage[chipCount];
    std::memset(static_cast<void*>(record), 0, sizeof(Chip));
    Chip* chip = new (record) Chip(shape, fixed, sx, sy, sz);
    chips[chipCount] = chip;
    chipCount += 1;
    chip->index = chipCount - 1;
    chip->world = this;
    applyBuildRotation(*chip, ax, ay, az);
    return chip;
}

Chip* PhysicsWorld::addObject(int shape, uint8_t fixed, float sx, float sy, float sz, float densityFactor,
                              float ax, float ay, float az) {
    if (objectCount >= maxWorldObjects) return nullptr;
    // A zero, negative or non-finite size or density gives a body of mass 0
    // or NaN, whose inverse mass then poisons every contact it touches.
    if (!isPositiveFinite(sx) || !isPositiveFinite(sy) || !isPositiveFinite(sz) ||
        !isPositiveFinite(densityFactor))
        return nullptr;
    Chip* object = new (std::nothrow) Chip(shape, fixed, sx, sy, sz);
    if (!object) return nullptr;

    object->density = densityFactor * object->density;
    object->type = ChipType::ball;
    object->index = objectCount;
    object->world = this;
    object->reset();  // the mass properties follow the new density

    object->surfaceCoefficients[0] = 0.4f;
    object->surfaceCoefficients[1] = 0.7f;
    object->surfaceCoefficients[2] = 0.6f;
    object->surfaceCoefficients[4] = 0.5f;
    object->position = Vec3(0.0f, 5.0f, 0.0f);

    applyBuildRotation(*object, ax, ay, az);
    object->updateDerivedState();

    // Sizes and densities that are each fine can still multiply out of the
    // float range (a script's radius of 1e-20 or 1e20): the same mass of 0 or
    // infinity, and NaN once inverted. Such a ball is refused before it
    // takes a slot.
    if (!hasUsableMass(*object)) {
        delete object;
        return nullptr;
    }
    objects[objectCount] = object;
    objectCount += 1;
    return object;
}

LandCollisionMesh* PhysicsWorld::createLand(int vertexCount, int faceCount) {
    // The mesh keeps its tables in standard containers; running out of
    // memory for a huge land is answered like any other failed allocation.
    try {
        land = new LandCollisionMesh(vertexCount, faceCount);
    } catch (const std::bad_alloc&) {
        land = nullptr;
    }
    delete landBody;
    landBody = newLandBody(this);
    return land;
}

LandCollisionMesh* PhysicsWorld::createLand(const LandMeshData& data) {
    LandCollisionMesh* mesh = nullptr;
    try {
        mesh = new LandCollisionMesh(data);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!mesh->accepted) {
        delete mesh;
        return nullptr;
    }
    Chip* body = newLandBody(this);
    if (!body) {
        mesh->release();
        delete mesh;
        return nullptr;
    }
    // Only now, with the new land complete, does the old one go.
    freeLand(land);
    delete landBody;
    land = mesh;
    landBody = body;
    landBody->meshKind = -1;
    return land;
}

void PhysicsWorld::setChipShape(Chip* chip, int shape, uint8_t fixed, float sx, float sy, float sz, float ax,
                                float ay, float az) {
    if (!chip) return;
    chip->shape = shape;
    chip->fixed = fixed;
    chip->size = Vec3(sx, sy, sz);
    chip->ghost = 0;
    chip->reset();
    applyBuildRotation(*chip, ax, ay, az);
}

void PhysicsWorld::removeAllChips() {
    // The chips' records stay in the storage for the next model; only the
    // saved copies are separate allocations.
    for (int i = 0; i < chipCount; ++i) {
        delete savedChips[i];
        chips[i] = nullptr;
        savedChips[i] = nullptr;
        chipOrder[i] = i;
    }
    chipCount = 0;
    savedChipCount = 0;
}

void PhysicsWorld::removeAllObjects() {
    for (int i = 0; i < objectCount; ++i) {
        delete objects[i];
        delete savedObjects[i];
        objects[i] = nullptr;
        savedObjects[i] = nullptr;
    }
    objectCount = 0;
    savedObjectCount = 0;
}
