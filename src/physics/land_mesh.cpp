// Building the land's collision form and answering the broadphase, contact
// and height queries on it.

#include "physics/land_mesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

// x lies on the inner side of all three planes (or on one).
bool insidePrism(const Vec3* normals, const float* offsets, const Vec3& x) {
    for (int k = 0; k < 3; ++k)
        if (!(dot(x, normals[k]) - offsets[k] <= 0.0f)) return false;
    return true;
}

// A point that has not moved is taken to have come straight down from 0.3
// above, so a body at rest still finds the face it rests on.
bool pathIsStill(const Vec3& path) { return path.length() < 0.001f; }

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

LandCollisionMesh::LandCollisionMesh(const LandMeshData& data) {
    if (!landMeshDataIsValid(data)) {
        allocate(0, 0);
        accepted = false;
        return;
    }
    allocate(static_cast<int>(data.positions.size()), static_cast<int>(data.triangles.size()));
    for (int i = 0; i < vertexCount; ++i) vertices[i].position = data.positions[i];
    const int materialCount = static_cast<int>(std::min(data.materialEmissive.size(), static_cast<size_t>(INT_MAX)));
    for (int i = 0; i < faceCount; ++i) {
        const LandTriangle& t = data.triangles[i];
        LandFace& face = faces[i];
        for (int k = 0; k < 3; ++k) face.vertexIndices[k] = static_cast<int32_t>(t.vertexIndices[k]);
        // A face of no listed material keeps the neutral surface.
        face.materialIndex = 0;
        face.frictionFactor = 1.0f;
        face.gripFactor = 1.0f;
        face.wheelDrag = 0.0f;
        if (t.material >= 0 && t.material < materialCount) {
            const Vec3& emissive = data.materialEmissive[t.material];
            face.materialIndex = t.material;
            face.wheelDrag = emissive.x;
            face.gripFactor = emissive.y + 1.0f;
            face.frictionFactor = emissive.z + 1.0f;
            if (face.gripFactor < 0.0f) face.gripFactor = 0.0f;
            if (face.frictionFactor < 0.0f) face.frictionFactor = 0.0f;
        }
    }
    computeFaceData();
}

void LandCollisionMesh::allocate(int newVertexCount, int newFaceCount) {
    vertexCount = std::max(newVertexCount, 0);
    faceCount = std::max(newFaceCount, 0);
    vertices.assign(vertexCount, LandVertex{});
    faces.resize(faceCount);
    for (LandFace& face : faces) {
        face.vertexIndices[0] = face.vertexIndices[1] = face.vertexIndices[2] = 0;
        clearFace(face);
        face.halfExtents[0] = face.halfExtents[1] = face.halfExtents[2] = 0.0f;
        face.planeOffset = 0.0f;
        face.pathEdgeOffsets[0] = face.pathEdgeOffsets[1] = face.pathEdgeOffsets[2] = 0.0f;
        face.sphereEdgeOffsets[0] = face.sphereEdgeOffsets[1] = face.sphereEdgeOffsets[2] = 0.0f;
        face.zeroArea = 0;
    }
    queryList.assign(faceCount, 0);
    frameList.assign(faceCount, 0);
    broadList.assign(faceCount, 0);
    nearList.assign(faceCount, 0);
    queryCount = frameCount = broadCount = nearCount = 0;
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
    nearList = {};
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
}

bool LandCollisionMesh::computeFaceData() {
    for (int i = 0; i < faceCount; ++i)
        for (int32_t index : faces[i].vertexIndices)
            if (index < 0 || index >= vertexCount) {
                release();
                accepted = false;
                return false;
            }

    // Planes, centres and boxes; each vertex takes the normal of the last
    // face that uses it.
    for (LandFace& face : faces) {
        face.p0 = vertices[face.vertexIndices[0]].position;
        face.p1 = vertices[face.vertexIndices[1]].position;
        face.p2 = vertices[face.vertexIndices[2]].position;
        face.centroid = (face.p0 + face.p1 + face.p2) * 0.33333334f;
        const Vec3 c = Vec3::cross(face.p0 - face.p2, face.p1 - face.p0);
        face.zeroArea = (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) ? 1 : 0;
        face.normal = Vec3::normalized(c);
        if (!face.zeroArea) {
            for (int32_t index : face.vertexIndices) {
                vertices[index].smoothedNormal = face.normal;
                vertices[index].faceNormal = face.normal;
            }
        }
        const Vec3* corners[3] = {&face.p0, &face.p1, &face.p2};
        for (int axis = 0; axis < 3; ++axis) face.halfExtents[axis] = 0.0f;
        for (const Vec3* p : corners) {
            const Vec3 d = *p - face.centroid;
            face.halfExtents[0] = std::max(face.halfExtents[0], std::fabs(d.x));
            face.halfExtents[1] = std::max(face.halfExtents[1], std::fabs(d.y));
            face.halfExtents[2] = std::max(face.halfExtents[2], std::fabs(d.z));
        }
        face.planeOffset = dot(face.centroid, face.normal);
    }

    smoothLandVertexNormals(vertices.data(), vertexCount);

    for (LandFace& face : faces) {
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
    }
    return true;
}

void LandCollisionMesh::resetBroadList() {
    for (LandFace& face : faces) face.candidateMark = 0;
    broadCount = 0;
}

void LandCollisionMesh::resetFrameList() {
    for (int k = 0; k < broadCount; ++k) faces[broadList[k]].candidateMark = 0;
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
        broadList[broadCount++] = i;
    }
    return broadCount;
}

int LandCollisionMesh::markListedFacesNear(Vec3 point, float radius) {
    // The per-frame list is changing, so a query built from the old one no
    // longer stands, however equal its point and radius.
    forgetCachedQuery();
    for (int k = 0; k < broadCount && frameCount < faceCount; ++k) {
        const int i = broadList[k];
        LandFace& face = faces[i];
        if (face.candidateMark == 1) continue;
        if (!boxNear(face, point, radius)) continue;
        face.candidateMark = 1;
        frameList[frameCount++] = i;
    }
    return frameCount;
}

int LandCollisionMesh::queryFacesNear(Vec3 point, float radius) {
    if (point.x == cachedQueryPoint.x && point.y == cachedQueryPoint.y && point.z == cachedQueryPoint.z &&
        radius == cachedQueryRadius)
        return queryCount;
    cachedQueryPoint = point;
    cachedQueryRadius = radius;
    queryCount = 0;
    for (int k = 0; k < frameCount; ++k) {
        const int i = frameList[k];
        if (boxNear(faces[i], point, radius)) queryList[queryCount++] = i;
    }
    return queryCount;
}

int LandCollisionMesh::gatherFacesNear(Vec3 point, float radius) {
    nearCount = 0;
    for (int k = 0; k < queryCount; ++k) {
        const int i = queryList[k];
        if (boxNear(faces[i], point, radius)) nearList[nearCount++] = i;
    }
    return nearCount;
}

float LandCollisionMesh::nearestPathContact(Vec3 point, Vec3 path, Vec3& normal, float& frictionFactor,
                                            float& gripFactor) const {
    float best = noLandContact;
    const LandFace* bestFace = nullptr;
    // One path is tested against every listed face: whether it stands still
    // is decided once.
    const bool still = pathIsStill(path);
    for (int k = 0; k < queryCount; ++k) {
        const LandFace& face = faces[queryList[k]];
        Vec3 n;
        const float depth = pathDepth(face, point, path, still, n);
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
