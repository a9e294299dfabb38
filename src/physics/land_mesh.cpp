// Building the land's collision form and answering the broadphase, contact
// and height queries on it.

#include "physics/land_mesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/number_convert.h"
#include "physics/land_face_lanes.h"

namespace {

// The point a fresh or dropped query cache holds: no real query asks for it.
constexpr Vec3 noCachedQueryPoint{0.0f, -100000.0f, 0.0f};

// The face's box, widened by r, holds q. Each difference is a float before
// its absolute value is taken; NaN never passes.
bool boxNear(const LandFace& face, const Vec3& q, float r) {
    const float dx = face.centroid.x - q.x;
    if (!(std::fabs(dx) <= r + face.halfExtents[0])) return false;
    const float dz = face.centroid.z - q.z;
    if (!(std::fabs(dz) <= r + face.halfExtents[2])) return false;
    const float dy = face.centroid.y - q.y;
    return std::fabs(dy) <= r + face.halfExtents[1];
}

// boxNear on a broad list entry's copy of the face's box.
bool listedBoxNear(const LandCollisionMesh::ListedBox& box, const Vec3& q, float r) {
    if (!(std::fabs(box.centroid[0] - q.x) <= r + box.halfExtents[0])) return false;
    if (!(std::fabs(box.centroid[2] - q.z) <= r + box.halfExtents[2])) return false;
    return std::fabs(box.centroid[1] - q.y) <= r + box.halfExtents[1];
}

// The cell of coordinate v along an axis of n cells from `origin`, clamped
// to the grid; NaN gives cell 0. Subtraction and a positive scale keep the
// order of the coordinates, so boxes that overlap get cell ranges that do.
int landGridCellOf(float v, float origin, float scale, int n) {
    const float u = (v - origin) * scale;
    const float last = static_cast<float>(n - 1);
    return static_cast<int>(u >= 0.0f ? (u <= last ? u : last) : 0.0f);
}

// x lies on the inner side of all three planes (or on one).
bool insidePrism(const Vec3* normals, const float* offsets, const Vec3& x) {
    for (int k = 0; k < 3; ++k)
        if (!(dot(x, normals[k]) - offsets[k] <= 0.0f)) return false;
    return true;
}

// A point that has not moved is taken to have come straight down from 0.3
// above, so a body at rest still finds the face it rests on.
bool pathIsStill(const Vec3& path) { return landPathOf(path).still; }

// The depth of the path's end below the face (pathFaceDepth), with the
// stillness of the path decided by the caller. The distance to the plane is
// its height over the plane divided by the normal's length; that length is
// positive, so the sign of the height decides alone whether the point is
// below, and the division (with its square root) is left until the face has
// passed every test. Most faces fail one, and the depth comes out the same.
float pathDepth(const LandFace& face, const Vec3& point, const Vec3& path, bool still, Vec3& normal) {
    if (face.wheelDrag < 0.0f || face.zeroArea) return noLandContact;
    const float height = dot(point, face.normal) - face.planeOffset;
    if (!(height < 0.0f)) return noLandContact;
    const Vec3 d = still ? face.normal * -0.3f : path;
    const Vec3 from = point - d;
    Vec3 crossing;
    if (!segmentPlaneIntersection(from, face.normal, face.planeOffset, d, crossing)) return noLandContact;
    if (!insidePrism(face.pathEdgeNormals, face.pathEdgeOffsets, crossing)) return noLandContact;
    normal = face.normal;
    return height / face.normal.length();
}

// Whether every path contact with the face lies near the face's box
// (LandFace::pathWithinBox). A contact needs the crossing X of the path with
// the face's plane inside all three path edge planes. Each of those planes
// holds its edge (its normal is square to the edge, and it runs through the
// edge's midpoint), so on the face's plane it cuts along the edge's line;
// where its normal's part along the face points outward as the square edge
// plane's does (a cosine of at least 0.5 between the two, so a lean of at
// most 60 degrees), its inner side on the plane is the triangle's, and the
// three together leave exactly the triangle. Rounding keeps X off the plane
// by at most 1e-4 (the substitute denominator of a path along the plane) and
// moves the planes by a few units in the last place; through that lean and
// at corners of at least 5.7 degrees (no point of the triangle farther than
// 20 inradii from its in-centre), the triangle widens by at most 40 times
// those amounts, which pathReach covers many times over.
bool pathPrismIsTheFace(const LandFace& face) {
    const float nn = dot(face.normal, face.normal);
    if (face.zeroArea || !(nn > 0.998f && nn < 1.002f)) return false;
    const Vec3 p[3] = {face.p0, face.p1, face.p2};
    for (int k = 0; k < 3; ++k) {
        const Vec3& square = face.sphereEdgeNormals[k];
        if (!(dot(square, square) > 0.998f)) return false;
        // The square plane faces out of the triangle: the opposite corner is inside.
        const Vec3 along = p[(k + 1) % 3] - p[k];
        const Vec3 across = p[(k + 2) % 3] - p[k];
        if (!(dot(across, square) < 0.0f)) return false;
        if (!(dot(face.pathEdgeNormals[k], square) >= 0.5f)) return false;
        // The corner at p_k is no sliver: its cosine is at most 0.995.
        if (!(dot(along, across) <= 0.995f * along.length() * across.length())) return false;
    }
    return true;
}

}  // namespace

PathBox pathBoxOf(const Vec3& point, const LandPath& path, float reach) {
    if (path.still) return {point - Vec3(reach, reach, reach), point + Vec3(reach, reach, reach)};
    const float slack = reach - path.length;
    const Vec3 from = point - path.path;
    return {Vec3(std::min(point.x, from.x) - slack, std::min(point.y, from.y) - slack, std::min(point.z, from.z) - slack),
            Vec3(std::max(point.x, from.x) + slack, std::max(point.y, from.y) + slack, std::max(point.z, from.z) + slack)};
}

