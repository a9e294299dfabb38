/*
 * Works out land-face data and path contacts four points or faces at a time in SSE lanes, with one
 * routine doing eight points in AVX. deriveLandFacesInLanes fills four LandFace records with
 * corners, centroid, box, plane, edge planes and the pathWithinBox flag that the walks read.
 * placePathPointsInLanes transforms four points, sizes their reach and finds their path-grid cell.
 * nearestPathContactsInLanes then walks a ranked list of faces and keeps, for each point, the
 * deepest face whose path prism the point's path crosses. Each lane spells out the named scalar
 * function's operations in their order, with branches turned into masks and selects.
 */
#include "physics/land_face_lanes.h"

#if defined(QV_LAND_FACE_LANES)

#include <emmintrin.h>
#include <immintrin.h>

#include "physics/link_lanes8.h"

namespace {

using F4 = __m128;

// A Vec3 of four faces, one per lane.
struct V4 {
    F4 x, y, z;
};

F4 splat(float s) { return _mm_set1_ps(s); }
// A bitwise blend. Masks come from comparisons and are all-ones or all-zero in each lane, so each
// lane takes a or b whole.
F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

V4 operator+(const V4& a, const V4& b) { return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)}; }
V4 operator-(const V4& a, const V4& b) { return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)}; }
V4 operator*(const V4& a, F4 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }

