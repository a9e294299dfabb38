// Copies between chip records, packed bodies and the solvers' MotionBody, one
// body at a time or four in lanes.

#include "physics/packed_bodies.h"

#include "physics/chip.h"

namespace {

using V = LaneVec3<float>;
using M = LaneMat3<float>;

// Each PackedBody row is four floats: the vector goes in the first three and a scalar in the
// fourth. Position carries inverse mass, velocity carries mass, angularVelocity the speed limit,
// momentum inverse mass again, and angularMomentum the link load. A row then moves in one
// transpose.
void putRow(float row[4], const Vec3& v, float w) { row[0] = v.x, row[1] = v.y, row[2] = v.z, row[3] = w; }
void putRow(float row[4], const V& v, float w) { row[0] = v.x, row[1] = v.y, row[2] = v.z, row[3] = w; }
// Reads only the first three floats; where the fourth carries a scalar, callers read it
// separately.
V rowVec(const float row[4]) { return {row[0], row[1], row[2]}; }
Vec3 rowVec3(const float row[4]) { return {row[0], row[1], row[2]}; }

// Stores a row-major 3x3 as three rows of four with a zero pad, so whole rows transpose into
// lanes. For example, m[5] (row 1, column 2) lands at rows[6].
void putRows(float rows[12], const Mat3& a) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) rows[4 * r + c] = a.m[3 * r + c];
        rows[4 * r + 3] = 0.0f;
    }
}
void putRows(float rows[12], const M& a) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) rows[4 * r + c] = a.m[3 * r + c];
        rows[4 * r + 3] = 0.0f;
    }
}
// Reverses putRows and skips the pads at rows[3], rows[7] and rows[11].
M rowsMat(const float rows[12]) {
    M a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.m[3 * r + c] = rows[4 * r + c];
    return a;
}
Mat3 rowsMat3(const float rows[12]) {
    Mat3 a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.m[3 * r + c] = rows[4 * r + c];
    return a;
}
// The rotation block of a Mat4 (its first three rows, first three columns).
M blockOf(const float m[16]) { return {{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}}; }
// The copy goes index for index, so Mat3 and LaneMat3<float> are taken in the same row-major
// order.
M matOf(const Mat3& a) {
    M r;
    for (int i = 0; i < 9; ++i) r.m[i] = a.m[i];
    return r;
}
Mat3 mat3Of(const M& a) {
    Mat3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = a.m[i];
    return r;
}
// The orientation an integration leaves: the rotation block in the upper
// left, the rest of the identity (Mat4::fromMat3).
void putOrientation(float out[16], const M& r) {
    const Mat4 o = Mat4::fromMat3(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8]);
    for (int i = 0; i < 16; ++i) out[i] = o.m[i];
}

// A chip whose tree's root has index 0 gets 140; any other root gets 175. integrateBody clips
// speeds above this limit.
float speedLimitOf(const Chip& chip) { return chip.root->index == 0 ? mainTreeSpeedLimit : otherTreeSpeedLimit; }

// ---------------------------------------------------------------------------
// Lanes

#if defined(QV_SSE_LANES)
// Rows of the four bodies in, lanes out, and back; every store writes all
// four bodies (a group's unused lanes point at a body kept for the purpose).
using Row = float (PackedBody::*)[4];
using Rows = float (PackedBody::*)[12];

// Lane i of v.x, v.y, v.z and w takes b[i]'s row[0..3], so the scalar in the fourth slot arrives
// as its own lane value. Row is a pointer to member, so one helper serves every row.
inline void loadRows(PackedBody* const b[laneCount], Row row, LaneVec3<Lanes>& v, Lanes& w) {
    transposeRows(b[0]->*row, b[1]->*row, b[2]->*row, b[3]->*row, v.x, v.y, v.z, w);
}
// Writes all four floats of each body's row, so the caller must pass the scalar that belongs in
// the fourth slot, or it is overwritten.
inline void storeRows(const LaneVec3<Lanes>& v, Lanes w, PackedBody* const b[laneCount], Row row) {
    transposeColumns(v.x, v.y, v.z, w, b[0]->*row, b[1]->*row, b[2]->*row, b[3]->*row);
}
// Each matrix row is one transpose of four floats; the pad column goes to a discarded lane.
inline void loadMatRows(const float* r0, const float* r1, const float* r2, const float* r3, LaneMat3<Lanes>& a) {
    Lanes unused;
    for (int r = 0; r < 3; ++r)
        transposeRows(r0 + 4 * r, r1 + 4 * r, r2 + 4 * r, r3 + 4 * r, a.m[3 * r], a.m[3 * r + 1], a.m[3 * r + 2],
                      unused);
}
inline void loadMatRows(PackedBody* const b[laneCount], Rows rows, LaneMat3<Lanes>& a) {
    loadMatRows(b[0]->*rows, b[1]->*rows, b[2]->*rows, b[3]->*rows, a);
}
// Writes zeros into the pad column, matching putRows, so packed matrices look the same whichever
// path stored them.
inline void storeMatRows(const LaneMat3<Lanes>& a, float* r0, float* r1, float* r2, float* r3) {
    for (int r = 0; r < 3; ++r)
        transposeColumns(a.m[3 * r], a.m[3 * r + 1], a.m[3 * r + 2], Lanes(0.0f), r0 + 4 * r, r1 + 4 * r, r2 + 4 * r,
                         r3 + 4 * r);
}
inline void storeMatRows(const LaneMat3<Lanes>& a, PackedBody* const b[laneCount], Rows rows) {
    storeMatRows(a, b[0]->*rows, b[1]->*rows, b[2]->*rows, b[3]->*rows);
}
#endif

}  // namespace