namespace {

// Every point of the box [low, high] lies above the face's plane by more
// than pathDepth's rounding of its height (dot(point, normal) - planeOffset
// in floats, within four units of 2^-24 of the sum of the terms' sizes;
// the slack is forty times that), so no such point touches the face. The
// bound is worked out in doubles; NaN answers false.
bool aboveThePlane(const LandFace& face, const Vec3& low, const Vec3& high) {
    const double n[3] = {face.normal.x, face.normal.y, face.normal.z};
    const double lo[3] = {low.x, low.y, low.z}, hi[3] = {high.x, high.y, high.z};
    double least = -static_cast<double>(face.planeOffset);
    double size = std::fabs(static_cast<double>(face.planeOffset));
    for (int axis = 0; axis < 3; ++axis) {
        least += std::min(n[axis] * lo[axis], n[axis] * hi[axis]);
        size += std::fabs(n[axis]) * std::max(std::fabs(lo[axis]), std::fabs(hi[axis]));
    }
    return least > 1e-5 * size + 1e-30;
}

// The face's box, as a land grid entry holds it, meets the path's box (NaN
// never does).
bool entryMeets(const LandCollisionMesh::LandGridEntry& e, const PathBox& box) {
    return e.highX >= box.low.x && e.lowX <= box.high.x && e.highZ >= box.low.z && e.lowZ <= box.high.z &&
           e.highY >= box.low.y && e.lowY <= box.high.y;
}

// The height of the face's plane straight above or below (x, z), and whether
// that point lies over the face itself.
bool faceHeight(const LandFace& face, float x, float z, float& height) {
    if (face.zeroArea) return false;
    const Vec3 hit = rayPlaneIntersection(Vec3(x, 0.0f, z), face.normal, face.centroid, Vec3(0.0f, 1.0f, 0.0f));
    if (!insidePrism(face.sphereEdgeNormals, face.sphereEdgeOffsets, hit)) return false;
    height = hit.y;
    return true;
}

// Key of a position for grouping coincident vertices: +0 and -0 are one
// value, as the float comparison has them.
uint32_t floatKey(float f) {
    if (f == 0.0f) f = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

uint32_t positionHash(const Vec3& p) {
    uint32_t h = floatKey(p.x) * 0x9E3779B1u;
    h = (h ^ (h >> 15)) + floatKey(p.y) * 0x85EBCA77u;
    h = (h ^ (h >> 13)) + floatKey(p.z) * 0xC2B2AE3Du;
    return h ^ (h >> 16);
}

bool samePosition(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Joins the normals of coincident vertex copies: every vertex's
// smoothedNormal (on entry its own face normal) gets the faceNormal of every
// other vertex at exactly the same position (+0 and -0 alike), and is then
// normalised. Vertices are grouped through a hash on the position, so the
// cost follows the vertex count rather than its square, and each sum is added
// in the order of the plain all-pairs pass over the vertices, so the result
// is the same to the bit.
void smoothLandVertexNormals(LandVertex* vertices, int vertexCount) {
    if (vertexCount <= 0) return;
    // Open addressing on the position; each slot holds the first vertex of a
    // group, and the group's members are chained in ascending index order.
    size_t tableSize = 1;
    while (tableSize < static_cast<size_t>(vertexCount) * 2) tableSize *= 2;
    const size_t mask = tableSize - 1;
    std::vector<int> slotHead(tableSize, -1);
    std::vector<int> groupHead(vertexCount);
    std::vector<int> nextInGroup(vertexCount, -1);
    std::vector<int> groupTail(vertexCount, -1);

    for (int i = 0; i < vertexCount; ++i) {
        const Vec3& p = vertices[i].position;
        groupHead[i] = i;
        // A NaN coordinate equals nothing, itself included: such a vertex
        // stays alone.
        if (!samePosition(p, p)) continue;
        size_t slot = positionHash(p) & mask;
        while (slotHead[slot] != -1 && !samePosition(vertices[slotHead[slot]].position, p)) slot = (slot + 1) & mask;
        if (slotHead[slot] == -1) {
            slotHead[slot] = i;
            groupTail[i] = i;
        } else {
            const int head = slotHead[slot];
            nextInGroup[groupTail[head]] = i;
            groupTail[head] = i;
            groupHead[i] = head;
        }
    }

    // Vertex i's sum starts from its own normal and takes the others'
    // face normals lowest index first, which is the order in which the
    // all-pairs pass adds them (the earlier vertices while they are visited,
    // then the later ones during i's own visit).
    for (int i = 0; i < vertexCount; ++i) {
        Vec3 sum = vertices[i].smoothedNormal;
        for (int j = groupHead[i]; j != -1; j = nextInGroup[j])
            if (j != i) sum += vertices[j].faceNormal;
        vertices[i].smoothedNormal = Vec3::normalized(sum);
    }
}

}  // namespace

bool landMeshDataIsValid(const LandMeshData& data) {
    if (data.positions.size() > static_cast<size_t>(INT_MAX)) return false;
    if (data.triangles.size() > static_cast<size_t>(INT_MAX)) return false;
    const size_t vertexCount = data.positions.size();
    for (const LandTriangle& t : data.triangles)
        for (uint32_t index : t.vertexIndices)
            if (index >= vertexCount) return false;
    return true;
}

void groupLandTrianglesByMaterial(LandMeshData& data) {
    std::stable_sort(data.triangles.begin(), data.triangles.end(),
                     [](const LandTriangle& a, const LandTriangle& b) { return a.material < b.material; });
}

LandCollisionMesh::LandCollisionMesh(int vertexCount, int faceCount) { allocate(vertexCount, faceCount); }

namespace {

// How many faces, of those left, the next step of the build derives at once.
int facesDerivedTogether(int left) {
#if defined(QV_LAND_FACE_LANES)
    if (left >= 4) return 4;
#endif
    return left > 0 ? 1 : 0;
}

// The share of a wheel's spin that a face takes away at each contact. More
// than all of it would turn the spin round, and above 2 make it grow at every
// contact until it is infinite; so the red is bounded to 1 (a negative red
// keeps its meaning: the face never collides). A red that is no number
// drags nothing.
float wheelDragOf(float red) {
    if (std::isnan(red)) return 0.0f;
    return red > 1.0f ? 1.0f : red;
}

}  // namespace

LandCollisionMesh::LandCollisionMesh(const LandMeshData& data) {
    if (!landMeshDataIsValid(data)) {
        allocate(0, 0);
        accepted = false;
        return;
    }
    // computeFaceData with the indices already checked, each face written
    // whole in one pass.
    allocate(static_cast<int>(data.positions.size()), static_cast<int>(data.triangles.size()), false);
    for (int i = 0; i < vertexCount; ++i) vertices[i].position = data.positions[i];
    std::vector<Vec3> normals(faceCount);
    std::vector<uint8_t> zeroAreas(faceCount);
    for (int i = 0; i < faceCount; ++i) {
        const uint32_t* v = data.triangles[i].vertexIndices;
        const int32_t indices[3] = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
        normals[i] = takeFaceNormal(indices, zeroAreas[i]);
    }
    smoothLandVertexNormals(vertices.data(), vertexCount);
    const int materialCount = static_cast<int>(std::min(data.materialEmissive.size(), static_cast<size_t>(INT_MAX)));
    // Built beside the array and appended: each face's memory is written
    // once, in this one pass.
    for (int i = 0; i < faceCount;) {
        const int group = facesDerivedTogether(faceCount - i);
        LandFace built[4];
        for (int g = 0; g < group; ++g) {
            const LandTriangle& t = data.triangles[i + g];
            LandFace& face = built[g];
            for (int k = 0; k < 3; ++k) face.vertexIndices[k] = static_cast<int32_t>(t.vertexIndices[k]);
            face.candidateMark = 0;
            // A face of no listed material keeps the neutral surface.
            face.materialIndex = 0;
            face.frictionFactor = 1.0f;
            face.gripFactor = 1.0f;
            face.wheelDrag = 0.0f;
            if (t.material >= 0 && t.material < materialCount) {
                const Vec3& emissive = data.materialEmissive[t.material];
                face.materialIndex = t.material;
                face.wheelDrag = wheelDragOf(emissive.x);
                face.gripFactor = emissive.y + 1.0f;
                face.frictionFactor = emissive.z + 1.0f;
                if (face.gripFactor < 0.0f) face.gripFactor = 0.0f;
                if (face.frictionFactor < 0.0f) face.frictionFactor = 0.0f;
            }
        }
        LandFace* const group4[4] = {&built[0], &built[1], &built[2], &built[3]};
        deriveFaces(group4, group, &normals[i], &zeroAreas[i]);
        for (int g = 0; g < group; ++g) faces.push_back(built[g]);
        i += group;
    }
    buildLandGrid();
    buildPathGrid();
}

void LandCollisionMesh::allocate(int newVertexCount, int newFaceCount, bool clearFaces) {
    vertexCount = std::max(newVertexCount, 0);
    faceCount = std::max(newFaceCount, 0);
    vertices.assign(vertexCount, LandVertex{});
    if (!clearFaces) {
        faces.clear();
        faces.reserve(faceCount);
    } else {
        faces.resize(faceCount);
    }
    for (LandFace& face : faces) {
        face.vertexIndices[0] = face.vertexIndices[1] = face.vertexIndices[2] = 0;
        clearFace(face);
        face.halfExtents[0] = face.halfExtents[1] = face.halfExtents[2] = 0.0f;
        face.planeOffset = 0.0f;
        face.pathEdgeOffsets[0] = face.pathEdgeOffsets[1] = face.pathEdgeOffsets[2] = 0.0f;
        face.sphereEdgeOffsets[0] = face.sphereEdgeOffsets[1] = face.sphereEdgeOffsets[2] = 0.0f;
        face.zeroArea = 0;
        face.pathWithinBox = 0;
    }
    queryList.assign(faceCount, 0);
    frameList.assign(faceCount, 0);
    broadList.assign(faceCount, 0);
    broadBoxes.assign(faceCount, ListedBox{});
    broadInFrame.assign(faceCount, 0);
    nearList.assign(faceCount, 0);
    broadRank.assign(faceCount, -1);
    frameRank.assign(faceCount, -1);
    queryRank.assign(faceCount, -1);
    visitStamps.assign(faceCount, 0);
    visitStamp = 0;
    rankScratch.assign(faceCount, 0);
    landGridStart = {};
    landGridFaces = {};
    landGridCellHeights = {};
    unboxedFaces = {};
    landGridColumns = landGridRows = 0;
    queryCount = frameCount = broadCount = nearCount = 0;
    // The grid's tables are allocated whole here, so that building it per
    // query allocates nothing.
    if (faceCount > 0) {
        pathGridStart.assign(pathGridSide * pathGridSide + 1, 0);
        pathGridEntries.assign(pathGridCapacity, 0);
    } else {
        pathGridStart = {};
        pathGridEntries = {};
    }
    pathGridColumns = pathGridRows = 0;
    cachedQueryPoint = noCachedQueryPoint;
    cachedQueryRadius = -1.0f;
}

void LandCollisionMesh::clearFace(LandFace& face) {
    face.p0 = face.p1 = face.p2 = Vec3();
    face.normal = Vec3();
    face.centroid = Vec3();
    for (int k = 0; k < 3; ++k) {
        face.pathEdgeNormals[k] = Vec3();
        face.sphereEdgeNormals[k] = Vec3();
    }
    face.materialIndex = 0;
    face.frictionFactor = 0.0f;
    face.gripFactor = 0.0f;
    face.wheelDrag = 0.0f;
    face.candidateMark = 0;
}

void LandCollisionMesh::release() {
    vertices = {};
    faces = {};
    queryList = {};
    frameList = {};
    broadList = {};
    broadBoxes = {};
    broadInFrame = {};
    nearList = {};
    pathGridStart = {};
    pathGridEntries = {};
    landGridStart = {};
    landGridFaces = {};
    landGridCellHeights = {};
    unboxedFaces = {};
    landGridColumns = landGridRows = 0;
    broadRank = {};
    frameRank = {};
    queryRank = {};
    visitStamps = {};
    rankScratch = {};
    vertexCount = faceCount = 0;
    // Every list is gone, so every count must say so: a stale count would
    // index the freed lists.
    queryCount = frameCount = broadCount = nearCount = 0;
    forgetCachedQuery();
}

void LandCollisionMesh::forgetCachedQuery() {
    cachedQueryPoint = noCachedQueryPoint;
    cachedQueryRadius = -1.0f;
    queryCount = 0;
    pathGridColumns = pathGridRows = 0;
}

bool LandCollisionMesh::computeFaceData() {
    for (int i = 0; i < faceCount; ++i)
        for (int32_t index : faces[i].vertexIndices)
            if (index < 0 || index >= vertexCount) {
                release();
                accepted = false;
                return false;
            }

    std::vector<Vec3> normals(faceCount);
    std::vector<uint8_t> zeroAreas(faceCount);
    for (int i = 0; i < faceCount; ++i) normals[i] = takeFaceNormal(faces[i].vertexIndices, zeroAreas[i]);
    smoothLandVertexNormals(vertices.data(), vertexCount);
    for (int i = 0; i < faceCount;) {
        const int group = facesDerivedTogether(faceCount - i);
        LandFace* group4[4] = {};
        for (int g = 0; g < group; ++g) group4[g] = &faces[i + g];
        deriveFaces(group4, group, &normals[i], &zeroAreas[i]);
        i += group;
    }
    buildLandGrid();
    // A query list that outlives the new face data keeps a grid of the new boxes.
    buildPathGrid();
    return true;
}

namespace {

// The unit normal of the face p0, p1, p2 (zero for a face of no area), and
// whether it has no area.
Vec3 faceNormalOf(const Vec3& p0, const Vec3& p1, const Vec3& p2, uint8_t& zeroArea) {
    const Vec3 c = Vec3::cross(p0 - p2, p1 - p0);
    zeroArea = (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) ? 1 : 0;
    return Vec3::normalized(c);
}

}  // namespace

Vec3 LandCollisionMesh::takeFaceNormal(const int32_t vertexIndices[3], uint8_t& zeroArea) {
    // Each vertex keeps the normal of the last face that uses it.
    const Vec3 normal = faceNormalOf(vertices[vertexIndices[0]].position, vertices[vertexIndices[1]].position,
                                     vertices[vertexIndices[2]].position, zeroArea);
    if (!zeroArea) {
        for (int k = 0; k < 3; ++k) {
            vertices[vertexIndices[k]].smoothedNormal = normal;
            vertices[vertexIndices[k]].faceNormal = normal;
        }
    }
    return normal;
}

void LandCollisionMesh::deriveFaces(LandFace* const group[4], int count, const Vec3* normals,
                                    const uint8_t* zeroAreas) {
#if defined(QV_LAND_FACE_LANES)
    if (count == 4) {
        deriveLandFacesInLanes(group, normals, zeroAreas, vertices.data());
        return;
    }
#endif
    for (int g = 0; g < count; ++g) deriveFace(*group[g], normals[g], zeroAreas[g]);
}

void LandCollisionMesh::deriveFace(LandFace& face, const Vec3& normal, uint8_t zeroArea) {
    // Plane, centre and box.
    face.p0 = vertices[face.vertexIndices[0]].position;
    face.p1 = vertices[face.vertexIndices[1]].position;
    face.p2 = vertices[face.vertexIndices[2]].position;
    face.centroid = (face.p0 + face.p1 + face.p2) * 0.33333334f;
    face.normal = normal;
    face.zeroArea = zeroArea;
    const Vec3* corners[3] = {&face.p0, &face.p1, &face.p2};
    for (int axis = 0; axis < 3; ++axis) face.halfExtents[axis] = 0.0f;
    for (const Vec3* p : corners) {
        const Vec3 d = *p - face.centroid;
        face.halfExtents[0] = std::max(face.halfExtents[0], std::fabs(d.x));
        face.halfExtents[1] = std::max(face.halfExtents[1], std::fabs(d.y));
        face.halfExtents[2] = std::max(face.halfExtents[2], std::fabs(d.z));
    }
    face.planeOffset = dot(face.centroid, face.normal);

    const Vec3 p[3] = {face.p0, face.p1, face.p2};
    // Square to the face, for the sphere test and the heights.
    for (int k = 0; k < 3; ++k) {
        const Vec3& a = p[k];
        const Vec3& b = p[(k + 1) % 3];
        face.sphereEdgeNormals[k] = Vec3::normalized(Vec3::cross(face.normal, a - b));
        face.sphereEdgeOffsets[k] = dot(a, face.sphereEdgeNormals[k]);
    }
    // Leaning with the averaged normals of the edge's ends, so that where
    // the land bends over a convex ridge the prisms of the two faces
    // overlap and a point just past the edge still finds a face.
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        const Vec3 m = (vertices[face.vertexIndices[k]].smoothedNormal +
                        vertices[face.vertexIndices[next]].smoothedNormal) /
                       2.0f;
        face.pathEdgeNormals[k] = Vec3::normalized(Vec3::cross(m, p[k] - p[next]));
        face.pathEdgeOffsets[k] = dot((p[k] + p[next]) / 2.0f, face.pathEdgeNormals[k]);
    }
    face.pathWithinBox = pathPrismIsTheFace(face) ? 1 : 0;
}

void LandCollisionMesh::resetBroadList() {
    for (LandFace& face : faces) face.candidateMark = 0;
    broadCount = 0;
}

void LandCollisionMesh::resetFrameList() {
    std::fill(broadInFrame.begin(), broadInFrame.begin() + broadCount, 0);
    frameCount = 0;
    forgetCachedQuery();
}

int LandCollisionMesh::markFacesNear(Vec3 point, float radius) {
    for (int i = 0; i < faceCount && broadCount < faceCount; ++i) {
        LandFace& face = faces[i];
        if (face.candidateMark == 1) continue;
        if (face.wheelDrag < 0.0f || face.zeroArea) {
            face.candidateMark = 0;
            continue;
        }
        if (!boxNear(face, point, radius)) continue;
        face.candidateMark = 1;
        ListedBox& box = broadBoxes[broadCount];
        box.centroid[0] = face.centroid.x, box.centroid[1] = face.centroid.y, box.centroid[2] = face.centroid.z;
        for (int axis = 0; axis < 3; ++axis) box.halfExtents[axis] = face.halfExtents[axis];
        broadInFrame[broadCount] = 0;
        broadRank[i] = broadCount;
        broadList[broadCount++] = i;
    }
    return broadCount;
}

int LandCollisionMesh::markListedFacesNear(Vec3 point, float radius) {
    // The per-frame list is changing, so a query built from the old one no
    // longer stands, however equal its point and radius.
    forgetCachedQuery();
    const auto take = [&](int k) {
        broadInFrame[k] = 1;
        frameRank[broadList[k]] = frameCount;
        frameList[frameCount++] = broadList[k];
    };
    // Where the root's neighbourhood holds fewer faces than the broad list,
    // the land grid finds them, and they join in broad list order.
    CellRange range;
    if (landGridCells(point.x, point.z, radius, range) && landGridEntryCount(range) < broadCount) {
        int found = 0;
        forEachGridFace(range, [&](int face) {
            if (!inBroadList(face)) return;
            const int k = broadRank[face];
            if (!broadInFrame[k] && listedBoxNear(broadBoxes[k], point, radius)) rankScratch[found++] = k;
        });
        std::sort(rankScratch.begin(), rankScratch.begin() + found);
        for (int e = 0; e < found && frameCount < faceCount; ++e) take(rankScratch[e]);
        return frameCount;
    }
    for (int k = 0; k < broadCount && frameCount < faceCount; ++k)
        if (!broadInFrame[k] && listedBoxNear(broadBoxes[k], point, radius)) take(k);
    return frameCount;
}

int LandCollisionMesh::queryFacesNear(Vec3 point, float radius) {
    if (point.x == cachedQueryPoint.x && point.y == cachedQueryPoint.y && point.z == cachedQueryPoint.z &&
        radius == cachedQueryRadius)
        return queryCount;
    cachedQueryPoint = point;
    cachedQueryRadius = radius;
    queryCount = 0;
    const auto take = [&](int face) {
        queryRank[face] = queryCount;
        queryList[queryCount++] = face;
    };
    // As in markListedFacesNear: a root that needs few of the frame's faces
    // finds them through the land grid, in frame list order.
    CellRange range;
    if (landGridCells(point.x, point.z, radius, range) && landGridEntryCount(range) < frameCount) {
        int found = 0;
        forEachGridFace(range, [&](int face) {
            if (inFrameList(face) && boxNear(faces[face], point, radius)) rankScratch[found++] = frameRank[face];
        });
        std::sort(rankScratch.begin(), rankScratch.begin() + found);
        for (int e = 0; e < found; ++e) take(frameList[rankScratch[e]]);
    } else {
        for (int k = 0; k < frameCount; ++k)
            if (boxNear(faces[frameList[k]], point, radius)) take(frameList[k]);
    }
    buildPathGrid();
    return queryCount;
}

// The grid spans the boxes of the listed pathWithinBox faces, each widened by
// pathGridReach, in square cells about a quarter of a widened face across (so
// that a cell lists few faces and a face sits in few cells), and at most
// pathGridSide along either side. A face goes into every cell its widened box
// reaches; a face without pathWithinBox into every cell. The cells are filled
// walking queryList in order, so each cell keeps that order.
void LandCollisionMesh::buildPathGrid() {
    pathGridColumns = pathGridRows = 0;
    if (queryCount < pathGridMinFaces || pathGridStart.empty()) return;
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    float spanSum = 0.0f;
    int boxed = 0;
    for (int k = 0; k < queryCount; ++k) {
        const LandFace& face = faces[queryList[k]];
        if (!face.pathWithinBox) continue;
        x0 = std::min(x0, face.centroid.x - face.halfExtents[0]);
        x1 = std::max(x1, face.centroid.x + face.halfExtents[0]);
        z0 = std::min(z0, face.centroid.z - face.halfExtents[2]);
        z1 = std::max(z1, face.centroid.z + face.halfExtents[2]);
        spanSum += 2.0f * std::max(face.halfExtents[0], face.halfExtents[2]);
        boxed += 1;
    }
    if (boxed == 0) return;
    x0 -= pathGridReach;
    z0 -= pathGridReach;
    x1 += pathGridReach;
    z1 += pathGridReach;
    // Far out the rounding of the cell bounds outgrows the grid's slack (see
    // nearestPathContact): such a land, or no boxed face at all, is read whole.
    constexpr float farthest = 100000.0f;
    if (!(x0 >= -farthest && z0 >= -farthest && x1 <= farthest && z1 <= farthest)) return;
    const float widenedSpan = spanSum / static_cast<float>(boxed) + 2.0f * pathGridReach;
    const float side = std::max(std::max(x1 - x0, z1 - z0) / static_cast<float>(pathGridSide - 1),
                                std::max(widenedSpan * 0.25f, 0.25f));
    // Cells no finer than the land grid's save nothing over it, and the
    // build is paid every substep: such a list is answered by the land grid
    // (whose walk keeps queryList's order by rank, to the same results).
    if (landGridColumns > 0 && side * landGridScale >= 1.0f) return;
    pathGridX = x0;
    pathGridZ = z0;
    pathGridScale = 1.0f / side;
    const int columns = std::min(toInt(std::floor((x1 - x0) * pathGridScale)) + 1, pathGridSide);
    const int rows = std::min(toInt(std::floor((z1 - z0) * pathGridScale)) + 1, pathGridSide);
    pathGridColumns = columns;
    pathGridRows = rows;

    // The cells a face reaches: its widened box's corners' cells, or all.
    const auto cellRange = [&](const LandFace& face, int& i0, int& i1, int& j0, int& j1) {
        i0 = 0, i1 = columns - 1, j0 = 0, j1 = rows - 1;
        if (!face.pathWithinBox) return;
        const float hx = face.halfExtents[0] + pathGridReach;
        const float hz = face.halfExtents[2] + pathGridReach;
        i0 = std::max(toInt(std::floor((face.centroid.x - hx - x0) * pathGridScale)), 0);
        i1 = std::min(toInt(std::floor((face.centroid.x + hx - x0) * pathGridScale)), columns - 1);
        j0 = std::max(toInt(std::floor((face.centroid.z - hz - z0) * pathGridScale)), 0);
        j1 = std::min(toInt(std::floor((face.centroid.z + hz - z0) * pathGridScale)), rows - 1);
    };

    // Count per cell, then turn the counts into starts, then fill.
    int* start = pathGridStart.data();
    const int cells = columns * rows;
    for (int c = 0; c <= cells; ++c) start[c] = 0;
    int total = 0;
    for (int k = 0; k < queryCount; ++k) {
        int i0, i1, j0, j1;
        cellRange(faces[queryList[k]], i0, i1, j0, j1);
        if (i0 > i1 || j0 > j1) continue;
        total += (i1 - i0 + 1) * (j1 - j0 + 1);
        if (total > pathGridCapacity) {
            pathGridColumns = pathGridRows = 0;
            return;
        }
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) start[j * columns + i + 1] += 1;
    }
    for (int c = 0; c < cells; ++c) start[c + 1] += start[c];
    int* entries = pathGridEntries.data();
    for (int k = 0; k < queryCount; ++k) {
        int i0, i1, j0, j1;
        cellRange(faces[queryList[k]], i0, i1, j0, j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) entries[start[j * columns + i]++] = k;
    }
    // Filling moved every start to the next cell's: shift them back.
    for (int c = cells; c > 0; --c) start[c] = start[c - 1];
    start[0] = 0;
}

