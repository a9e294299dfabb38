#pragma once
// The land as the physics sees it: a copy of the loaded land's triangles, each
// extended with what the contact tests need (plane, box, two sets of edge
// planes, the surface factors of its material), and four candidate lists that
// a three-level broadphase keeps short so that the per-point tests only look
// at triangles near the models.
//
// The land arrives as LandMeshData, plain data that the ".x" reader fills (and
// tests build in code). LandCollisionMesh copies it, checks every index and
// derives the face data once; after that nothing here allocates.
//
// A query that finds nothing answers with the sentinels below: 100000 for "no
// contact" depths and -100000 for "no land here" heights.

#include <cstdint>
#include <vector>

#include "physics/math3d.h"

inline constexpr float noLandContact = 100000.0f;
inline constexpr float noLandHeight = -100000.0f;

// One triangle as the land file gives it: three vertex indices in winding
// order and the material (attribute id) it is drawn with.
struct LandTriangle {
    uint32_t vertexIndices[3];
    int material;
};

// The land as the loader hands it over. `triangles` is in the loader's order:
// grouped by material, stably (the order of the attribute-sorted mesh). A
// triangle whose material is not in `materialEmissive` keeps the neutral
// surface: material index 0, friction and grip factors 1, no wheel drag.
struct LandMeshData {
    std::vector<Vec3> positions;
    std::vector<LandTriangle> triangles;
    // Per material, its emissive colour (r, g, b). Red is the drag wheels feel
    // (at most 1; negative: the faces never collide), green + 1 the grip,
    // blue + 1 the friction.
    std::vector<Vec3> materialEmissive;
};

// True when the counts fit the mesh's int counters and every vertex index is
// below the vertex count: a land that fails is refused before anything
// indexes memory with its numbers.
bool landMeshDataIsValid(const LandMeshData& data);

// Puts the triangles into the loader's order: grouped by ascending material,
// keeping the file order inside a group (what an attribute sort of the mesh
// gives). Triangles already in that order stay as they are.
void groupLandTrianglesByMaterial(LandMeshData& data);

struct LandVertex {
    Vec3 position;
    Vec3 smoothedNormal;  // face normals of every coincident copy, summed and normalised
    Vec3 faceNormal;      // normal of the last face that uses this vertex
};

struct LandFace {
    int32_t vertexIndices[3];  // 32-bit: a land may have more than 32,767 vertices
    Vec3 p0, p1, p2;           // copies of the vertex positions, in winding order
    Vec3 normal;               // unit normal of (p0 - p2) x (p1 - p0); zero for a zero-area face
    Vec3 centroid;
    float halfExtents[3];      // per axis, the largest distance of a vertex from the centroid
    float planeOffset;         // the plane is normal . x = planeOffset
    int materialIndex;         // the material the face is drawn with (the shadows read it)
    float frictionFactor;      // scales kinetic friction on this face
    float gripFactor;          // scales the static-friction threshold on this face
    float wheelDrag;           // spin drag for wheels; negative: the face never collides
    Vec3 pathEdgeNormals[3];   // outward edge planes leaning with the smoothed vertex normals
    float pathEdgeOffsets[3];  // through the edge midpoints
    Vec3 sphereEdgeNormals[3];   // outward edge planes square to the face
    float sphereEdgeOffsets[3];  // through each edge's first vertex
    uint8_t candidateMark;       // 1 while the face is in broadList
    // A face of zero area has no plane: it never collides, is never listed and
    // takes no part in height queries (its zero normal would pass every test).
    uint8_t zeroArea;
    // 1 when the path prism meets the face's plane in the triangle itself:
    // every path contact then lies within the path's length of the face's
    // box, and nearestPathContact may pass over the face for points farther
    // away. 0 where the smoothed normals cancelled or turned the leaning
    // edge planes over (back-to-back copies, knife-edge ridges) or the
    // triangle is a sliver: such faces are always tested in full.
    uint8_t pathWithinBox;
};

// A body's path as the land's path tests take it, worked out once for all
// the body's points: whether it stands still (shorter than 1 mm) and how
// long it is.
struct LandPath {
    Vec3 path;
    bool still;
    float length;
};
LandPath landPathOf(Vec3 path);
// How far from a pathWithinBox face's box a point may lie and still touch it
// along the path.
float pathReach(const Vec3& point, const LandPath& path);
// The box of a point's path, from point - path to point (for a still path
// the probe's reach all round), widened by pathReach's allowance for
// rounding: a pathWithinBox face's contact lies on the way and on the face
// but for that rounding, so a face whose box does not meet this one gives
// no contact.
struct PathBox {
    Vec3 low, high;
};
PathBox pathBoxOf(const Vec3& point, const LandPath& path, float reach);