// A body with unit mass and unit inverse mass, zero motion and momenta. Its orientation, inertias
// and quaternion (w = 1) are all identity, and it has the main tree's speed limit.
PackedBody stillPackedBody() {
    PackedBody b{};
    b.position[3] = 1.0f;  // inverse mass
    b.velocity[3] = 1.0f;  // mass
    b.momentum[3] = 1.0f;  // inverse mass
    b.angularVelocity[3] = mainTreeSpeedLimit;
    const Mat3 identity;
    putOrientation(b.orientation, matOf(identity));
    putRows(b.worldInverseInertia, identity);
    putRows(b.worldInertia, identity);
    putRows(b.bodyInverseInertia, identity);
    b.quat[3] = 1.0f;
    return b;
}

// Copies every field the solvers and integrator read, except the previous velocities;
// integrateBody overwrites those before reading them. The speed limit is worked out from the
// chip's tree here.
void packChip(const Chip& chip, PackedBody& b) {
    putRow(b.position, chip.position, chip.inverseMass);
    putRow(b.velocity, chip.velocity, chip.mass);
    putRow(b.angularVelocity, chip.angularVelocity, speedLimitOf(chip));
    // The inverse mass is repeated here so that loadMomentumMotion gets it without reading the
    // position row.
    putRow(b.momentum, chip.momentum, chip.inverseMass);
    putRow(b.angularMomentum, chip.angularMomentum, chip.linkLoad);
    putRow(b.frameImpulse, chip.frameImpulse, 0.0f);
    putRow(b.frameAngularImpulse, chip.frameAngularImpulse, 0.0f);
    // The whole 16-float matrix is copied; blockOf later reads only indices 0-2, 4-6 and 8-10.
    for (int i = 0; i < 16; ++i) b.orientation[i] = chip.orientation.m[i];
    putRows(b.worldInverseInertia, chip.worldInverseInertia);
    putRows(b.worldInertia, chip.worldInertia);
    putRows(b.bodyInverseInertia, chip.bodyInverseInertia);
    // The quaternion is packed in the order x, y, z, w, the order MotionBody::quat uses.
    b.quat[0] = chip.orientationQuat.x, b.quat[1] = chip.orientationQuat.y;
    b.quat[2] = chip.orientationQuat.z, b.quat[3] = chip.orientationQuat.w;
}