// Cells about as wide as the average face, at most about two per face and
// landGridMostCells in all; each cell lists the faces whose box reaches into
// it, in index order. Far out the rounding of the cell bounds would outgrow
// the queries' slack: such a land has no grid.
void LandCollisionMesh::buildLandGrid() {
    landGridColumns = landGridRows = 0;
    landGridStart = {};
    landGridFaces = {};
    landGridCellHeights = {};
    unboxedFaces.clear();
    for (int i = 0; i < faceCount; ++i)
        if (!faces[i].pathWithinBox) unboxedFaces.push_back(i);
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    double spanSum = 0.0;
    int spanned = 0;
    for (const LandFace& face : faces) {
        const float lx = face.centroid.x - face.halfExtents[0], hx = face.centroid.x + face.halfExtents[0];
        const float lz = face.centroid.z - face.halfExtents[2], hz = face.centroid.z + face.halfExtents[2];
        if (!(lx <= hx && lz <= hz)) continue;  // no numbers: boxNear never passes
        x0 = std::min(x0, lx), x1 = std::max(x1, hx), z0 = std::min(z0, lz), z1 = std::max(z1, hz);
        spanSum += 2.0 * std::max(face.halfExtents[0], face.halfExtents[2]);
        spanned += 1;
    }
    constexpr float farthest = 100000.0f;
    if (spanned == 0 || !(x0 >= -farthest && z0 >= -farthest && x1 <= farthest && z1 <= farthest)) return;
    float side = std::max(static_cast<float>(spanSum / spanned), 0.25f);
    const double mostCells = std::min(static_cast<double>(landGridMostCells), 2.0 * faceCount + 16.0);
    const auto cellsAlong = [&](float span) { return std::floor(static_cast<double>(span / side)) + 1.0; };
    while (cellsAlong(x1 - x0) * cellsAlong(z1 - z0) > mostCells) side *= 1.5f;
    float scale = 0.0f;
    int columns = 0, rows = 0;
    const auto cellsOf = [&](const LandFace& face, CellRange& r) {
        r.i0 = landGridCellOf(face.centroid.x - face.halfExtents[0], x0, scale, columns);
        r.i1 = landGridCellOf(face.centroid.x + face.halfExtents[0], x0, scale, columns);
        r.j0 = landGridCellOf(face.centroid.z - face.halfExtents[2], z0, scale, rows);
        r.j1 = landGridCellOf(face.centroid.z + face.halfExtents[2], z0, scale, rows);
    };
    // A few faces that span the whole land (a crafted file, or a sea under
    // small hills) would sit in every cell: the entries are counted before any
    // table is made, and while they outgrow a few per face the cells widen.
    // A land no width of cell serves keeps no grid; its lists are walked.
    const size_t mostEntries = landGridEntriesPerFace * static_cast<size_t>(faceCount) + static_cast<size_t>(mostCells);
    size_t total = 0;
    for (int widening = 0;; ++widening) {
        scale = 1.0f / side;
        columns = static_cast<int>(std::floor((x1 - x0) * scale)) + 1;
        rows = static_cast<int>(std::floor((z1 - z0) * scale)) + 1;
        total = 0;
        for (const LandFace& face : faces) {
            CellRange r;
            cellsOf(face, r);
            total += static_cast<size_t>(r.i1 - r.i0 + 1) * static_cast<size_t>(r.j1 - r.j0 + 1);
        }
        if (total <= mostEntries && total <= static_cast<size_t>(INT_MAX)) break;
        if (widening == 16 || (columns == 1 && rows == 1)) return;
        side *= 2.0f;
    }
    landGridStart.assign(static_cast<size_t>(columns) * rows + 1, 0);
    for (const LandFace& face : faces) {
        CellRange r;
        cellsOf(face, r);
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) landGridStart[j * columns + i + 1] += 1;
    }
    for (size_t c = 0; c + 1 < landGridStart.size(); ++c) landGridStart[c + 1] += landGridStart[c];
    landGridFaces.assign(total, LandGridEntry{});
    landGridCellHeights.assign(2 * (landGridStart.size() - 1), 0.0f);
    for (size_t c = 0; c + 1 < landGridStart.size(); ++c) {
        landGridCellHeights[2 * c] = INFINITY;
        landGridCellHeights[2 * c + 1] = -INFINITY;
    }
    std::vector<int> next(landGridStart.begin(), landGridStart.end() - 1);
    for (int f = 0; f < faceCount; ++f) {
        const LandFace& face = faces[f];
        CellRange r;
        cellsOf(face, r);
        const LandGridEntry entry{face.centroid.x - face.halfExtents[0], face.centroid.x + face.halfExtents[0],
                                  face.centroid.z - face.halfExtents[2], face.centroid.z + face.halfExtents[2],
                                  face.centroid.y - face.halfExtents[1], face.centroid.y + face.halfExtents[1], f};
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) {
                const int c = j * columns + i;
                landGridFaces[next[c]++] = entry;
                // NaN never widens the range: boxMeets turns such a face down anyway.
                landGridCellHeights[2 * c] = std::min(landGridCellHeights[2 * c], entry.lowY);
                landGridCellHeights[2 * c + 1] = std::max(landGridCellHeights[2 * c + 1], entry.highY);
            }
    }
    landGridColumns = columns;
    landGridRows = rows;
    landGridX = x0;
    landGridZ = z0;
    landGridEndX = x1;
    landGridEndZ = z1;
    landGridScale = scale;
    landGridSize = std::max(std::max(std::fabs(x0), std::fabs(x1)), std::max(std::fabs(z0), std::fabs(z1)));
}