// (a.x*b.x + a.y*b.y) + a.z*b.z, as dot().
F4 dot4(const V4& a, const V4& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
F4 length4(const V4& a) { return _mm_sqrt_ps(dot4(a, a)); }

V4 cross4(const V4& a, const V4& b) {
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

// Vec3::normalized: times 1/length when the length is above 0.0001, else
// the vector as it is (a NaN length too).
V4 normalized4(const V4& v) {
    const F4 len = length4(v);
    const F4 r = _mm_div_ps(splat(1.0f), len);
    const F4 use = _mm_cmpgt_ps(len, splat(0.0001f));
    return {select(use, _mm_mul_ps(v.x, r), v.x), select(use, _mm_mul_ps(v.y, r), v.y),
            select(use, _mm_mul_ps(v.z, r), v.z)};
}

// Clearing the sign bit gives |a| for every value, -0 and NaN included.
F4 fabs4(F4 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
// std::max(h, f): f where h < f, else h.
F4 max4(F4 h, F4 f) { return select(_mm_cmplt_ps(h, f), f, h); }

// Reads one Vec3 per lane through a pointer, so the four may lie anywhere, such as vertices picked
// by index.
V4 gather(const Vec3* const v[4]) {
    return {_mm_setr_ps(v[0]->x, v[1]->x, v[2]->x, v[3]->x), _mm_setr_ps(v[0]->y, v[1]->y, v[2]->y, v[3]->y),
            _mm_setr_ps(v[0]->z, v[1]->z, v[2]->z, v[3]->z)};
}

// Spills a V4 to aligned arrays once, so the per-face loop can read lane i as a Vec3. The
// alignas(16) is needed by _mm_store_ps.
struct Lanes3 {
    alignas(16) float x[4], y[4], z[4];
    explicit Lanes3(const V4& v) {
        _mm_store_ps(x, v.x);
        _mm_store_ps(y, v.y);
        _mm_store_ps(z, v.z);
    }
    Vec3 operator[](int i) const { return {x[i], y[i], z[i]}; }
};
struct Lanes1 {
    alignas(16) float v[4];
    explicit Lanes1(F4 a) { _mm_store_ps(v, a); }
};

}  // namespace

// Each faces[i] takes normals[i] and zeroAreas[i]. All four face pointers must be valid, and every
// vertex index must lie within vertices. The normal is used as given and is not normalised, which
// is why the within test checks its squared length.
void deriveLandFacesInLanes(LandFace* const faces[4], const Vec3 normals[4], const uint8_t zeroAreas[4],
                            const LandVertex* vertices) {
    // The corners and their smoothed normals.
    V4 p[3];
    V4 smoothed[3];
    for (int k = 0; k < 3; ++k) {
        const Vec3* position[4];
        const Vec3* normal[4];
        for (int i = 0; i < 4; ++i) {
            const LandVertex& v = vertices[faces[i]->vertexIndices[k]];
            position[i] = &v.position;
            normal[i] = &v.smoothedNormal;
        }
        p[k] = gather(position);
        smoothed[k] = gather(normal);
    }
    const Vec3* normalOf[4] = {&normals[0], &normals[1], &normals[2], &normals[3]};
    const V4 normal = gather(normalOf);

    // Plane, centre and box.
    const V4 centroid = (p[0] + p[1] + p[2]) * splat(0.33333334f);
    // Each half extent is the largest |corner - centroid| on its axis, so the box around the
    // centroid holds all three corners. For example, corners (0,0,0), (3,0,0) and (0,0,3) give
    // centroid (1,0,1) and half extents (2,0,2). max4 keeps the old value when a difference is
    // NaN.
    F4 half[3] = {splat(0.0f), splat(0.0f), splat(0.0f)};
    for (int k = 0; k < 3; ++k) {
        const V4 d = p[k] - centroid;
        half[0] = max4(half[0], fabs4(d.x));
        half[1] = max4(half[1], fabs4(d.y));
        half[2] = max4(half[2], fabs4(d.z));
    }
    // With the face normal, dot(q, normal) - planeOffset is the signed height the walks test. A
    // point on the plane gives 0.
    const F4 planeOffset = dot4(centroid, normal);

    // The edge planes: square to the face, and leaning with the ends'
    // smoothed normals.
    V4 sphereNormal[3], pathNormal[3];
    F4 sphereOffset[3], pathOffset[3];
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        // normal x (p[k] - p[next]) points out of the face across edge k when the corners wind
        // around the normal. For example, corners (0,0,0), (1,0,0), (0,1,0) with normal (0,0,1)
        // give (0,-1,0) for edge 0, away from p2. The offset puts the plane through p[k].
        sphereNormal[k] = normalized4(cross4(normal, p[k] - p[next]));
        sphereOffset[k] = dot4(p[k], sphereNormal[k]);
        // The path plane leans with the mean of the two ends' smoothed normals. Two faces that
        // share an edge's end vertices therefore get the same plane there, facing opposite ways,
        // since the edge runs reversed in the other face.
        const V4 m = (smoothed[k] + smoothed[next]) * splat(1.0f / 2.0f);
        pathNormal[k] = normalized4(cross4(m, p[k] - p[next]));
        pathOffset[k] = dot4((p[k] + p[next]) * splat(1.0f / 2.0f), pathNormal[k]);
    }

    // pathPrismIsTheFace, every test of it at once.
    const F4 flat = _mm_castsi128_ps(_mm_setr_epi32(zeroAreas[0] ? 0 : -1, zeroAreas[1] ? 0 : -1,
                                                    zeroAreas[2] ? 0 : -1, zeroAreas[3] ? 0 : -1));
    // A lane starts in only for a face with nonzero area (flat is all-ones there) and a normal
    // whose squared length lies between 0.998 and 1.002.
    const F4 nn = dot4(normal, normal);
    F4 within = _mm_and_ps(flat, _mm_and_ps(_mm_cmpgt_ps(nn, splat(0.998f)), _mm_cmplt_ps(nn, splat(1.002f))));
    // The same four tests run for each edge. The sphere normal must be near unit, not left short
    // by normalized4's small-length fallback. The opposite corner must lie behind the edge plane.
    // The path plane must lean at most 60 degrees from it. The corner angle's cosine must be at
    // most 0.995. pathWithinBox is set only where every test holds, and the walks then reject
    // points by the box alone.
    for (int k = 0; k < 3; ++k) {
        const V4& square = sphereNormal[k];
        const V4 along = p[(k + 1) % 3] - p[k];
        const V4 across = p[(k + 2) % 3] - p[k];
        within = _mm_and_ps(within, _mm_cmpgt_ps(dot4(square, square), splat(0.998f)));
        within = _mm_and_ps(within, _mm_cmplt_ps(dot4(across, square), splat(0.0f)));
        within = _mm_and_ps(within, _mm_cmpge_ps(dot4(pathNormal[k], square), splat(0.5f)));
        const F4 bound = _mm_mul_ps(_mm_mul_ps(splat(0.995f), length4(along)), length4(across));
        within = _mm_and_ps(within, _mm_cmple_ps(dot4(along, across), bound));
    }

    // Back into the faces.
    const Lanes3 outP[3] = {Lanes3(p[0]), Lanes3(p[1]), Lanes3(p[2])};
    const Lanes3 outCentroid(centroid);
    const Lanes1 outHalf[3] = {Lanes1(half[0]), Lanes1(half[1]), Lanes1(half[2])};
    const Lanes1 outPlane(planeOffset);
    const Lanes3 outSphere[3] = {Lanes3(sphereNormal[0]), Lanes3(sphereNormal[1]), Lanes3(sphereNormal[2])};
    const Lanes1 outSphereOffset[3] = {Lanes1(sphereOffset[0]), Lanes1(sphereOffset[1]), Lanes1(sphereOffset[2])};
    const Lanes3 outPath[3] = {Lanes3(pathNormal[0]), Lanes3(pathNormal[1]), Lanes3(pathNormal[2])};
    const Lanes1 outPathOffset[3] = {Lanes1(pathOffset[0]), Lanes1(pathOffset[1]), Lanes1(pathOffset[2])};
    // Bit i of the movemask is lane i's sign bit, which is set only for a face whose tests all
    // held.
    const int withinBits = _mm_movemask_ps(within);
    for (int i = 0; i < 4; ++i) {
        LandFace& face = *faces[i];
        face.p0 = outP[0][i];
        face.p1 = outP[1][i];
        face.p2 = outP[2][i];
        face.centroid = outCentroid[i];
        face.normal = normals[i];
        face.zeroArea = zeroAreas[i];
        for (int axis = 0; axis < 3; ++axis) face.halfExtents[axis] = outHalf[axis].v[i];
        face.planeOffset = outPlane.v[i];
        for (int k = 0; k < 3; ++k) {
            face.sphereEdgeNormals[k] = outSphere[k][i];
            face.sphereEdgeOffsets[k] = outSphereOffset[k].v[i];
            face.pathEdgeNormals[k] = outPath[k][i];
            face.pathEdgeOffsets[k] = outPathOffset[k].v[i];
        }
        face.pathWithinBox = (withinBits >> i) & 1;
    }
}

namespace {

// dot(v, n) of four points against one vector: (x*nx + y*ny) + z*nz.
F4 dotSplat(const V4& v, const Vec3& n) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, splat(n.x)), _mm_mul_ps(v.y, splat(n.y))), _mm_mul_ps(v.z, splat(n.z)));
}