// The link results always come back: momenta, link load (from the angular momentum row's fourth
// slot) and frame impulses. `integrated` adds the pose, velocities, quaternion and derived
// matrices. `welded` clears the contacts and, without an integration, copies velocity, position
// and orientation.
void unpackChip(const PackedBody& b, bool integrated, bool welded, Chip& chip) {
    chip.momentum = rowVec3(b.momentum);
    chip.angularMomentum = rowVec3(b.angularMomentum);
    chip.linkLoad = b.angularMomentum[3];
    chip.frameImpulse = rowVec3(b.frameImpulse);
    chip.frameAngularImpulse = rowVec3(b.frameAngularImpulse);
    if (integrated) {
        chip.velocity = rowVec3(b.velocity);
        chip.previousVelocity = rowVec3(b.previousVelocity);
        chip.angularVelocity = rowVec3(b.angularVelocity);
        chip.previousAngularVelocity = rowVec3(b.previousAngularVelocity);
        chip.position = rowVec3(b.position);
        chip.orientationQuat = Quat(b.quat[0], b.quat[1], b.quat[2], b.quat[3]);
        // orientationTransposed and worldMatrix derive from orientation and position, so they are
        // rebuilt after both are copied.
        chip.orientation.copyFrom(b.orientation);
        chip.orientation.transposeTo(chip.orientationTransposed);
        chip.worldInverseInertia = rowsMat3(b.worldInverseInertia);
        chip.worldInertia = rowsMat3(b.worldInertia);
        chip.worldMatrix = Mat4::translated(chip.orientation, chip.position);
    }
    if (welded) {
        // What updateDerivedState does after the weld; for a chip that was
        // integrated afterwards the rest is above.
        chip.contactCount = 0;
        // An integrated chip already received these, and more, in the branch above.
        if (!integrated) {
            chip.velocity = rowVec3(b.velocity);
            chip.position = rowVec3(b.position);
            chip.orientation.copyFrom(b.orientation);
            chip.worldMatrix = Mat4::translated(chip.orientation, chip.position);
        }
    }
}

// Loads only what prepareJoint and the hinge preparations read: positions, velocities, angular
// velocities, orientation, inertias and the mass terms. The momenta and integrator fields are not
// set, so the result cannot feed applyJoint or integrateBody.
MotionBody<float> poseMotionOf(const PackedBody& b) {
    MotionBody<float> m;
    m.position = rowVec(b.position);
    m.inverseMass = b.position[3];
    m.velocity = rowVec(b.velocity);
    m.mass = b.velocity[3];
    m.angularVelocity = rowVec(b.angularVelocity);
    m.orientation = blockOf(b.orientation);
    m.worldInverseInertia = rowsMat(b.worldInverseInertia);
    m.worldInertia = rowsMat(b.worldInertia);
    return m;
}

// Loads what applyJoint and the hinge applications read and change: momenta, inverse mass and
// worldInverseInertia for currentSpin. The link load and frame impulses are carried so
// storeLinkMotion writes them back with the impulses added.
MotionBody<float> momentumMotionOf(const PackedBody& b) {
    MotionBody<float> m;
    m.momentum = rowVec(b.momentum);
    m.inverseMass = b.momentum[3];
    m.angularMomentum = rowVec(b.angularMomentum);
    m.linkLoad = b.angularMomentum[3];
    m.frameImpulse = rowVec(b.frameImpulse);
    m.frameAngularImpulse = rowVec(b.frameAngularImpulse);
    m.worldInverseInertia = rowsMat(b.worldInverseInertia);
    return m;
}

// Loads every field, as integrateBody needs; the speed limit comes from the angular velocity row's
// fourth slot.
MotionBody<float> motionOf(const PackedBody& b) {
    MotionBody<float> m;
    m.position = rowVec(b.position);
    m.inverseMass = b.position[3];
    m.velocity = rowVec(b.velocity);
    m.mass = b.velocity[3];
    m.angularVelocity = rowVec(b.angularVelocity);
    m.speedLimit = b.angularVelocity[3];
    m.momentum = rowVec(b.momentum);
    m.angularMomentum = rowVec(b.angularMomentum);
    m.linkLoad = b.angularMomentum[3];
    m.frameImpulse = rowVec(b.frameImpulse);
    m.frameAngularImpulse = rowVec(b.frameAngularImpulse);
    m.orientation = blockOf(b.orientation);
    m.worldInverseInertia = rowsMat(b.worldInverseInertia);
    m.worldInertia = rowsMat(b.worldInertia);
    m.bodyInverseInertia = rowsMat(b.bodyInverseInertia);
    m.previousVelocity = rowVec(b.previousVelocity);
    m.previousAngularVelocity = rowVec(b.previousAngularVelocity);
    for (int i = 0; i < 4; ++i) m.quat[i] = b.quat[i];
    return m;
}

// Writes back only the four rows a link pass changes, restoring inverse mass and link load to
// their fourth slots; pose rows stay untouched.
void storeLinkMotion(const MotionBody<float>& m, PackedBody& b) {
    putRow(b.momentum, m.momentum, m.inverseMass);
    putRow(b.angularMomentum, m.angularMomentum, m.linkLoad);
    putRow(b.frameImpulse, m.frameImpulse, 0.0f);
    putRow(b.frameAngularImpulse, m.frameAngularImpulse, 0.0f);
}