// The query's box, widened by a slack that covers the rounding of boxNear's
// differences and sums (a few units in the last place of the coordinates,
// the reach and the face's size, which landGridSize bounds) many times over.
bool LandCollisionMesh::landGridCells(float x, float z, float reach, CellRange& range) const {
    return landGridCellsOfBox(x - reach, x + reach, z - reach, z + reach, range);
}

bool LandCollisionMesh::landGridCellsOfBox(float lowX, float highX, float lowZ, float highZ, CellRange& range) const {
    if (landGridColumns == 0) return false;
    const float size = std::max(std::max(std::fabs(lowX), std::fabs(highX)), std::max(std::fabs(lowZ), std::fabs(highZ)));
    const float slack = 0.01f + 1e-5f * (landGridSize + size);
    const float lx = lowX - slack, hx = highX + slack, lz = lowZ - slack, hz = highZ + slack;
    // No numbers, or a negative reach whose box a face's own may still
    // cover: the caller reads its list.
    if (!(lx <= hx && lz <= hz)) return false;
    if (hx < landGridX || lx > landGridEndX || hz < landGridZ || lz > landGridEndZ) {
        range = {0, -1, 0, -1};
        return true;
    }
    range.i0 = landGridCellOf(lx, landGridX, landGridScale, landGridColumns);
    range.i1 = landGridCellOf(hx, landGridX, landGridScale, landGridColumns);
    range.j0 = landGridCellOf(lz, landGridZ, landGridScale, landGridRows);
    range.j1 = landGridCellOf(hz, landGridZ, landGridScale, landGridRows);
    return true;
}