// boxNear(face, q, r) of each lane: every axis's |centroid - q| <= r + half,
// the difference rounded before its absolute value; NaN never passes.
F4 boxNear4(const LandFace& face, const V4& q, F4 r) {
    // A lane passes when the point's box, widened by its reach, overlaps the face's box on all
    // three axes. For example, with centroid x 5, half extent 2 and reach 0.3, a q.x from 2.7 to
    // 7.3 passes on that axis.
    const F4 nearX = _mm_cmple_ps(fabs4(_mm_sub_ps(splat(face.centroid.x), q.x)), _mm_add_ps(r, splat(face.halfExtents[0])));
    const F4 nearZ = _mm_cmple_ps(fabs4(_mm_sub_ps(splat(face.centroid.z), q.z)), _mm_add_ps(r, splat(face.halfExtents[2])));
    const F4 nearY = _mm_cmple_ps(fabs4(_mm_sub_ps(splat(face.centroid.y), q.y)), _mm_add_ps(r, splat(face.halfExtents[1])));
    return _mm_and_ps(_mm_and_ps(nearX, nearZ), nearY);
}

// The walk of nearestPathContactsInLanes over Sets registers of four points.
template <int Sets>
void walkInLanes(const LandCollisionMesh& mesh, const int* ranks, int count, const float* x, const float* y,
                 const float* z, const float* reaches, const LandPath& path, float* depths, int32_t* winners) {
    // Set s loads four points from x, y, z and reaches at offset 4 * s, so each array needs 4 *
    // Sets floats. best starts at noLandContact and winner at -1, which means no face yet.
    V4 p[Sets];
    F4 reach[Sets], best[Sets];
    __m128i winner[Sets];
    for (int s = 0; s < Sets; ++s) {
        p[s] = {_mm_loadu_ps(x + 4 * s), _mm_loadu_ps(y + 4 * s), _mm_loadu_ps(z + 4 * s)};
        reach[s] = _mm_loadu_ps(reaches + 4 * s);
        best[s] = splat(noLandContact);
        winner[s] = _mm_set1_epi32(-1);
    }
    const F4 zero = splat(0.0f);
    const F4 one = splat(1.0f);
    const F4 sign = splat(-0.0f);
    const F4 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const LandFace* faces = mesh.faces.data();
    const int* queryList = mesh.queryList.data();
    // Faces are visited in ranks' order: ranks[e] indexes the mesh's query list, which names the
    // face. A face with a negative wheelDrag or zero area is skipped for every lane.
    for (int e = 0; e < count; ++e) {
        const LandFace& face = faces[queryList[ranks[e]]];
        // pathDepth's tests in its order, each lane dropping out where its
        // own walk gets noLandContact, which never wins.
        if (face.wheelDrag < 0.0f || face.zeroArea) continue;
        F4 live[Sets];
        int any = 0;
        for (int s = 0; s < Sets; ++s) {
            // Without pathWithinBox the box proves nothing for this face, so every lane stays
            // live.
            live[s] = face.pathWithinBox ? boxNear4(face, p[s], reach[s]) : all;
            any |= _mm_movemask_ps(live[s]);
        }
        // When no lane is live the rest of this face is skipped. This only saves work, since dead
        // lanes can never win.
        if (!any) continue;
        F4 height[Sets];
        any = 0;
        for (int s = 0; s < Sets; ++s) {
            // Only points below the face's plane, with a negative height, can touch it.
            height[s] = _mm_sub_ps(dotSplat(p[s], face.normal), splat(face.planeOffset));
            live[s] = _mm_and_ps(live[s], _mm_cmplt_ps(height[s], zero));
            any |= _mm_movemask_ps(live[s]);
        }
        if (!any) continue;
        // segmentPlaneIntersection from point - d along d, then insidePrism
        // over the path edge planes, then the depth.
        const Vec3 d = path.still ? face.normal * -0.3f : path.path;
        // The segment runs from point - d to the point, where d is the path, or 0.3 against the
        // normal for a still point. g is where the plane cuts the segment, so back = -g must lie
        // in [0, 1]. Example: normal (0,1,0), offset 0 and a still point at y -0.2 give from y
        // 0.1, k -0.3, g -1/3, back 1/3 and crossing y 0, which is accepted. At y -0.4, back is
        // -1/3 and the lane is rejected.
        const F4 k = splat(math3d_detail::nonZeroDenominator(dot(face.normal, d)));
        const F4 length = splat(face.normal.length());
        const F4 e4 = _mm_castsi128_ps(_mm_set1_epi32(e));
        for (int s = 0; s < Sets; ++s) {
            const V4 from{_mm_sub_ps(p[s].x, splat(d.x)), _mm_sub_ps(p[s].y, splat(d.y)), _mm_sub_ps(p[s].z, splat(d.z))};
            const F4 g = _mm_div_ps(_mm_sub_ps(dotSplat(from, face.normal), splat(face.planeOffset)), k);
            const V4 crossing{_mm_sub_ps(from.x, _mm_mul_ps(splat(d.x), g)), _mm_sub_ps(from.y, _mm_mul_ps(splat(d.y), g)),
                              _mm_sub_ps(from.z, _mm_mul_ps(splat(d.z), g))};
            const F4 back = _mm_xor_ps(g, sign);
            // A NaN back passes this check, but its crossing is then NaN and fails the edge tests.
            F4 in = _mm_andnot_ps(_mm_or_ps(_mm_cmpgt_ps(back, one), _mm_cmplt_ps(back, zero)), live[s]);
            for (int edge = 0; edge < 3; ++edge) {
                // The crossing must lie on the inner side of all three path edge planes, within
                // the prism they bound.
                const F4 out = _mm_sub_ps(dotSplat(crossing, face.pathEdgeNormals[edge]), splat(face.pathEdgeOffsets[edge]));
                in = _mm_and_ps(in, _mm_cmple_ps(out, zero));
            }
            // Dividing by the normal's length turns the height into a distance. For example, a
            // height of -0.2 with a unit normal gives a depth of -0.2, and the most negative depth
            // is the deepest.
            const F4 depth = _mm_div_ps(height[s], length);
            // In ranks' order the first of equal depths stays.
            const F4 wins = _mm_and_ps(in, _mm_cmplt_ps(depth, best[s]));
            best[s] = select(wins, depth, best[s]);
            // winner holds the position e within ranks, not the face index; the caller maps it
            // back to a face.
            winner[s] = _mm_castps_si128(select(wins, e4, _mm_castsi128_ps(winner[s])));
        }
    }
    for (int s = 0; s < Sets; ++s) {
        _mm_storeu_ps(depths + 4 * s, best[s]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(winners + 4 * s), winner[s]);
    }
}

}  // namespace

