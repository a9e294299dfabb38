// Contact detection: one body against the land (walking the whole tree below
// it) or against one ball object, appending Contact records to the bodies'
// fixed lists and counting the hits.
//
// A contact list holds maxChipContacts entries. A disc over many small faces,
// or a chip touching several balls, can find more in one substep; the later
// ones are dropped, so the list keeps the contacts in detection order (land
// first, rim before points) and is never written past its end. The counters
// still count what was found.

#include <algorithm>
#include <cmath>

#include "physics/chip.h"
#include "physics/land_face_lanes.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace {

// The next free entry of the body's list, with its count already taken, or
// null when the list is full. The response's recorded impulses are left as
// they are: the first entry's friction impulse sums over a whole frame.
Contact* appendContact(Chip& body) {
    if (body.contactCount >= maxChipContacts) return nullptr;
    return &body.contacts[body.contactCount++];
}

// The fields every contact gets; null when the body's list is full.
Contact* writeContact(Chip& body, int pointIndex, const Vec3& point, const Vec3& normal, float depth,
                      float wheelDrag, Chip* other) {
    Contact* c = appendContact(body);
    if (!c) return nullptr;
    c->pointIndex = pointIndex;
    c->point = point;
    c->normal = normal;
    c->depth = depth;
    c->wheelDrag = wheelDrag;
    c->other = other;
    return c;
}

// A contact made without a land face: its surface fields stay the body's own
// business, and wheels reading the drag see none.
void writeBodyContact(Chip& body, int pointIndex, const Vec3& point, const Vec3& normal, float depth,
                      Chip* other) {
    writeContact(body, pointIndex, point, normal, depth, 0.0f, other);
}

void writeLandContact(Chip& body, int pointIndex, const Vec3& point, const Vec3& normal, float depth,
                      float frictionFactor, float gripFactor, float wheelDrag, Chip* land) {
    Contact* c = writeContact(body, pointIndex, point, normal, depth, wheelDrag, land);
    if (!c) return;
    c->frictionFactor = frictionFactor;
    c->gripFactor = gripFactor;
}

void countModelContact(Chip& body) {
    if (body.root) body.root->modelContactCount += 1;
}

#if defined(QV_LAND_FACE_LANES)

// The points `which` (count of them, up to pathLanePoints) answered
// together over the faces at `ranks` of the query list, as each point's own
// walk of them answers.
void answerInLanes(const LandCollisionMesh& land, const int* ranks, int rankCount, const float* const place[4],
                   const int* which, int count, const LandPath& path, float* depths, const LandFace** faces) {
    // The lanes past the points repeat the last one.
    float batch[4][pathLanePoints];
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < pathLanePoints; ++i) batch[a][i] = place[a][which[i < count ? i : count - 1]];
    float batchDepths[pathLanePoints];
    const LandFace* batchFaces[pathLanePoints];
    nearestPathContactsInLanes(land, ranks, rankCount, batch[0], batch[1], batch[2], batch[3], count, path,
                               batchDepths, batchFaces);
    for (int i = 0; i < count; ++i) {
        depths[which[i]] = batchDepths[i];
        faces[which[i]] = batchFaces[i];
    }
}

// The same for every point from 0 to count, pathLanePoints at a time,
// read where they were placed (which is in fours, so that the lanes past
// the last point hold placed numbers too).
void answerAllInLanes(const LandCollisionMesh& land, const int* ranks, int rankCount, const float* const place[4],
                      int count, const LandPath& path, float* depths, const LandFace** faces) {
    for (int k = 0; k < count; k += pathLanePoints)
        nearestPathContactsInLanes(land, ranks, rankCount, place[0] + k, place[1] + k, place[2] + k, place[3] + k,
                                   std::min(count - k, pathLanePoints), path, depths + k, faces + k);
}