// A JointPrep is packed into five rows. Each of the four vectors carries one of qxx, qxy, qxz or
// qyy in its fourth slot, and row 4 holds qyz, qzz and two zeros. storeJointPrep, loadJointPreps
// and storeJointPreps must keep this layout.
JointPrep<float> jointPrepOf(const PackedJointPrep& prep) {
    const auto& r = prep.rows;
    JointPrep<float> j;
    j.leverP = rowVec(r[0]), j.qxx = r[0][3];
    j.leverC = rowVec(r[1]), j.qxy = r[1][3];
    j.storedHalf = rowVec(r[2]), j.qxz = r[2][3];
    j.pull = rowVec(r[3]), j.qyy = r[3][3];
    j.qyz = r[4][0], j.qzz = r[4][1];
    return j;
}

void storeJointPrep(const JointPrep<float>& j, PackedJointPrep& out) {
    auto& r = out.rows;
    putRow(r[0], j.leverP, j.qxx);
    putRow(r[1], j.leverC, j.qxy);
    putRow(r[2], j.storedHalf, j.qxz);
    putRow(r[3], j.pull, j.qyy);
    r[4][0] = j.qyz, r[4][1] = j.qzz, r[4][2] = 0.0f, r[4][3] = 0.0f;
}

// The axis sits in the first three floats and the impulse in the fourth.
HingePrep<float> hingePrepOf(const PackedHingePrep& prep) { return {rowVec(prep.row), prep.row[3]}; }

void storeHingePrep(const HingePrep<float>& h, PackedHingePrep& out) { putRow(out.row, h.axis, h.impulse); }

// Link rows go first, then pose rows; the previous velocities take 0 in the fourth slot.
// bodyInverseInertia is not written, since integrateBody only reads it.
void storeIntegratedMotion(const MotionBody<float>& m, PackedBody& b) {
    storeLinkMotion(m, b);
    putRow(b.position, m.position, m.inverseMass);
    putRow(b.velocity, m.velocity, m.mass);
    putRow(b.angularVelocity, m.angularVelocity, m.speedLimit);
    putRow(b.previousVelocity, m.previousVelocity, 0.0f);
    putRow(b.previousAngularVelocity, m.previousAngularVelocity, 0.0f);
    for (int i = 0; i < 4; ++i) b.quat[i] = m.quat[i];
    putOrientation(b.orientation, m.orientation);
    putRows(b.worldInverseInertia, m.worldInverseInertia);
    putRows(b.worldInertia, m.worldInertia);
}

#if defined(QV_SSE_LANES)

// The lane form of poseMotionOf; the speed limit in the angular velocity row is dropped.
// withInertia lets a pass skip worldInertia, which among the preparations only prepareDrivenHinge
// reads.
void loadPoseMotion(PackedBody* const b[laneCount], bool withInertia, MotionBody<Lanes>& m) {
    Lanes unused;
    loadRows(b, &PackedBody::position, m.position, m.inverseMass);
    loadRows(b, &PackedBody::velocity, m.velocity, m.mass);
    loadRows(b, &PackedBody::angularVelocity, m.angularVelocity, unused);
    // orientation is a 16-float Mat4, not a 12-float Rows member, so its rows are passed directly.
    // The fourth float of each of its first three rows goes to the discarded lane.
    loadMatRows(b[0]->orientation, b[1]->orientation, b[2]->orientation, b[3]->orientation, m.orientation);
    loadMatRows(b, &PackedBody::worldInverseInertia, m.worldInverseInertia);
    if (withInertia) loadMatRows(b, &PackedBody::worldInertia, m.worldInertia);
}

// Inverse mass comes from the momentum row. withInverseInertia lets a pass skip
// worldInverseInertia, which applyJoint and applyFreeHinge read through currentSpin but
// applyDrivenHinge does not.
void loadMomentumMotion(PackedBody* const b[laneCount], bool withInverseInertia, MotionBody<Lanes>& m) {
    Lanes unused;
    loadRows(b, &PackedBody::momentum, m.momentum, m.inverseMass);
    loadRows(b, &PackedBody::angularMomentum, m.angularMomentum, m.linkLoad);
    loadRows(b, &PackedBody::frameImpulse, m.frameImpulse, unused);
    loadRows(b, &PackedBody::frameAngularImpulse, m.frameAngularImpulse, unused);
    if (withInverseInertia) loadMatRows(b, &PackedBody::worldInverseInertia, m.worldInverseInertia);
}