// The one function of the physics built for AVX outside link_lanes8.cpp
// (by its target attribute, AVX alone: no FMA), named for lanes8 as all AVX
// code is, and run only where lanes8::available() says so.
namespace lanes8 {
namespace {

using F8 = __m256;
// Only the functions marked with this are compiled for AVX, so no call may reach them unless
// lanes8::available() holds.
#define QV_AVX __attribute__((target("avx")))
QV_AVX inline F8 set(float v) { return _mm256_set1_ps(v); }
QV_AVX inline F8 dot8(F8 vx, F8 vy, F8 vz, const Vec3& n) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, set(n.x)), _mm256_mul_ps(vy, set(n.y))),
                         _mm256_mul_ps(vz, set(n.z)));
}

// walkInLanes<2> with the eight points in one AVX register each. The
// 256-bit operations are the same IEEE single-precision operations lane by
// lane (the comparisons ordered, so that NaN fails them as in the scalar
// code); the function is built for AVX alone (no FMA) and is called only
// where the processor has it.
QV_AVX void walkInAvxLanes(const LandCollisionMesh& mesh, const int* ranks, int count, const float* x, const float* y,
                           const float* z, const float* reaches, const LandPath& path, float* depths, int32_t* winners) {
    // Unlike walkInLanes, this walk tests the box only under pathWithinBox. It also drops a face
    // once the edge tests leave no lane live, before the depth division.
    const F8 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const F8 px = _mm256_loadu_ps(x), py = _mm256_loadu_ps(y), pz = _mm256_loadu_ps(z);
    const F8 reach = _mm256_loadu_ps(reaches);
    const F8 zero = _mm256_setzero_ps();
    const F8 one = set(1.0f);
    const F8 sign = set(-0.0f);
    F8 best = set(noLandContact);
    F8 winner = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const LandFace* faces = mesh.faces.data();
    const int* queryList = mesh.queryList.data();
    for (int e = 0; e < count; ++e) {
        const LandFace& face = faces[queryList[ranks[e]]];
        if (face.wheelDrag < 0.0f || face.zeroArea) continue;
        F8 live = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        if (face.pathWithinBox) {
            const F8 nearX = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(set(face.centroid.x), px), absMask),
                                           _mm256_add_ps(reach, set(face.halfExtents[0])), _CMP_LE_OQ);
            const F8 nearZ = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(set(face.centroid.z), pz), absMask),
                                           _mm256_add_ps(reach, set(face.halfExtents[2])), _CMP_LE_OQ);
            const F8 nearY = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(set(face.centroid.y), py), absMask),
                                           _mm256_add_ps(reach, set(face.halfExtents[1])), _CMP_LE_OQ);
            live = _mm256_and_ps(_mm256_and_ps(nearX, nearZ), nearY);
            if (!_mm256_movemask_ps(live)) continue;
        }
        const F8 height = _mm256_sub_ps(dot8(px, py, pz, face.normal), set(face.planeOffset));
        live = _mm256_and_ps(live, _mm256_cmp_ps(height, zero, _CMP_LT_OQ));
        if (!_mm256_movemask_ps(live)) continue;
        const Vec3 d = path.still ? face.normal * -0.3f : path.path;
        const F8 k = set(math3d_detail::nonZeroDenominator(dot(face.normal, d)));
        const F8 fromX = _mm256_sub_ps(px, set(d.x));
        const F8 fromY = _mm256_sub_ps(py, set(d.y));
        const F8 fromZ = _mm256_sub_ps(pz, set(d.z));
        const F8 g = _mm256_div_ps(_mm256_sub_ps(dot8(fromX, fromY, fromZ, face.normal), set(face.planeOffset)), k);
        const F8 cx = _mm256_sub_ps(fromX, _mm256_mul_ps(set(d.x), g));
        const F8 cy = _mm256_sub_ps(fromY, _mm256_mul_ps(set(d.y), g));
        const F8 cz = _mm256_sub_ps(fromZ, _mm256_mul_ps(set(d.z), g));
        const F8 back = _mm256_xor_ps(g, sign);
        live = _mm256_andnot_ps(
            _mm256_or_ps(_mm256_cmp_ps(back, one, _CMP_GT_OQ), _mm256_cmp_ps(back, zero, _CMP_LT_OQ)), live);
        for (int edge = 0; edge < 3; ++edge) {
            const F8 out = _mm256_sub_ps(dot8(cx, cy, cz, face.pathEdgeNormals[edge]), set(face.pathEdgeOffsets[edge]));
            live = _mm256_and_ps(live, _mm256_cmp_ps(out, zero, _CMP_LE_OQ));
        }
        if (!_mm256_movemask_ps(live)) continue;
        const F8 depth = _mm256_div_ps(height, set(face.normal.length()));
        const F8 wins = _mm256_and_ps(live, _mm256_cmp_ps(depth, best, _CMP_LT_OQ));
        // blendv picks by each lane's sign bit. wins is all-ones or zero, so a lane takes depth
        // exactly where it wins.
        best = _mm256_blendv_ps(best, depth, wins);
        // The rank position travels through a float blend, which only moves bits, so the integer
        // comes out unchanged.
        winner = _mm256_blendv_ps(winner, _mm256_castsi256_ps(_mm256_set1_epi32(e)), wins);
    }
    _mm256_storeu_ps(depths, best);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(winners), _mm256_castps_si256(winner));
}

