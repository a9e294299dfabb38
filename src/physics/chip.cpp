// The chip body: construction, mass properties by shape, the state derived
// from the pose, the impulse, force and torque appliers, and the walks over a
// chip tree.

#include "physics/chip.h"

#include <cmath>

#include "physics/lanes.h"
#include "physics/world.h"

#if defined(QV_SSE_LANES)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace {

constexpr float pi = 3.1415927f;

// The world inverse inertia Rt * Ib^-1 * R, formed the same way the
// integration forms it, so that both give the same bits.
Mat3 worldInverseInertiaOf(const Mat4& orientationTransposed, const Mat3& bodyInverseInertia,
                           const Mat4& orientation) {
    return rotatedTensor(orientationTransposed, bodyInverseInertia, orientation);
}


// Mat4::transposed for the derived state, which is refreshed for every
// straightened chip in every substep: with SSE, four rows loaded and
// shuffled into columns, the same sixteen floats moved.
#if defined(QV_SSE_LANES)
Mat4 transposedOf(const Mat4& a) {
    __m128 r0 = _mm_loadu_ps(a.m), r1 = _mm_loadu_ps(a.m + 4), r2 = _mm_loadu_ps(a.m + 8), r3 = _mm_loadu_ps(a.m + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    Mat4 t(false);
    _mm_storeu_ps(t.m, r0);
    _mm_storeu_ps(t.m + 4, r1);
    _mm_storeu_ps(t.m + 8, r2);
    _mm_storeu_ps(t.m + 12, r3);
    return t;
}
#else
Mat4 transposedOf(const Mat4& a) { return Mat4::transposed(a); }
#endif

}  // namespace

Chip::Chip(int shapeCode, uint8_t fixedFlag, float sx, float sy, float sz) {
    // The default member values already give empty point sets, identity
    // matrices and quaternion, zero motion and zero for the remaining scalars;
    // what follows are the values that are not zero.
    size = Vec3(sx, sy, sz);
    shape = shapeCode;
    fixed = fixedFlag;
    root = this;
    color = 16777215.0f;
    density = 1000.0f;
    armMaxCharge = 250000.0f;
    surfaceCoefficients[0] = 1.0f;
    surfaceCoefficients[1] = 1.0f;
    surfaceCoefficients[2] = 1.0f;
    surfaceCoefficients[3] = 0.0f;
    surfaceCoefficients[4] = 1.0f;
    // A slot knows its own number for life: model copies find a chip's
    // ownLink in the copy by it.
    for (int k = 0; k < maxChipLinks; ++k) links[k].slot = k;

    reset();
    computeModelAggregates();
}

void Chip::computeMassProperties() {
    const float hx = size.x * 0.5f;
    const float hy = size.y * 0.5f;
    const float hz = size.z * 0.5f;
    const float rho = density;

    volume = 0.0f;
    bodyInertia = Mat3();

    float m = 0.0f;
    switch (shape) {
        case ChipShape::panel: {
            m = rho * size.x * size.y * size.z;
            const float twelfth = 0.083333336f;
            bodyInertia = Mat3(m * (size.y * size.y + size.z * size.z) * twelfth, 0, 0,  //
                               0, m * (size.x * size.x + size.z * size.z) * twelfth, 0,  //
                               0, 0, m * (size.x * size.x + size.y * size.y) * twelfth);
            // The points lie in the middle plane: the four edge midpoints, the
            // four corners and the centre.
            const Vec3 points[9] = {{hx, 0, 0},  {0, 0, -hz},  {-hx, 0, 0},  {0, 0, hz}, {hx, 0, hz},
                                    {hx, 0, -hz}, {-hx, 0, -hz}, {-hx, 0, hz}, {0, 0, 0}};
            for (int k = 0; k < 9; ++k) collisionPoints.points[k] = points[k];
            collisionPoints.count = 9;
            const float half = size.maxComponent() * 0.5f;
            radius = std::sqrt(3.0f * (half * half));
            break;
        }
        case ChipShape::disc: {
            m = rho * pi * hx * hx * size.y;
            const float across = m * (size.y * size.y / 12.0f + hx * hx / 4.0f);
            bodyInertia = Mat3(across, 0, 0,  //
                               0, m * hx * hx / 2.0f, 0,  //
                               0, 0, across);
            radius = (size.x > size.z ? size.x : size.z) * 0.5f;
            // Twelve points round the rim, then the hub.
            for (int k = 0; k < 12; ++k) {
                const float a = static_cast<float>(k) * pi / 6.0f;
                collisionPoints.points[k] = Vec3(radius * std::cos(a), 0.0f, radius * std::sin(a));
            }
            collisionPoints.points[12] = Vec3();
            collisionPoints.count = 13;
            break;
        }
        case ChipShape::ball: {
            m = rho * 1.3333334f * pi * hx * hy * hz;
            bodyInertia = Mat3(0.4f * m * hy * hz, 0, 0,  //
                               0, 0.4f * m * hx * hz, 0,  //
                               0, 0, 0.4f * m * hx * hy);
            // Twelve points round the equator in the body xz plane, then the centre.
            for (int k = 0; k < 12; ++k) {
                const float a = static_cast<float>(k) * pi / 6.0f;
                collisionPoints.points[k] = Vec3(hx * std::cos(a), 0.0f, hz * std::sin(a));
            }
            collisionPoints.points[12] = Vec3();
            collisionPoints.count = 13;
            radius = size.maxComponent() * 0.5f;
            break;
        }
        default:
            // The land body (and any shape without a solid form) has no mass
            // properties: it is fixed and never integrated. Its radius and
            // points stay as constructed.
            break;
    }

    if (!(m > 0.0f)) {
        // No mass: the land, or a COWL, whose density is 0 and which every
        // stage of the step skips. Nothing reads its mass properties, but
        // all of them are copied, saved and shown, so they stay ordinary
        // numbers (1/0 and the inverse of a zero tensor would not): zero
        // mass and inverse mass, a unit inertia.
        mass = 0.0f;
        inverseMass = 0.0f;
        bodyInertia = Mat3::identity();
        bodyInverseInertia = Mat3::identity();
        return;
    }
    mass = m;
    volume = m / rho;
    inverseMass = 1.0f / mass;
    bodyInverseInertia = Mat3::inverse(bodyInertia);
}