// The impulse rows' fourth slots are written as zero, as in the float form.
void storeLinkMotion(const MotionBody<Lanes>& m, PackedBody* const b[laneCount]) {
    storeRows(m.momentum, m.inverseMass, b, &PackedBody::momentum);
    storeRows(m.angularMomentum, m.linkLoad, b, &PackedBody::angularMomentum);
    storeRows(m.frameImpulse, Lanes(0.0f), b, &PackedBody::frameImpulse);
    storeRows(m.frameAngularImpulse, Lanes(0.0f), b, &PackedBody::frameAngularImpulse);
}

// Row 4's third and fourth floats land in last.z and a discarded lane; only qyz and qzz are kept.
JointPrep<Lanes> loadJointPreps(const PackedJointPrep* const p[laneCount]) {
    const auto row = [&](int r, LaneVec3<Lanes>& v, Lanes& w) {
        transposeRows(p[0]->rows[r], p[1]->rows[r], p[2]->rows[r], p[3]->rows[r], v.x, v.y, v.z, w);
    };
    JointPrep<Lanes> j;
    row(0, j.leverP, j.qxx);
    row(1, j.leverC, j.qxy);
    row(2, j.storedHalf, j.qxz);
    row(3, j.pull, j.qyy);
    LaneVec3<Lanes> last;
    Lanes unused;
    row(4, last, unused);
    j.qyz = last.x, j.qzz = last.y;
    return j;
}

// Writes to four contiguous records, unlike the loads, which follow one pointer per lane.
void storeJointPreps(const JointPrep<Lanes>& j, PackedJointPrep out[laneCount]) {
    const auto row = [&](int r, const LaneVec3<Lanes>& v, Lanes w) {
        transposeColumns(v.x, v.y, v.z, w, out[0].rows[r], out[1].rows[r], out[2].rows[r], out[3].rows[r]);
    };
    row(0, j.leverP, j.qxx);
    row(1, j.leverC, j.qxy);
    row(2, j.storedHalf, j.qxz);
    row(3, j.pull, j.qyy);
    row(4, {j.qyz, j.qzz, Lanes(0.0f)}, Lanes(0.0f));
}

HingePrep<Lanes> loadHingePreps(const PackedHingePrep* const p[laneCount]) {
    HingePrep<Lanes> h;
    transposeRows(p[0]->row, p[1]->row, p[2]->row, p[3]->row, h.axis.x, h.axis.y, h.axis.z, h.impulse);
    return h;
}

void storeHingePreps(const HingePrep<Lanes>& h, PackedHingePrep out[laneCount]) {
    transposeColumns(h.axis.x, h.axis.y, h.axis.z, h.impulse, out[0].row, out[1].row, out[2].row, out[3].row);
}

// Loads what integrateBody reads. The orientation and previous velocities are left out because
// integrateBody overwrites them first. worldInertia is fetched by loadWorldInertia only when a
// lane exceeds a quarter turn. The momentum row's inverse mass is dropped, since the position row
// supplies it.
void loadIntegrationMotion(PackedBody* const b[laneCount], MotionBody<Lanes>& m) {
    Lanes unused;
    loadRows(b, &PackedBody::position, m.position, m.inverseMass);
    loadRows(b, &PackedBody::velocity, m.velocity, m.mass);
    loadRows(b, &PackedBody::angularVelocity, m.angularVelocity, m.speedLimit);
    loadRows(b, &PackedBody::momentum, m.momentum, unused);
    loadRows(b, &PackedBody::angularMomentum, m.angularMomentum, m.linkLoad);
    loadMatRows(b, &PackedBody::worldInverseInertia, m.worldInverseInertia);
    loadMatRows(b, &PackedBody::bodyInverseInertia, m.bodyInverseInertia);
    LaneVec3<Lanes> q;
    // x, y and z arrive as the vector and w as the fourth slot, which is quat[3].
    loadRows(b, &PackedBody::quat, q, m.quat[3]);
    m.quat[0] = q.x, m.quat[1] = q.y, m.quat[2] = q.z;
}

// Passed to integrateBody as its loader, so the world inertia is read only on the rare
// quarter-turn clip.
void loadWorldInertia(PackedBody* const b[laneCount], MotionBody<Lanes>& m) {
    loadMatRows(b, &PackedBody::worldInertia, m.worldInertia);
}