#undef QV_AVX

}  // namespace
}  // namespace lanes8

// Reads exactly four points and writes four entries each of x, y, z, reaches and cells.
void placePathPointsInLanes(const Vec3* points, const Mat4& matrix, const LandPath& path,
                            const LandCollisionMesh& mesh, float* x, float* y, float* z, float* reaches, int* cells) {
    const V4 q{_mm_setr_ps(points[0].x, points[1].x, points[2].x, points[3].x),
               _mm_setr_ps(points[0].y, points[1].y, points[2].y, points[3].y),
               _mm_setr_ps(points[0].z, points[1].z, points[2].z, points[3].z)};
    // transformPoint: each row's sum left to right, then the division by W
    // only where W is neither 1 nor 0.
    const float* m = matrix.m;
    F4 row[4];
    // Output c is x*m[c] + y*m[4+c] + z*m[8+c] + m[12+c]. The translation therefore lies in
    // m[12..14], and output 3 is W.
    for (int c = 0; c < 4; ++c)
        row[c] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(q.x, splat(m[c])), _mm_mul_ps(q.y, splat(m[4 + c]))),
                                       _mm_mul_ps(q.z, splat(m[8 + c]))),
                            splat(m[12 + c]));
    const F4 w = row[3];
    // A lane divides only where W is neither 1 nor 0. A NaN W also divides, since both comparisons
    // hold for it.
    const F4 divide = _mm_andnot_ps(_mm_cmpeq_ps(w, splat(1.0f)), _mm_cmpneq_ps(w, splat(0.0f)));
    const V4 p{select(divide, _mm_div_ps(row[0], w), row[0]), select(divide, _mm_div_ps(row[1], w), row[1]),
               select(divide, _mm_div_ps(row[2], w), row[2])};
    _mm_storeu_ps(x, p.x);
    _mm_storeu_ps(y, p.y);
    _mm_storeu_ps(z, p.z);
    // pathReach, std::max's choice of operand kept for NaN.
    const float length = path.still ? 0.301f : path.length;
    const F4 size = _mm_add_ps(max4(max4(fabs4(p.x), fabs4(p.y)), fabs4(p.z)), splat(length));
    // Example: a still point at (10, -2, 5) gives length 0.301 and size 10.301, so the reach is
    // (0.301 + 0.01) + 0.010301 = 0.321301. The last term grows with the point's largest
    // coordinate.
    const F4 reach = _mm_add_ps(_mm_add_ps(splat(length), splat(0.01f)), _mm_mul_ps(splat(0.001f), size));
    _mm_storeu_ps(reaches, reach);
    // pathCellOf: the cell where the reach stays within the grid's and the
    // point lies over the grid (NaN failing), else -1.
    if (mesh.pathGridColumns == 0) {
        // A mesh without a path grid gives every point -1, meaning no cell.
        for (int i = 0; i < 4; ++i) cells[i] = -1;
        return;
    }
    // u and v are the point's x and z in cell units from the grid's origin. For example, pathGridX
    // 0, scale 0.5 and x 7 give u 3.5, which truncates to column 3.
    const F4 u = _mm_mul_ps(_mm_sub_ps(p.x, splat(mesh.pathGridX)), splat(mesh.pathGridScale));
    const F4 v = _mm_mul_ps(_mm_sub_ps(p.z, splat(mesh.pathGridZ)), splat(mesh.pathGridScale));
    const F4 columns = splat(static_cast<float>(mesh.pathGridColumns));
    const F4 rows = splat(static_cast<float>(mesh.pathGridRows));
    const F4 over = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(u, splat(0.0f)), _mm_cmplt_ps(u, columns)),
                               _mm_and_ps(_mm_cmpge_ps(v, splat(0.0f)), _mm_cmplt_ps(v, rows)));
    // A point gets a cell only when it lies over the grid, which a NaN fails, and when its reach
    // is at most pathGridReach - 0.1.
    const int in = _mm_movemask_ps(_mm_and_ps(over, _mm_cmple_ps(reach, splat(LandCollisionMesh::pathGridReach - 0.1f))));
    alignas(16) int32_t column[4], row4[4];
    // Every lane is truncated, including lanes off the grid; their results are dropped by the in
    // mask below.
    _mm_store_si128(reinterpret_cast<__m128i*>(column), _mm_cvttps_epi32(u));
    _mm_store_si128(reinterpret_cast<__m128i*>(row4), _mm_cvttps_epi32(v));
    // Cells are numbered row by row, as row * columns + column.
    for (int i = 0; i < 4; ++i) cells[i] = (in >> i) & 1 ? row4[i] * mesh.pathGridColumns + column[i] : -1;
}