// The body's contact points, each taken in world space and tested by the
// path it came along, several at a time where they walk the same faces.
// Returns how many touched.
int detectPointsOnLand(Chip& body, LandCollisionMesh& land, Chip* landBody, const Vec3& bodyPath) {
    const LandPath path = landPathOf(bodyPath);
    const int count = std::min(body.contactPoints.count, maxChipPoints);
    // Each point's world position, pathReach and cell of the query's grid,
    // placed four at a time (the point list has room past the count in
    // fours), then what it found: its depth and face.
    alignas(16) float x[maxChipPoints], y[maxChipPoints], z[maxChipPoints], reaches[maxChipPoints];
    alignas(16) int cells[maxChipPoints];
    static_assert(maxChipPoints % 4 == 0, "points are placed in fours");
    for (int k = 0; k < count; k += 4)
        placePathPointsInLanes(&body.contactPoints.points[k], body.worldMatrix, path, land, x + k, y + k, z + k,
                               reaches + k, cells + k);
    const float* const place[4] = {x, y, z, reaches};
    float depths[maxChipPoints];
    const LandFace* faces[maxChipPoints];
    int batch[pathLanePoints];
    if (land.queryCount < LandCollisionMesh::pathGridMinFaces) {
        // A short list, which every point walks whole: the faces none of
        // the points can touch are passed over once for all of them (a
        // point or reach that is no number fails every box test and widens
        // nothing; bounds at infinity could meet a face at infinity in no
        // number, where a point's own test may pass, so such a body keeps
        // the whole list).
        Vec3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
        float reach = -INFINITY;
        for (int k = 0; k < count; ++k) {
            const Vec3 p(x[k], y[k], z[k]);
            const float r = reaches[k];
            if (!(p.x == p.x && p.y == p.y && p.z == p.z && r == r)) continue;
            low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            reach = std::max(reach, r);
        }
        const bool finite = std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(low.z) &&
                            std::isfinite(high.x) && std::isfinite(high.y) && std::isfinite(high.z) &&
                            std::isfinite(reach);
        int ranks[LandCollisionMesh::pathGridMinFaces];
        int grouped = finite ? land.pathGroupOf(low, high, reach, ranks, LandCollisionMesh::pathGridMinFaces) : -1;
        if (grouped == 0) return 0;
        if (grouped < 0) {
            grouped = land.queryCount;
            for (int k = 0; k < grouped; ++k) ranks[k] = k;
        }
        answerAllInLanes(land, ranks, grouped, place, count, path, depths, faces);
    } else {
        // Each point walks the cell of the query's grid it lies in, where
        // its reach allows; the rest ask on their own. A cell lists every
        // face that its points may touch, in the query list's order, so the
        // faces of a few cells merged in that order serve the points of all
        // of them: each point meets the faces it may touch in the same order
        // among others that it cannot touch, which give it no contact.
        int waiting[maxChipPoints];
        int waitingCount = 0;
        constexpr int maxMergedCells = 4;
        int distinct[maxMergedCells];
        int distinctCount = 0;
        // Points off the grid's reach walk, together, the land grid's faces
        // under all their paths' boxes: each meets among them the faces its
        // own walk visits, in list order. A point or reach that is no
        // finite number asks on its own.
        int away[maxChipPoints];
        int awayCount = 0;
        PathBox awayBox{Vec3(INFINITY, INFINITY, INFINITY), Vec3(-INFINITY, -INFINITY, -INFINITY)};
        for (int k = 0; k < count; ++k) {
            if (cells[k] < 0) {
                const Vec3 p(x[k], y[k], z[k]);
                if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(reaches[k]))) {
                    faces[k] = land.nearestPathFace(p, path, reaches[k], depths[k]);
                    continue;
                }
                const PathBox b = pathBoxOf(p, path, reaches[k]);
                awayBox.low = Vec3(std::min(awayBox.low.x, b.low.x), std::min(awayBox.low.y, b.low.y),
                                   std::min(awayBox.low.z, b.low.z));
                awayBox.high = Vec3(std::max(awayBox.high.x, b.high.x), std::max(awayBox.high.y, b.high.y),
                                    std::max(awayBox.high.z, b.high.z));
                away[awayCount++] = k;
                continue;
            }
            waiting[waitingCount++] = k;
            // Past maxMergedCells the count alone goes on growing.
            bool seen = false;
            for (int c = 0; c < std::min(distinctCount, maxMergedCells); ++c) seen |= distinct[c] == cells[k];
            if (!seen && distinctCount++ < maxMergedCells) distinct[distinctCount - 1] = cells[k];
        }
        if (awayCount > 0) {
            const int* ranks;
            const int rankCount = land.pathBoxRanks(awayBox, ranks);
            for (int w = 0; w < awayCount; w += pathLanePoints)
                answerInLanes(land, ranks, rankCount, place, away + w, std::min(awayCount - w, pathLanePoints), path,
                              depths, faces);
        }
        int merged[LandCollisionMesh::pathCellsMergedCapacity];
        int mergedCount = -1;
        const int* ranks = merged;
        if (distinctCount == 1) {
            ranks = land.pathGridEntries.data() + land.pathGridStart[distinct[0]];
            mergedCount = land.pathGridStart[distinct[0] + 1] - land.pathGridStart[distinct[0]];
        } else if (distinctCount > 1 && distinctCount <= maxMergedCells) {
            mergedCount = land.pathCellsMerged(distinct, distinctCount, merged);
        }
        if (mergedCount >= 0 && waitingCount == count) {
            answerAllInLanes(land, ranks, mergedCount, place, count, path, depths, faces);
            waitingCount = 0;
        } else if (mergedCount >= 0) {
            for (int w = 0; w < waitingCount; w += pathLanePoints)
                answerInLanes(land, ranks, mergedCount, place, waiting + w, std::min(waitingCount - w, pathLanePoints),
                              path, depths, faces);
            waitingCount = 0;
        }
        // Too many cells, or too many faces in them: the points of each
        // cell walk it together.
        while (waitingCount > 0) {
            const int cell = cells[waiting[0]];
            int n = 0, left = 0;
            for (int w = 0; w < waitingCount; ++w) {
                if (n < pathLanePoints && cells[waiting[w]] == cell)
                    batch[n++] = waiting[w];
                else
                    waiting[left++] = waiting[w];
            }
            waitingCount = left;
            const int first = land.pathGridStart[cell];
            answerInLanes(land, land.pathGridEntries.data() + first, land.pathGridStart[cell + 1] - first, place, batch,
                          n, path, depths, faces);
        }
    }
    int found = 0;
    for (int k = 0; k < count; ++k) {
        if (depths[k] < 0.0f) {
            const LandFace& face = *faces[k];
            writeLandContact(body, k, Vec3(x[k], y[k], z[k]), face.normal, depths[k], face.frictionFactor,
                             face.gripFactor, 0.0f, landBody);
            ++found;
        }
    }
    return found;
}