void Chip::updateDerivedState() {
    contactCount = 0;
    worldMatrix = Mat4::translated(orientation, position);
    // A COWL is carried by its weld and never simulated: its draw matrix is
    // all it needs.
    if (meshKind == cowlMeshKind) return;
    orientationTransposed = transposedOf(orientation);
    orientationQuat = orientation.toQuat();
    previousVelocity = Vec3();
    worldInverseInertia = worldInverseInertiaOf(orientationTransposed, bodyInverseInertia, orientation);
    worldInertia = Mat3::inverse(worldInverseInertia);
}

void Chip::reset() {
    // computeMassProperties refills the collision points for the shape.
    collisionPoints.count = 0;
    position = Vec3();
    velocity = Vec3();
    angularVelocity = Vec3();
    momentum = Vec3();
    angularMomentum = Vec3();
    frameImpulse = Vec3();
    frameAngularImpulse = Vec3();
    orientation = Mat4(true);
    previousPosition = Vec3();
    previousVelocity = Vec3();
    crushed = 0;
    worldMatrix = Mat4::translated(orientation, position);
    computeMassProperties();
    armCharge = 0.0f;
    linkLoad = 0.0f;
    energy = 10000.0f;
    orientationTransposed = Mat4::transposed(orientation);
    fluidForce = Vec3();
    worldInverseInertia = worldInverseInertiaOf(orientationTransposed, bodyInverseInertia, orientation);
    worldInertia = Mat3::inverse(worldInverseInertia);
    // The quaternion, the previous angular velocity, the links and the model
    // aggregates are left alone: the step refreshes the quaternion from the
    // matrix before it integrates, and the links belong to the tree.
}

void Chip::addForceAt(const Vec3& force, const Vec3& point) { addImpulseAt(force * world->substepTime, point); }

void Chip::addTorque(const Vec3& torque) {
    const Vec3 angular = torque * world->substepTime;
    angularMomentum += angular;
    frameAngularImpulse += angular;
}

void Chip::addLocalTorque(const Vec3& torque) { addTorque(transformPoint(torque, orientation)); }

void Chip::addMassToRoot() {
    root->modelMass += mass;
    for (const ChipLink& link : links)
        if (link.child) link.child->addMassToRoot();
}

void Chip::syncPreviousPositions() {
    previousPosition = position;
    for (const ChipLink& link : links)
        if (link.child) link.child->syncPreviousPositions();
}

void Chip::zeroMotion() {
    momentum = Vec3();
    angularMomentum = Vec3();
    velocity = Vec3();
    angularVelocity = Vec3();
    for (const ChipLink& link : links)
        if (link.child) link.child->zeroMotion();
}

Vec3 Chip::sumPositions(int& count, int& cowlCount) const {
    Vec3 sum = position;
    count += 1;
    if (meshKind == cowlMeshKind) cowlCount += 1;
    for (const ChipLink& link : links)
        if (link.child) sum += link.child->sumPositions(count, cowlCount);
    return sum;
}

Vec3 Chip::sumMassMoments(int& count) const {
    Vec3 sum = position * mass;
    count += 1;
    for (const ChipLink& link : links)
        if (link.child) sum += link.child->sumMassMoments(count);
    return sum;
}

float Chip::treeRadius(float r) const {
    const float own = (position - root->position).length() + radius;
    if (own > r) r = own;
    for (const ChipLink& link : links)
        if (link.child) r = link.child->treeRadius(r);
    return r;
}

void Chip::rotateTree(Mat3 rotation, Vec3 pivot) {
    orientation = Mat4::multiply(orientation, Mat4::fromMat3(rotation));
    position = pivot + transformVector(position - pivot, rotation);
    updateDerivedState();
    for (const ChipLink& link : links)
        if (link.child) link.child->rotateTree(rotation, pivot);
}

void Chip::translateTree(Vec3 offset) {
    position += offset;
    worldMatrix = Mat4::translated(orientation, position);
    for (const ChipLink& link : links)
        if (link.child) link.child->translateTree(offset);
}

float chipHeading(const Chip& chip) {
    const Vec3 up(0.0f, 1.0f, 0.0f);
    const Vec3 zAxis(chip.orientation.m[8], chip.orientation.m[9], chip.orientation.m[10]);
    const Vec3 level = Vec3::removeAxisComponent(zAxis, up);
    return -signedAngleAbout(level, Vec3(0.0f, 0.0f, 1.0f), up);
}