int LandCollisionMesh::landGridEntryCount(const CellRange& range) const {
    int64_t count = 0;
    for (int j = range.j0; j <= range.j1; ++j) {
        const int row = j * landGridColumns;
        count += landGridStart[row + range.i1 + 1] - landGridStart[row + range.i0];
    }
    return static_cast<int>(std::min<int64_t>(count, INT_MAX));
}

template <class Take>
void LandCollisionMesh::forEachGridFace(const CellRange& range, Take take) {
    if (++visitStamp == 0) {
        std::fill(visitStamps.begin(), visitStamps.end(), 0u);
        visitStamp = 1;
    }
    for (int j = range.j0; j <= range.j1; ++j) {
        const int row = j * landGridColumns;
        for (int e = landGridStart[row + range.i0]; e < landGridStart[row + range.i1 + 1]; ++e) {
            const int face = landGridFaces[e].face;
            if (visitStamps[face] == visitStamp) continue;
            visitStamps[face] = visitStamp;
            take(face);
        }
    }
}

int LandCollisionMesh::pathGridCell(float x, float z) const {
    if (pathGridColumns == 0) return -1;
    // The same cell coordinates as the build's floor(); inside the grid they
    // are not negative, where truncating is flooring. NaN fails the tests.
    const float u = (x - pathGridX) * pathGridScale;
    const float v = (z - pathGridZ) * pathGridScale;
    if (!(u >= 0.0f && u < static_cast<float>(pathGridColumns) && v >= 0.0f && v < static_cast<float>(pathGridRows)))
        return -1;
    return toInt(v) * pathGridColumns + toInt(u);
}