#else

// The body's contact points, each taken in world space and tested by the
// path it came along. Returns how many touched.
int detectPointsOnLand(Chip& body, LandCollisionMesh& land, Chip* landBody, const Vec3& bodyPath) {
    const LandPath path = landPathOf(bodyPath);
    // The points' box in world space and their greatest reach: the faces
    // none of them can touch are passed over once for all of them.
    const int count = std::min(body.contactPoints.count, maxChipPoints);
    Vec3 points[maxChipPoints];
    Vec3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    float reach = -INFINITY;
    for (int k = 0; k < count; ++k) {
        const Vec3 p = transformPoint(body.contactPoints.points[k], body.worldMatrix);
        points[k] = p;
        // A point or reach that is no number fails every box test: it
        // widens nothing.
        const float r = pathReach(p, path);
        if (!(p.x == p.x && p.y == p.y && p.z == p.z && r == r)) continue;
        low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        reach = std::max(reach, r);
    }
    int ranks[LandCollisionMesh::pathGridMinFaces];
    // Bounds at infinity could meet a face at infinity in no number, where
    // a point's own test may pass: such a body asks point by point.
    const bool finite = std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(low.z) &&
                        std::isfinite(high.x) && std::isfinite(high.y) && std::isfinite(high.z) &&
                        std::isfinite(reach);
    const int grouped = count > 1 && finite ? land.pathGroupOf(low, high, reach, ranks, LandCollisionMesh::pathGridMinFaces) : -1;
    // No face within reach of any point: no contact, as each point's own
    // walk would find.
    if (grouped == 0) return 0;

    // Where the query has its grid and every point walks the same cell of
    // it (the cell coordinates grow with x and z, so the box's corners
    // sharing a cell and the greatest reach passing the walk's bound say
    // so), the points are tested together against the faces of the cell
    // that any of them may touch, in the cell's order (the list's).
    int cellRanks[LandCollisionMesh::pathCellGroupCapacity];
    int cellGrouped = -1;
    if (grouped < 0 && count > 1 && finite) {
        const int cell = land.pathCellOf(low, reach);
        if (cell >= 0 && land.pathCellOf(high, reach) == cell)
            cellGrouped = land.pathCellGroupOf(cell, low, high, reach, cellRanks, LandCollisionMesh::pathCellGroupCapacity);
        if (cellGrouped == 0) return 0;
    }

    int found = 0;
    for (int k = 0; k < count; ++k) {
        const Vec3& p = points[k];
        Vec3 normal;
        float frictionFactor = 1.0f;
        float gripFactor = 1.0f;
        float depth;
        if (grouped >= 0)
            depth = land.nearestPathContactIn(ranks, grouped, p, path, normal, frictionFactor, gripFactor);
        else if (cellGrouped >= 0)
            depth = land.nearestPathContactIn(cellRanks, cellGrouped, p, path, normal, frictionFactor, gripFactor);
        else
            depth = land.nearestPathContact(p, path, normal, frictionFactor, gripFactor);
        if (depth < 0.0f) {
            writeLandContact(body, k, p, normal, depth, frictionFactor, gripFactor, 0.0f, landBody);
            ++found;
        }
    }
    return found;
}

#endif