void nearestPathContactsInLanes(const LandCollisionMesh& mesh, const int* ranks, int count, const float* x,
                                const float* y, const float* z, const float* reaches, int pointCount,
                                const LandPath& path, float* depths, const LandFace** winners, PathLaneWidth width) {
    // The scratch arrays hold every lane the chosen walk stores, whatever pointCount is.
    float best[pathLanePoints];
    int32_t winner[pathLanePoints];
    // Up to four points take one SSE set. More points take the AVX walk when width asks for widest
    // and the processor has AVX, and two SSE sets otherwise. The inputs must hold as many floats
    // as the chosen walk loads.
    if (pointCount <= 4)
        walkInLanes<1>(mesh, ranks, count, x, y, z, reaches, path, best, winner);
    else if (width == PathLaneWidth::widest && lanes8::available())
        lanes8::walkInAvxLanes(mesh, ranks, count, x, y, z, reaches, path, best, winner);
    else
        walkInLanes<2>(mesh, ranks, count, x, y, z, reaches, path, best, winner);
    for (int i = 0; i < pointCount; ++i) {
        depths[i] = best[i];
        // winner[i] is a position in ranks, so the face is found through ranks and then the query
        // list. A winner of -1 gives nullptr, and depths[i] then keeps noLandContact.
        winners[i] = winner[i] >= 0 ? &mesh.faces[mesh.queryList[ranks[winner[i]]]] : nullptr;
    }
}

#endif