int LandCollisionMesh::gatherFacesNear(Vec3 point, float radius) {
    nearCount = 0;
    const auto gather = [&](int k) {
        const int i = queryList[k];
        if (boxNear(faces[i], point, radius)) nearList[nearCount++] = i;
    };
    // As in nearestPathContact: within the grid's reach the point's cell
    // holds every face whose box the radius may reach, in queryList order.
    const int cell = pathCellOf(point, radius);
    if (cell >= 0) {
        for (int e = pathGridStart[cell]; e < pathGridStart[cell + 1]; ++e) gather(pathGridEntries[e]);
        return nearCount;
    }
    // Off the query's grid (a wheel past the land's edge, or a wide one):
    // the land grid's faces near the point, in query list order.
    CellRange range;
    if (queryCount >= pathGridMinFaces && landGridCells(point.x, point.z, radius, range) &&
        landGridEntryCount(range) < queryCount) {
        int found = 0;
        forEachGridFace(range, [&](int face) {
            if (inQueryList(face) && boxNear(faces[face], point, radius)) rankScratch[found++] = queryRank[face];
        });
        std::sort(rankScratch.begin(), rankScratch.begin() + found);
        for (int e = 0; e < found; ++e) nearList[nearCount++] = queryList[rankScratch[e]];
        return nearCount;
    }
    for (int k = 0; k < queryCount; ++k) gather(k);
    return nearCount;
}