int detectDiscRimOnLand(Chip& body, LandCollisionMesh& land, Chip* landBody, float margin, float dt) {
    body.updateDerivedState();
    land.gatherFacesNear(body.position, margin + body.radius);
    // The wheel's axle is its body y axis.
    const Vec3 axle(body.orientation.m[4], body.orientation.m[5], body.orientation.m[6]);
    const Vec3 path = body.velocity * dt * 10.0f;
    int found = 0;
    for (int k = 0; k < land.nearCount; ++k) {
        const LandFace& face = land.faces[land.nearList[k]];
        // The rim point nearest the face: across the axle, against the face
        // normal. An axle along the normal leaves it at the centre.
        Vec3 toFace = Vec3::normalized(Vec3::cross(Vec3::cross(face.normal, axle), axle));
        if (dot(toFace, face.normal) > 0.0f) toFace = -toFace;
        const Vec3 rim = body.position + toFace * body.radius;
        Vec3 normal;
        const float depth = land.pathFaceDepth(face, rim, path, normal);
        if (depth < 0.0f) {
            writeLandContact(body, -1, rim, face.normal, depth, face.frictionFactor, face.gripFactor,
                             face.wheelDrag, landBody);
            ++found;
        }
    }
    return found + detectPointsOnLand(body, land, landBody, path);
}

int detectBallOnLand(Chip& body, LandCollisionMesh& land, Chip* landBody, float margin) {
    body.updateDerivedState();
    land.gatherFacesNear(body.position, margin + body.radius);
    int found = 0;
    for (int k = 0; k < land.nearCount; ++k) {
        const LandFace& face = land.faces[land.nearList[k]];
        Vec3 touch;
        const float depth = land.sphereFaceDepth(face, body.position, body.radius, touch);
        if (depth <= 0.0f) {
            writeLandContact(body, -1, touch, Vec3::normalized(body.position - touch), depth, face.frictionFactor,
                             face.gripFactor, face.wheelDrag, landBody);
            ++found;
        }
    }
    return found;
}

void detectChildren(Chip& body, Chip* other) {
    for (ChipLink& link : body.links)
        if (link.child) link.child->detectCollisions(other);
}

void detectTreeOnLand(Chip& body, Chip* landBody) {
    PhysicsWorld* world = body.world ? body.world : landBody->world;
    // A world whose land failed to load has nothing to touch.
    LandCollisionMesh* land = world ? world->land : nullptr;
    if (!land) return;
    const float dt = world->substepTime;
    // How far gravity carries a body in half a substep: the margin of the
    // face gathering for discs and balls.
    const float margin = world->gravity.length() * dt * 0.5f;
    int found = 0;
    switch (body.shape) {
    case ChipShape::panel:
        found = detectPointsOnLand(body, *land, landBody, body.velocity * dt * 20.0f);
        break;
    case ChipShape::disc:
        found = detectDiscRimOnLand(body, *land, landBody, margin, dt);
        break;
    case ChipShape::ball:
        found = detectBallOnLand(body, *land, landBody, margin);
        break;
    default:
        break;
    }
    if (found > 0) {
        countModelContact(body);
        body.hitCounts[0] += 1;
    }
    detectChildren(body, landBody);
}

// A chip's contacts are with the land or an object only, never another chip:
// the step's one walk for fluid forces, contact response and push-out relies on it.
void detectAgainstBall(Chip& a, Chip& b) {
    int found = 0;
    if (a.shape == ChipShape::ball && b.shape == ChipShape::ball) {
        const Vec3 d = a.position - b.position;
        const float depth = (d.length() - (a.radius + b.radius)) * 0.5f;
        if (depth < 0.0f) {
            const Vec3 n = Vec3::normalized(d);
            const Vec3 point = a.position + n * a.radius;
            writeBodyContact(a, -1, point, n, depth, &b);
            writeBodyContact(b, -1, point, -n, depth, &a);
            ++found;
        }
    } else if ((a.shape == ChipShape::panel || a.shape == ChipShape::disc) && b.shape == ChipShape::ball) {
        for (int k = 0; k < a.contactPoints.count; ++k) {
            const Vec3 p = transformPoint(a.contactPoints.points[k], a.worldMatrix);
            const float depth = (p - b.position).length() - b.radius;
            if (depth <= 0.0f) {
                const Vec3 n = Vec3::normalized(p - b.position);
                writeBodyContact(a, k, p, n, depth, &b);
                writeBodyContact(b, -1, p, -n, depth, &a);
                b.hitCounts[2] += 1;
                ++found;
            }
        }
    }
    if (found > 0) {
        countModelContact(a);
        countModelContact(b);
        a.hitCounts[1] += 1;
        b.hitCounts[1] += 1;
    }
}

}  // namespace

void Chip::detectCollisions(Chip* other) {
    if (!other) return;
    // A COWL is drawn only: neither it nor anything hung below it collides.
    if (meshKind == cowlMeshKind) return;
    const bool againstLand = other->shape == ChipShape::land;
    if (ghost || other->ghost) {
        // A ghost passes through, but what it carries may still touch the land.
        if (againstLand) detectChildren(*this, other);
        return;
    }
    if (againstLand)
        detectTreeOnLand(*this, other);
    else
        detectAgainstBall(*this, *other);
}