class LandCollisionMesh {
public:
    // An empty mesh of the given size: zeroed vertices, cleared faces, empty
    // lists and the impossible cached query. The caller fills the positions
    // and the faces' indices and factors, then calls computeFaceData.
    LandCollisionMesh(int vertexCount, int faceCount);

    // The whole build from plain data: check, copy, derive. A land that fails
    // landMeshDataIsValid is refused: the mesh stays empty (no faces, no
    // contacts, heights of -100000) and `accepted` is false.
    explicit LandCollisionMesh(const LandMeshData& data);

    LandCollisionMesh(const LandCollisionMesh&) = delete;
    LandCollisionMesh& operator=(const LandCollisionMesh&) = delete;

    void clearFace(LandFace& face);
    void release();

    // Builds every derived field from the vertex positions and indices; once
    // per land load. Faces whose indices reach past the vertices make the
    // whole land refused: the mesh is released, `accepted` goes false and the
    // result is false.
    bool computeFaceData();

    // The broadphase, widest first; each picks faces whose box, widened by
    // the radius, holds the point, and returns its list's count.
    // markFacesNear (about once a second, per root): collidable faces of the
    // whole land, not yet marked, into broadList. markListedFacesNear (every
    // frame, per root): faces of broadList, not yet marked, into frameList.
    // Neither clears its list or the marks: the caller does, through
    // resetBroadList and resetFrameList. queryFacesNear (every substep, per
    // root): faces of frameList into queryList, unless point and radius equal
    // the previous query's, which then stands. gatherFacesNear (per disc or
    // ball): faces of queryList into nearList.
    void resetBroadList();  // every mark cleared, broadCount = 0
    // frameCount = 0, and no entry of the broad list in it. A change of the
    // per-frame list (this, or markListedFacesNear) drops the cached query.
    void resetFrameList();
    int markFacesNear(Vec3 point, float radius);
    int markListedFacesNear(Vec3 point, float radius);
    int queryFacesNear(Vec3 point, float radius);
    int gatherFacesNear(Vec3 point, float radius);

    // Narrow tests; each answers noLandContact for no contact and otherwise
    // the depth below the face's plane (negative).
    // The deepest pathFaceDepth over queryList; the winning face's normal and
    // factors are written out (and nothing is written when none touches).
    float nearestPathContact(Vec3 point, Vec3 path, Vec3& normal, float& frictionFactor,
                             float& gripFactor) const;
    float nearestPathContact(Vec3 point, const LandPath& path, Vec3& normal, float& frictionFactor,
                             float& gripFactor) const;
    // The same search given the point's pathReach(point, path): the winning
    // face (null for none) and its depth.
    const LandFace* nearestPathFace(Vec3 point, const LandPath& path, float reach, float& depth) const;
    // A body's points are tested together, each against the same faces:
    // pathGroupOf keeps, in queryList order, the positions of the faces
    // that a point within [low, high] whose pathReach is at most `reach`
    // may touch (every face without pathWithinBox, and every boxed face
    // whose box widened by `reach` meets the points' box) but those whose
    // plane lies below the whole box, and
    // nearestPathContactIn answers nearestPathContact over those alone, to
    // the same result. -1 where the list is longer than `capacity`, or
    // long enough for its grids: the caller then asks nearestPathContact.
    int pathGroupOf(Vec3 low, Vec3 high, float reach, int* ranks, int capacity) const;
    // The cell of the query's grid that nearestPathContact walks for a
    // point of the given pathReach, or -1 where it walks something else.
    int pathCellOf(Vec3 point, float reach) const;
    // pathGroupOf over that cell, for points that all walk it: the faces of
    // the cell that a point within [low, high] of pathReach at most `reach`
    // may touch, in queryList order. -1 where more than `capacity` are kept.
    int pathCellGroupOf(int cell, Vec3 low, Vec3 high, float reach, int* ranks, int capacity) const;
    // The faces of the cells (positions in queryList, each cell's list
    // ascending) merged into `ranks` in ascending order, each once: a walk
    // of them answers each point of any of the cells as the walk of its own
    // cell does. -1 where they are more than pathCellsMergedCapacity.
    static constexpr int pathCellsMergedCapacity = 128;
    int pathCellsMerged(const int* cells, int cellCount, int* ranks) const;
    // For points whose walk leaves the query's grid (a long path, or a
    // point off the grid): the positions in queryList, ascending, of the
    // faces that a point whose path box lies within `box` may touch, which
    // nearestPathContact's walk of the land grid visits for it (the boxed
    // faces of the cells under the box whose boxes meet it, and every face
    // without pathWithinBox), or of the whole list where the land grid does
    // not serve. `ranks` points into a scratch table the next call reuses.
    int pathBoxRanks(const PathBox& box, const int*& ranks);
    // The most faces a cell group (pathCellGroupOf) keeps for a body; a
    // body group (pathGroupOf) is bounded by pathGridMinFaces instead.
    static constexpr int pathCellGroupCapacity = 64;
    float nearestPathContactIn(const int* ranks, int count, Vec3 point, const LandPath& path, Vec3& normal,
                               float& frictionFactor, float& gripFactor) const;
    // A body point under the face, which arrived along `path` (a path shorter
    // than 1 mm counts as coming straight down from 0.3 above): a contact
    // only when the way from point - path to point crosses the face.
    float pathFaceDepth(const LandFace& face, Vec3 point, Vec3 path, Vec3& normal) const;
    // A sphere against the face's inside, else against its nearest edge.
    float sphereFaceDepth(const LandFace& face, Vec3 centre, float radius, Vec3& contactPoint) const;