LandPath landPathOf(Vec3 path) {
    const float length = path.length();
    return {path, length < 0.001f, length};
}

// The crossing lies on the way from point - path to point, so within the
// path's length of the point, and on the triangle but for rounding. The
// centimetre and the thousandth of the coordinates' size cover that rounding
// many times over. A still path is the probe of 0.3 times the face's unit
// normal.
float pathReach(const Vec3& point, const LandPath& path) {
    const float length = path.still ? 0.301f : path.length;
    const float size = std::max(std::max(std::fabs(point.x), std::fabs(point.y)), std::fabs(point.z)) + length;
    return length + 0.01f + 0.001f * size;
}

namespace {

// Whether a point within [low, high] whose pathReach is at most `reach` may
// touch the face: pathGroupOf's test of one face.
bool groupBoxMayTouch(const LandFace& face, const Vec3& low, const Vec3& high, float reach) {
    if (face.wheelDrag < 0.0f || face.zeroArea) return false;
    if (face.pathWithinBox) {
        // boxNear asks |c - q| <= r + h of each axis. Rounding keeps the
        // order of differences and sums, so for q in [low, high] and r at
        // most `reach` the difference c - q lies within [c - high, c - low]
        // and r + h is at most reach + h: a face outside those bounds
        // fails boxNear for every such point. NaN fails here as there.
        const float wx = reach + face.halfExtents[0];
        if (!(face.centroid.x - high.x <= wx && face.centroid.x - low.x >= -wx)) return false;
        const float wz = reach + face.halfExtents[2];
        if (!(face.centroid.z - high.z <= wz && face.centroid.z - low.z >= -wz)) return false;
        const float wy = reach + face.halfExtents[1];
        if (!(face.centroid.y - high.y <= wy && face.centroid.y - low.y >= -wy)) return false;
    }
    return true;
}

bool groupMayTouch(const LandFace& face, const Vec3& low, const Vec3& high, float reach) {
    return groupBoxMayTouch(face, low, high, reach) && !aboveThePlane(face, low, high);
}

}  // namespace

int LandCollisionMesh::pathGroupOf(Vec3 low, Vec3 high, float reach, int* ranks, int capacity) const {
    if (queryCount > capacity || queryCount >= pathGridMinFaces) return -1;
    int count = 0;
    for (int k = 0; k < queryCount; ++k)
        if (groupMayTouch(faces[queryList[k]], low, high, reach)) ranks[count++] = k;
    return count;
}

int LandCollisionMesh::pathCellOf(Vec3 point, float reach) const {
    return reach <= pathGridReach - 0.1f ? pathGridCell(point.x, point.z) : -1;
}

int LandCollisionMesh::pathCellGroupOf(int cell, Vec3 low, Vec3 high, float reach, int* ranks, int capacity) const {
    int count = 0;
    for (int e = pathGridStart[cell]; e < pathGridStart[cell + 1]; ++e) {
        const int k = pathGridEntries[e];
        if (!groupMayTouch(faces[queryList[k]], low, high, reach)) continue;
        if (count == capacity) return -1;
        ranks[count++] = k;
    }
    return count;
}

int LandCollisionMesh::pathCellsMerged(const int* cells, int cellCount, int* ranks) const {
    int other[pathCellsMergedCapacity];
    int* from = ranks;
    int* to = other;
    int count = 0;
    for (int c = 0; c < cellCount; ++c) {
        const int* a = from;
        const int* aEnd = from + count;
        const int* b = pathGridEntries.data() + pathGridStart[cells[c]];
        const int* bEnd = pathGridEntries.data() + pathGridStart[cells[c] + 1];
        // The larger union of the two is at most their sum.
        if (count + (bEnd - b) > pathCellsMergedCapacity) {
            int n = 0;
            for (const int* x = b; x < bEnd; ++x) n += std::find(a, aEnd, *x) == aEnd;
            if (count + n > pathCellsMergedCapacity) return -1;
        }
        // The smaller first; an entry in both is taken once (both move on).
        int n = 0;
        while (a < aEnd && b < bEnd) {
            const int x = *a, y = *b;
            to[n++] = x < y ? x : y;
            a += x <= y;
            b += y <= x;
        }
        while (a < aEnd) to[n++] = *a++;
        while (b < bEnd) to[n++] = *b++;
        count = n;
        std::swap(from, to);
    }
    if (from != ranks) std::copy(from, from + count, ranks);
    return count;
}

int LandCollisionMesh::pathBoxRanks(const PathBox& box, const int*& ranks) {
    ranks = rankScratch.data();
    CellRange range;
    if (!(queryCount >= pathGridMinFaces && landGridCellsOfBox(box.low.x, box.high.x, box.low.z, box.high.z, range) &&
          landGridEntryCount(range) + static_cast<int>(unboxedFaces.size()) < queryCount)) {
        for (int k = 0; k < queryCount; ++k) rankScratch[k] = k;
        return queryCount;
    }
    // nearestPathContact's walk of the land grid, each face kept once (by
    // its visit stamp) and the whole put in list order.
    if (++visitStamp == 0) {
        std::fill(visitStamps.begin(), visitStamps.end(), 0u);
        visitStamp = 1;
    }
    int count = 0;
    for (int j = range.j0; j <= range.j1; ++j) {
        for (int i = range.i0; i <= range.i1; ++i) {
            const int c = j * landGridColumns + i;
            if (!(landGridCellHeights[2 * c] <= box.high.y && landGridCellHeights[2 * c + 1] >= box.low.y)) continue;
            for (int e = landGridStart[c]; e < landGridStart[c + 1]; ++e) {
                const LandGridEntry& entry = landGridFaces[e];
                if (!entryMeets(entry, box) || visitStamps[entry.face] == visitStamp) continue;
                visitStamps[entry.face] = visitStamp;
                if (inQueryList(entry.face) && faces[entry.face].pathWithinBox) rankScratch[count++] = queryRank[entry.face];
            }
        }
    }
    for (int face : unboxedFaces)
        if (inQueryList(face)) rankScratch[count++] = queryRank[face];
    std::sort(rankScratch.begin(), rankScratch.begin() + count);
    return count;
}