// integrateBody changes the momenta only where a limit clipped, which its return value reports, so
// `momenta` allows skipping those rows otherwise. worldInverseInertia and worldInertia are always
// stored because integrateBody recomputes both.
void storeIntegratedMotion(const MotionBody<Lanes>& m, PackedBody* const b[laneCount], bool momenta,
                           bool previousVelocities) {
    storeRows(m.position, m.inverseMass, b, &PackedBody::position);
    storeRows(m.velocity, m.mass, b, &PackedBody::velocity);
    storeRows(m.angularVelocity, m.speedLimit, b, &PackedBody::angularVelocity);
    if (momenta) {
        storeRows(m.momentum, m.inverseMass, b, &PackedBody::momentum);
        storeRows(m.angularMomentum, m.linkLoad, b, &PackedBody::angularMomentum);
    }
    if (previousVelocities) {
        storeRows(m.previousVelocity, Lanes(0.0f), b, &PackedBody::previousVelocity);
        storeRows(m.previousAngularVelocity, Lanes(0.0f), b, &PackedBody::previousAngularVelocity);
    }
    storeRows({m.quat[0], m.quat[1], m.quat[2]}, m.quat[3], b, &PackedBody::quat);
    // The orientation as an integration leaves it: the rotation block and the
    // rest of the identity (Mat4::fromMat3).
    storeMatRows(m.orientation, b[0]->orientation, b[1]->orientation, b[2]->orientation, b[3]->orientation);
    // storeMatRows filled rows 0-2 with a zero fourth column; floats 12-15 become (0, 0, 0, 1) to
    // complete the identity. _mm_store_ps needs orientation + 12 aligned to 16 bytes.
    const __m128 lastRow = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < laneCount; ++i) _mm_store_ps(b[i]->orientation + 12, lastRow);
    storeMatRows(m.worldInverseInertia, b, &PackedBody::worldInverseInertia);
    storeMatRows(m.worldInertia, b, &PackedBody::worldInertia);
}

#endif

// The single-chip entry reads straight from the chip and works out the speed limit from its tree,
// as packChip does.
MotionBody<float> motionOf(const Chip& chip) {
    MotionBody<float> m;
    m.position = laneVec(chip.position);
    m.inverseMass = chip.inverseMass;
    m.velocity = laneVec(chip.velocity);
    m.mass = chip.mass;
    m.angularVelocity = laneVec(chip.angularVelocity);
    m.speedLimit = speedLimitOf(chip);
    m.momentum = laneVec(chip.momentum);
    m.angularMomentum = laneVec(chip.angularMomentum);
    m.linkLoad = chip.linkLoad;
    m.frameImpulse = laneVec(chip.frameImpulse);
    m.frameAngularImpulse = laneVec(chip.frameAngularImpulse);
    m.orientation = blockOf(chip.orientation.m);
    m.worldInverseInertia = matOf(chip.worldInverseInertia);
    m.worldInertia = matOf(chip.worldInertia);
    m.bodyInverseInertia = matOf(chip.bodyInverseInertia);
    m.previousVelocity = laneVec(chip.previousVelocity);
    m.previousAngularVelocity = laneVec(chip.previousAngularVelocity);
    m.quat[0] = chip.orientationQuat.x, m.quat[1] = chip.orientationQuat.y;
    m.quat[2] = chip.orientationQuat.z, m.quat[3] = chip.orientationQuat.w;
    return m;
}

// Writes back the momenta and frame impulses a link pass changes.
void storeLinkMotion(const MotionBody<float>& m, Chip& chip) {
    chip.momentum = vec3Of(m.momentum);
    chip.angularMomentum = vec3Of(m.angularMomentum);
    chip.frameImpulse = vec3Of(m.frameImpulse);
    chip.frameAngularImpulse = vec3Of(m.frameAngularImpulse);
}

// The orientation is rebuilt first with fromMat3, because the transposed copy and the world matrix
// both derive from it and from the new position.
void storeIntegratedMotion(const MotionBody<float>& m, Chip& chip) {
    storeLinkMotion(m, chip);
    chip.position = vec3Of(m.position);
    chip.velocity = vec3Of(m.velocity);
    chip.angularVelocity = vec3Of(m.angularVelocity);
    chip.previousVelocity = vec3Of(m.previousVelocity);
    chip.previousAngularVelocity = vec3Of(m.previousAngularVelocity);
    chip.orientationQuat = Quat(m.quat[0], m.quat[1], m.quat[2], m.quat[3]);
    const M& r = m.orientation;
    chip.orientation = Mat4::fromMat3(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8]);
    chip.orientation.transposeTo(chip.orientationTransposed);
    chip.worldInverseInertia = mat3Of(m.worldInverseInertia);
    chip.worldInertia = mat3Of(m.worldInertia);
    chip.worldMatrix = Mat4::translated(chip.orientation, chip.position);
}