    // Heights; noLandHeight where no face lies above or below the point.
    float heightBelow(float x, float y, float z) const;  // highest below y, over frameList
    float heightAt(float x, float z) const;              // highest, over every face

    int vertexCount = 0;
    int faceCount = 0;
    std::vector<LandVertex> vertices;
    std::vector<LandFace> faces;

    std::vector<int> queryList;
    Vec3 cachedQueryPoint;
    float cachedQueryRadius = -1.0f;
    int queryCount = 0;

    // queryList sorted into the cells of a grid over the ground (x, z), which
    // queryFacesNear builds with the list so that a body point's path test
    // looks only at the faces over its own cell. A cell lists, in queryList
    // order, every face whose box widened by pathGridReach reaches into it,
    // and every face without pathWithinBox. With no grid (columns 0: a short
    // list, one too spread out, or too many entries) the whole list is read.
    static constexpr float pathGridReach = 0.8f;      // how far a point's path may reach and use its cell
    static constexpr int pathGridMinFaces = 16;       // shorter lists are read whole (nor looked up in the land grid)
    static constexpr int pathGridSide = 33;           // most cells along either axis
    static constexpr int pathGridCapacity = 1 << 15;  // most entries of all cells together
    std::vector<int> pathGridStart;    // per cell its first entry, and the end after the last cell
    std::vector<int> pathGridEntries;  // positions in queryList
    int pathGridColumns = 0;           // cells along x; 0: no grid
    int pathGridRows = 0;              // cells along z
    float pathGridX = 0.0f;            // the grid's corner of least x and z
    float pathGridZ = 0.0f;
    float pathGridScale = 0.0f;        // cells per metre

