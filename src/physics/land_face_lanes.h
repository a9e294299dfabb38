#pragma once
// The land's work done four at a time in the lanes of the SSE registers:
// the build's per-face derivation (LandCollisionMesh::deriveFace), one face
// in each lane (a land of 65,535 vertices has some 130,000 faces, and this
// is most of its build), and the path test of a body's contact points, one
// point in each lane.
//
// Each lane runs the scalar code's own operations in its order (the same
// products, sums, square roots and quotients, the same comparisons where it
// branches), and SSE arithmetic is IEEE single precision as the scalar
// code's is, so every result gets the scalar result's bits. Without SSE
// (another processor, or the scalar form QV_NO_LANES builds) there is no
// lane form: the build derives every face on its own, and every point walks
// its faces alone.

#include <cstdint>

#include "physics/land_mesh.h"

#if defined(__SSE2__) && !defined(QV_NO_LANES)
#define QV_LAND_FACE_LANES 1

// Writes every derived field of the four faces (all but vertexIndices, the
// material's fields and candidateMark, which the caller has set), given each
// face's normal and area flag and the vertices with their smoothed normals.
void deriveLandFacesInLanes(LandFace* const faces[4], const Vec3 normals[4], const uint8_t zeroAreas[4],
                            const LandVertex* vertices);

// A body's points as the path test takes them, four at a time: each of
// points[0..3] placed in world space by transformPoint(point, matrix) (into
// x, y, z), its pathReach on `path` (reaches) and the cell of the query's
// grid that its walk takes (cells: LandCollisionMesh::pathCellOf, -1 for
// none).
void placePathPointsInLanes(const Vec3* points, const Mat4& matrix, const LandPath& path,
                            const LandCollisionMesh& mesh, float* x, float* y, float* z, float* reaches, int* cells);

// LandCollisionMesh::nearestPathContactIn for up to pathLanePoints points
// of one body (pointCount of them, at least 1; their world positions and
// pathReach in x, y, z and reaches, four entries each, eight for more than
// four points, all set: those past pointCount are walked too, their answers
// dropped) on the body's path, one point in each
// lane: each face of `ranks` (positions in queryList, ascending) in turn
// gets every lane's box test and pathDepth, and each lane keeps the first
// strictly smallest depth, so each point gets the depth and the face its
// own walk of the same faces finds. depths[k] is noLandContact and
// winners[k] null where point k touches none.
// More than four points go into one AVX register each where
// lanes8::available() (the processor has AVX and the eight-lane forms are
// allowed), else into two SSE registers; `width` sse asks for the SSE form
// anyway (the two give the same bits).
inline constexpr int pathLanePoints = 8;
enum class PathLaneWidth { widest, sse };
void nearestPathContactsInLanes(const LandCollisionMesh& mesh, const int* ranks, int count, const float* x,
                                const float* y, const float* z, const float* reaches, int pointCount,
                                const LandPath& path, float* depths, const LandFace** winners,
                                PathLaneWidth width = PathLaneWidth::widest);
#endif
