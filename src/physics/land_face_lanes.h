#pragma once
// The land build's per-face derivation (LandCollisionMesh::deriveFace) for
// four faces at once, one face in each lane of the SSE registers. A land of
// 65,535 vertices has some 130,000 faces, and this is most of its build.
//
// Each lane runs deriveFace's own operations in deriveFace's order (the
// same products, sums, square roots and quotients, the same comparisons
// where deriveFace branches), and SSE arithmetic is IEEE single precision as
// the scalar code's is, so every field gets the scalar result's bits.
// Without SSE (another processor, or the scalar form QV_NO_LANES builds)
// there is no lane form: the build derives every face on its own.

#include <cstdint>

#include "physics/land_mesh.h"

#if defined(__SSE2__) && !defined(QV_NO_LANES)
#define QV_LAND_FACE_LANES 1

// Writes every derived field of the four faces (all but vertexIndices, the
// material's fields and candidateMark, which the caller has set), given each
// face's normal and area flag and the vertices with their smoothed normals.
void deriveLandFacesInLanes(LandFace* const faces[4], const Vec3 normals[4], const uint8_t zeroAreas[4],
                            const LandVertex* vertices);
#endif