    // The land grid: built once with the face data, a grid over the ground
    // (x, z) whose cells list, in face index order, every face whose box
    // reaches into them. Where a model is long, broken up or off the land's
    // edge the lists above cover far more than one point or one root needs:
    // the land grid then finds the few faces near a point or a root, and the
    // rank tables below tell which of them a list holds and where, so that
    // the result keeps the list's order (the first face found wins a tie).
    // No grid (columns 0: no faces, or a land too far out for the cell
    // bounds' rounding) leaves every query to its list.
    static constexpr int landGridMostCells = 1 << 20;
    // Entries the grid may hold for each face (beyond one a cell) before its cells widen.
    static constexpr size_t landGridEntriesPerFace = 16;
    std::vector<int> landGridStart;  // per cell its first entry, and the end after the last cell
    // An entry: the face's box (centroid -/+ halfExtents, as the box tests
    // work them out) beside its index, so that a walk of a cell turns most
    // faces down without reading them.
    struct LandGridEntry {
        float lowX, highX, lowZ, highZ, lowY, highY;
        int face;
    };
    std::vector<LandGridEntry> landGridFaces;
    std::vector<float> landGridCellHeights;  // per cell the least low y and the greatest high y of its entries
    int landGridColumns = 0;
    int landGridRows = 0;
    float landGridX = 0.0f;  // the corner of least x and z: the least of the faces' boxes
    float landGridZ = 0.0f;
    float landGridEndX = 0.0f;  // the greatest x and z of the faces' boxes
    float landGridEndZ = 0.0f;
    float landGridScale = 0.0f;  // cells per metre
    float landGridSize = 0.0f;   // the largest coordinate's size, for the rounding slack
    // The faces without pathWithinBox, in index order: a path test within
    // the query list takes them wherever the point is.
    std::vector<int> unboxedFaces;
    // Per face its position in broadList, frameList and queryList. A rank
    // counts only where the list holds the face there (a stale one is never
    // believed), so the tables are never cleared.
    std::vector<int> broadRank;
    std::vector<int> frameRank;
    std::vector<int> queryRank;

    std::vector<int> frameList;
    int frameCount = 0;
    std::vector<int> broadList;
    int broadCount = 0;
    // Beside broadList, each entry's box and whether the entry is in
    // frameList: what the per-frame pass reads, small and in list order, so
    // that it need not visit the faces themselves.
    struct ListedBox {
        float centroid[3];
        float halfExtents[3];
    };
    std::vector<ListedBox> broadBoxes;
    std::vector<uint8_t> broadInFrame;
    std::vector<int> nearList;
    int nearCount = 0;

    bool accepted = true;  // false once the land was refused (bad indices)

private:
    // The lists and counts for the given size, with the faces cleared; or,
    // for a builder that appends every face whole, with none yet but room
    // for all.
    void allocate(int vertexCount, int faceCount, bool clearFaces = true);
    void forgetCachedQuery();
    // computeFaceData in its parts. The face array of a big land is far
    // larger than the caches, so it is written in one pass, after a pass
    // over the (small) vertices has found the smoothed normals the edge
    // planes lean with: first every face's normal goes to its vertices, in
    // face order, then the copies are joined, then each face is derived whole.
    // Each returns the face's normal and area flag for deriveFace to reuse.
    Vec3 takeFaceNormal(const int32_t vertexIndices[3], uint8_t& zeroArea);
    void deriveFace(LandFace& face, const Vec3& normal, uint8_t zeroArea);
    // deriveFace for the first `count` faces of the group (1, or 4 at once
    // where the processor has the lanes for it: land_face_lanes.h).
    void deriveFaces(LandFace* const group[4], int count, const Vec3* normals, const uint8_t* zeroAreas);
    void buildPathGrid();
    void buildLandGrid();
    // The cells of the land grid that hold every face whose box, widened by
    // `reach`, may hold (x, z); false when there is no grid or the numbers
    // are no numbers (the caller then reads its list). An empty range (the
    // point far off the land) has i0 > i1.
    struct CellRange {
        int i0, i1, j0, j1;
    };
    bool landGridCells(float x, float z, float reach, CellRange& range) const;
    // The same for a box of the ground.
    bool landGridCellsOfBox(float lowX, float highX, float lowZ, float highZ, CellRange& range) const;
    // How many entries the range's cells hold together.
    int landGridEntryCount(const CellRange& range) const;
    // Every face of the range's cells once, each passed to `take` (face
    // index); a face in several cells is told once, by its visit stamp.
    template <class Take>
    void forEachGridFace(const CellRange& range, Take take);
    bool inBroadList(int face) const {
        const int r = broadRank[face];
        return r >= 0 && r < broadCount && broadList[r] == face;
    }
    bool inFrameList(int face) const {
        const int r = frameRank[face];
        return r >= 0 && r < frameCount && frameList[r] == face;
    }
    bool inQueryList(int face) const {
        const int r = queryRank[face];
        return r >= 0 && r < queryCount && queryList[r] == face;
    }
    // The stamp of the current forEachGridFace walk and each face's last.
    std::vector<uint32_t> visitStamps;
    uint32_t visitStamp = 0;
    // Ranks found by a grid walk, sorted before they are used.
    std::vector<int> rankScratch;
    // The grid cell of (x, z), or -1 outside the grid.
    int pathGridCell(float x, float z) const;
};