float LandCollisionMesh::nearestPathContactIn(const int* ranks, int count, Vec3 point, const LandPath& path,
                                              Vec3& normal, float& frictionFactor, float& gripFactor) const {
    // nearestPathContact's walk of the whole list, over the faces the group
    // kept: those passed over give noLandContact there.
    float best = noLandContact;
    const LandFace* bestFace = nullptr;
    const float reach = pathReach(point, path);
    for (int e = 0; e < count; ++e) {
        const LandFace& face = faces[queryList[ranks[e]]];
        if (face.pathWithinBox && !boxNear(face, point, reach)) continue;
        Vec3 n;
        const float depth = pathDepth(face, point, path.path, path.still, n);
        // In list order the first of equal depths stays.
        if (depth < best) {
            best = depth;
            bestFace = &face;
        }
    }
    if (bestFace) {
        normal = bestFace->normal;
        frictionFactor = bestFace->frictionFactor;
        gripFactor = bestFace->gripFactor;
    }
    return best;
}

float LandCollisionMesh::nearestPathContact(Vec3 point, Vec3 path, Vec3& normal, float& frictionFactor,
                                            float& gripFactor) const {
    return nearestPathContact(point, landPathOf(path), normal, frictionFactor, gripFactor);
}

float LandCollisionMesh::nearestPathContact(Vec3 point, const LandPath& path, Vec3& normal, float& frictionFactor,
                                            float& gripFactor) const {
    float depth;
    if (const LandFace* face = nearestPathFace(point, path, pathReach(point, path), depth)) {
        normal = face->normal;
        frictionFactor = face->frictionFactor;
        gripFactor = face->gripFactor;
    }
    return depth;
}

const LandFace* LandCollisionMesh::nearestPathFace(Vec3 point, const LandPath& path, float reach, float& depth) const {
    float best = noLandContact;
    const LandFace* bestFace = nullptr;
    int bestRank = 0;
    // A face that cannot be touched answers noLandContact, which never wins
    // (only a strictly smaller depth does), so passing over it leaves the
    // result as it is: the box test only skips faces that pathDepth would
    // turn down. Of equal depths the one earliest in queryList wins, as in
    // a walk of the list; `rank` is the face's position there.
    const auto consider = [&](const LandFace& face, int rank) {
        if (face.pathWithinBox && !boxNear(face, point, reach)) return;
        Vec3 n;
        const float depth = pathDepth(face, point, path.path, path.still, n);
        if (depth < best || (bestFace && depth == best && rank < bestRank)) {
            best = depth;
            bestFace = &face;
            bestRank = rank;
        }
    };
    // A point whose reach stays inside the grid's (with 0.1 m to spare for
    // the rounding of the cell bounds) needs only its cell: a boxed face
    // within reach of the point has its widened box reaching into the cell,
    // and every other face is in every cell. The cell keeps queryList order.
    const int cell = pathCellOf(point, reach);
    CellRange range;
    if (cell >= 0) {
        for (int e = pathGridStart[cell]; e < pathGridStart[cell + 1]; ++e)
            consider(faces[queryList[pathGridEntries[e]]], pathGridEntries[e]);
    } else if (const PathBox box = pathBoxOf(point, path, reach);
               queryCount >= pathGridMinFaces && landGridCellsOfBox(box.low.x, box.high.x, box.low.z, box.high.z, range) &&
               landGridEntryCount(range) + static_cast<int>(unboxedFaces.size()) < queryCount) {
        // A long path, or a point off the query's grid: the land grid's
        // boxed faces that the path's own box (rather than the point's
        // reach all round) may meet, and every face without a box bound, of
        // those the query list holds. A face in several cells is tested
        // again to the same effect.
        for (int j = range.j0; j <= range.j1; ++j) {
            for (int i = range.i0; i <= range.i1; ++i) {
                // A cell whose faces all lie above or below the path's box.
                const int c = j * landGridColumns + i;
                if (!(landGridCellHeights[2 * c] <= box.high.y && landGridCellHeights[2 * c + 1] >= box.low.y)) continue;
                for (int e = landGridStart[c]; e < landGridStart[c + 1]; ++e) {
                    const LandGridEntry& entry = landGridFaces[e];
                    if (!entryMeets(entry, box) || !inQueryList(entry.face)) continue;
                    const LandFace& f = faces[entry.face];
                    if (f.pathWithinBox) consider(f, queryRank[entry.face]);
                }
            }
        }
        for (int face : unboxedFaces)
            if (inQueryList(face)) consider(faces[face], queryRank[face]);
    } else {
        for (int k = 0; k < queryCount; ++k) consider(faces[queryList[k]], k);
    }
    depth = best;
    return bestFace;
}

float LandCollisionMesh::pathFaceDepth(const LandFace& face, Vec3 point, Vec3 path, Vec3& normal) const {
    return pathDepth(face, point, path, pathIsStill(path), normal);
}

float LandCollisionMesh::sphereFaceDepth(const LandFace& face, Vec3 centre, float radius,
                                         Vec3& contactPoint) const {
    if (face.wheelDrag < 0.0f || face.zeroArea) return noLandContact;
    const float distance = std::fabs(planeDistance(centre, face.normal, face.planeOffset));
    if (distance < radius) {
        contactPoint = projectOntoPlane(centre, face.normal, face.planeOffset, face.normal);
        if (insidePrism(face.sphereEdgeNormals, face.sphereEdgeOffsets, contactPoint)) return distance - radius;
    }
    // Off the face's inside: the nearest edge within the radius, if any.
    const Vec3 ends[3][2] = {{face.p0, face.p1}, {face.p1, face.p2}, {face.p2, face.p0}};
    float best = radius + noLandContact;
    bool found = false;
    for (const auto& edge : ends) {
        const float e = pointSegmentDistance(centre, edge[0], edge[1]);
        if (e < radius && e < best) {
            contactPoint = closestPointOnLine(centre, edge[0], edge[1]);
            best = e;
            found = true;
        }
    }
    return found ? best - radius : noLandContact;
}

float LandCollisionMesh::heightBelow(float x, float y, float z) const {
    float best = noLandHeight;
    for (int k = 0; k < frameCount; ++k) {
        float h;
        if (faceHeight(faces[frameList[k]], x, z, h) && h > best && h < y) best = h;
    }
    return best;
}

float LandCollisionMesh::heightAt(float x, float z) const {
    float best = noLandHeight;
    for (const LandFace& face : faces) {
        float h;
        if (faceHeight(face, x, z, h) && h > best) best = h;
    }
    return best;
}
