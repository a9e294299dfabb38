/*
 * Draws each remote player's model from its latest network snapshot, blending from the previous
 * one by how much of the gap between their arrivals has passed. drawRemoteModel walks a slot's
 * records: root-position records place each root, extrapolated forward, and chip records are drawn
 * relative to their root, interpolating offset, turn and colour with the earlier record. It leaves
 * results in the player record (blend weights, drawn-chip count, jet record indices, root
 * extrapolations, the first chip's position, the arm count) that drawRemoteJetFlames and the
 * marker functions read, so those must follow it in the same frame.
 */
#include "render/remote_models.h"

#include <cmath>
#include <cstdio>

#include "net/game_records.h"
#include "net/remote_players.h"
#include "physics/chip.h"
#include "render/camera_state.h"
#include "render/display_settings.h"
#include "render/scene_assets.h"

// Optional hook for jet flames; while it is null drawRemoteJetFlames draws nothing.
void (*remoteFlameDrawer)(int kind, const Mat4& world, float length, int dir) = nullptr;
uint32_t remoteFrameTimeMs = 0;

namespace {

constexpr float pi = 3.14159265358979f;
// A slot's tables hold this many roots and drawn chips.
constexpr int rootSlots = snapshotRoots;
constexpr int maxDrawnChips = snapshotRoots;
constexpr int maxSnapshotRecords = snapshotBytes / chipStateRecordBytes;

bool finiteVec(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int recordCount(const RemotePlayer& slot) {
    // The shift divides the length by 16, dropping any remainder: 100 bytes give 6 records, capped
    // at what the snapshot buffer holds.
    const int n = slot.snapshotLength >> 4;
    if (n < 0) return 0;
    return n < maxSnapshotRecords ? n : maxSnapshotRecords;
}

const uint8_t* recordAt(const RemotePlayer& slot, int i) { return slot.snapshot + i * chipStateRecordBytes; }

// The root index of a position record, or -1 outside the tables.
int positionRecordRoot(const uint8_t* record, Vec3& position) {
    const RootPositionRecord r = decodeRootPosition(record);
    // Only the low 12 bits of the index carry the root, offset by rootRecordBase; a result outside
    // the tables is refused.
    const int root = (static_cast<uint16_t>(r.index) & 0xFFF) - rootRecordBase;
    if (root < 0 || root >= rootSlots) return -1;
    position = r.position;
    return root;
}

// Offsets and quaternion parts travel as hundredths: 150 becomes 1.5.
Vec3 offsetOf(const ChipStateRecord& r) {
    return Vec3{r.offset[0] * 0.01f, r.offset[1] * 0.01f, r.offset[2] * 0.01f};
}

Quat turnOf(const ChipStateRecord& r) {
    return Quat{r.quaternion[0] * 0.01f, r.quaternion[1] * 0.01f, r.quaternion[2] * 0.01f, r.quaternion[3] * 0.01f};
}

Vec3 colourOf(const ChipStateRecord& r) {
    // Five bits per channel, red highest; dividing by 32 maps 31 to 0.96875, so a channel never
    // reaches 1.
    return Vec3{static_cast<float>((r.color >> 10) & 31) / 32.0f, static_cast<float>((r.color >> 5) & 31) / 32.0f,
                static_cast<float>(r.color & 31) / 32.0f};
}

float directionTurn(int dir) {
    // dir counts quarter turns; any value outside 1 to 3 gives no turn.
    switch (dir) {
    case 1: return pi / 2.0f;
    case 2: return pi;
    case 3: return 3.0f * pi / 2.0f;
    default: return 0.0f;
    }
}

// Each chip repaints material 0 of its mesh just before drawing, so its colour replaces whatever
// the mesh's previous user set.
void paintFirstMaterial(MeshAsset& mesh, const Vec3& colour) {
    if (mesh.materialCount() == 0) return;
    MeshMaterial& m = mesh.material(0);
    m.diffuse[0] = m.ambient[0] = colour.x;
    m.diffuse[1] = m.ambient[1] = colour.y;
    m.diffuse[2] = m.ambient[2] = colour.z;
    m.diffuse[3] = m.ambient[3] = 1.0f;
}

void setWorld(RenderDevice* device, const Mat4& world) { device->SetTransform(D3DTS_WORLD, world.m); }

// The previous snapshot's record i when it can stand beside the latest's:
// same length, same kind of record. Else the latest's own.
ChipStateRecord earlierRecord(const RemotePlayer& cur, const RemotePlayer& prev, int i,
                              const ChipStateRecord& rec) {
    // Returning rec itself collapses the blend to the latest record, so nothing jumps when the
    // snapshots cannot be paired.
    if (prev.snapshotLength != cur.snapshotLength || i >= recordCount(prev)) return rec;
    const uint8_t* bytes = recordAt(prev, i);
    if (isRootPositionRecord(bytes)) return rec;
    return decodeChipState(bytes);
}

// The previous snapshot's root positions, and which roots it had. A
// snapshot of another player, or none, has none.
void readEarlierRoots(const RemotePlayer& cur, RemotePlayer& prev, bool* known) {
    for (int k = 0; k < rootSlots; ++k) known[k] = false;
    // known stays all false for an empty snapshot or one from another player, which turns off the
    // extrapolation and averaging below.
    if (prev.snapshotLength == 0 || prev.playerId != cur.playerId) return;
    const int n = recordCount(prev);
    for (int i = 0; i < n; ++i) {
        const uint8_t* bytes = recordAt(prev, i);
        if (!isRootPositionRecord(bytes)) continue;
        Vec3 position;
        const int root = positionRecordRoot(bytes, position);
        if (root < 0 || !finiteVec(position)) continue;
        prev.rootPositions[root] = position;
        known[root] = true;
    }
}

}  // namespace

int remoteChipMeshSlot(int type, bool variant, int optionCode) {
    switch (type) {
    case ChipType::core: return meshCore;
    case ChipType::rudder: return meshRudder;
    case ChipType::wheelHolder: return meshDummy;
    case ChipType::wheel: return variant ? meshWheel2 : meshWheel;
    case ChipType::rlw: return variant ? meshNWheel2 : meshNWheel;
    case ChipType::trim: return meshTrim;
    case ChipType::jet: return variant ? meshJet2 : meshJet;
    case ChipType::weight: return meshChipH;
    case ChipType::cowl: return optionCode >= 1 && optionCode <= 5 ? meshType0 + optionCode : meshType0;
    case ChipType::arm: return meshArm;
    case ChipType::frame: return meshChip2;
    case ChipType::rudderF: return meshRudderF;
    case ChipType::trimF: return meshTrimF;
    default: return meshChip;
    }
}

bool remoteTyreScaling(int optionCode, Vec3& scaling) {
    // The bits above the low two set the length, clamped to 1..10, and the low two pick the shape:
    // 65 gives 16 times the factor, about 2.54, and shape 1, so scaling 0.75, 2.54, 0.75.
    float s = static_cast<float>(optionCode >> 2) * 0.15873015f;
    if (s < 1.0f) s = 1.0f;
    if (s > 10.0f) s = 10.0f;
    switch (optionCode & 3) {
    case 1: scaling = Vec3{0.75f, s, 0.75f}; return true;
    case 2: scaling = Vec3{1.0f, s, 1.0f}; return true;
    case 0:
        // Shapes 0 and 3 need a length above 1; otherwise no tyre is drawn.
        if (s <= 1.0f) return false;
        scaling = Vec3{0.51f, s, 0.51f};
        return true;
    default:
        if (s <= 1.0f) return false;
        scaling = Vec3{1.0f, 1.0f, 1.0f};
        return true;
    }
}

void drawRemoteModel(int slot, uint32_t nowMs) {
    if (slot < 0 || slot >= remotePlayerSlots) return;
    RemotePlayer& cur = remotePlayers[slot];
    RemotePlayer& prev = previousRemotePlayers[slot];
    if (cur.playerId == 0) return;
    const int n = recordCount(cur);
    cur.arms = 0;

    float c = 1.0f;
    float d = 0.0f;
    // Unequal lengths mean the records cannot be paired, so c stays 1 and d 0 and the latest
    // snapshot is drawn as it is.
    if (prev.snapshotLength == cur.snapshotLength) {
        const uint32_t period = cur.receiveTime - prev.receiveTime;
        // A state may arrive after the frame read its time (a dialog that
        // pumps the session mid-frame): it is new, not 49 days old.
        const int32_t sinceArrival = static_cast<int32_t>(nowMs - cur.receiveTime);
        const uint32_t age = sinceArrival > 0 ? static_cast<uint32_t>(sinceArrival) : 0;
        // c is the share of the last arrival gap already elapsed: a gap of 100 ms and an age of 25
        // ms give c 0.25 and d 0.75; once the age reaches the gap, c stays 1.
        if (age < period) {
            c = static_cast<float>(age) / static_cast<float>(period);
            d = 1.0f - c;
        }
    }
    // Kept for drawRemoteJetFlames, which blends the same records later in the frame.
    cur.chipWeights[0] = d;
    cur.chipWeights[1] = c;

    bool known[rootSlots];
    readEarlierRoots(cur, prev, known);
    bool placed[rootSlots] = {};  // a finite position in this snapshot
    Vec3 carried[rootSlots];      // E, each root's extrapolation of this frame

    RenderDevice* device = renderDevice;
    cur.chipCount = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* bytes = recordAt(cur, i);
        if (isRootPositionRecord(bytes)) {
            Vec3 position;
            const int root = positionRecordRoot(bytes, position);
            if (root < 0) continue;
            placed[root] = finiteVec(position);
            if (!placed[root]) continue;
            cur.rootPositions[root] = position;
            const Vec3 a = position;
            // The root is carried forward by its last step scaled by c: from 10 to 12 with c 0.5
            // it is placed at 13.
            carried[root] = known[root] ? a + (a - prev.rootPositions[root]) * c : a;
            continue;
        }
        const ChipStateRecord rec = decodeChipState(bytes);
        if (rec.type == ChipType::cowl && !displaySettings.showCowl) continue;
        // A chip past the table's limit ends the walk; a hidden cowl takes no slot.
        if (cur.chipCount >= maxDrawnChips) break;
        const int drawn = cur.chipCount++;
        // 0 stands for no flame; only a non-spinning jet sets its record index below.
        cur.recordIndex[drawn] = 0;
        const int root = rec.rootIndex;
        // A chip whose root has no finite position still takes a drawn slot but is not drawn.
        if (root < 0 || root >= rootSlots || !placed[root]) continue;

        const ChipStateRecord earlier = earlierRecord(cur, prev, i, rec);
        const Vec3 E = carried[root];
        // Averaging with last frame's carried position softens the jump each new snapshot would
        // cause.
        const Vec3 R = known[root] ? (E + cur.rootExtrapolations[root]) * 0.5f : E;
        const Vec3 P = R + offsetOf(earlier) * d + offsetOf(rec) * c;
        if (drawn == 0) cur.rootPosition = P;
        if (rec.type == ChipType::arm) cur.arms++;

        const bool variant = (rec.flags & chipFlagSpinning) != 0;
        const int meshSlot = remoteChipMeshSlot(rec.type, variant, rec.option);
        MeshAsset* mesh = meshForSlot(meshSlot);
        if (device == nullptr || mesh == nullptr) continue;
        const Quat q = Quat::slerp(turnOf(rec), turnOf(earlier), d);
        const Mat4 M = Mat4::translated(q.toMat4(), P);
        Mat4 world = Mat4::rotatedY(Mat4::identity(), directionTurn(rec.dir)) * M * identityWorld;
        setWorld(device, world);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        // Chips of type frame and above with a non-zero option are skipped unless ghosts are
        // shown; the world transform is already set by then.
        if (rec.type >= ChipType::frame && rec.option >= 1 && !displaySettings.showGhost) continue;

        if (rec.type == ChipType::wheel || rec.type == ChipType::rlw) {
            Vec3 scaling;
            if (remoteTyreScaling(rec.option, scaling)) {
                // The tyre and then the wheel itself are drawn with this scaled transform.
                world = Mat4::scaled(Mat4::identity(), scaling) * world;
                setWorld(device, world);
                if (MeshAsset* tyre = meshForSlot(meshWheelT)) tyre->draw(true, true);
            }
        } else if (rec.type == ChipType::jet && !variant) {
            cur.recordIndex[drawn] = i;
        } else if (rec.type == ChipType::jet) {
            // A spinning jet grows with its blended option: an option of 20 scales it by 2.
            const float k = (static_cast<float>(earlier.option) * d + static_cast<float>(rec.option) * c) * 0.1f;
            world = Mat4::scaled(Mat4::identity(), Vec3{k, k, k}) * world;
            setWorld(device, world);
        }
        paintFirstMaterial(*mesh, colourOf(rec) * c + colourOf(earlier) * d);
        mesh->draw(true, true);
    }
    for (int root = 0; root < rootSlots; ++root) {
        // Only roots placed this frame store their new extrapolation; the rest keep the earlier
        // one for the next average.
        if (placed[root]) cur.rootExtrapolations[root] = carried[root];
    }
}

// Repeats drawRemoteModel's blend for each jet it recorded, using the weights and root
// extrapolations it stored this frame.
void drawRemoteJetFlames() {
    if (remoteFlameDrawer == nullptr) return;
    for (int slot = 0; slot < remotePlayerSlots; ++slot) {
        const RemotePlayer& cur = remotePlayers[slot];
        const RemotePlayer& prev = previousRemotePlayers[slot];
        if (cur.playerId == 0) continue;
        const float d = cur.chipWeights[0];
        const float c = cur.chipWeights[1];
        const int n = recordCount(cur);
        const int drawn = cur.chipCount < maxDrawnChips ? cur.chipCount : maxDrawnChips;
        for (int k = 0; k < drawn; ++k) {
            const int i = cur.recordIndex[k];
            // Indices past the current snapshot are skipped along with the 0 that marks a chip
            // with no flame.
            if (i <= 0 || i >= n) continue;
            const uint8_t* bytes = recordAt(cur, i);
            if (isRootPositionRecord(bytes)) continue;
            const ChipStateRecord rec = decodeChipState(bytes);
            const int root = rec.rootIndex;
            if (root < 0 || root >= rootSlots) continue;
            const ChipStateRecord earlier = earlierRecord(cur, prev, i, rec);
            // The root as drawRemoteModel carried it this frame (E, not the
            // average the chips use).
            const Vec3 E = cur.rootExtrapolations[root];
            if (!finiteVec(E)) continue;
            const Vec3 P = E + offsetOf(earlier) * d + offsetOf(rec) * c;
            const Quat q = Quat::slerp(turnOf(rec), turnOf(earlier), d);
            const Mat4 M = Mat4::translated(q.toMat4(), P);
            // Flame length is the option in fiftieths, negated when the reverse flag is set:
            // option 50 gives 1, or -1 in reverse.
            float length = static_cast<float>(rec.option) * 0.02f;
            if ((rec.flags & chipFlagReverse) != 0) length = -length;
            remoteFlameDrawer(0, M, length, rec.dir);
        }
    }
}

Vec3 playerMarkerPoint(int slot) {
    if (slot < 0 || slot >= remotePlayerSlots) return Vec3{};
    const RemotePlayer& player = remotePlayers[slot];
    Vec3 p = player.rootPosition;
    // The marker floats above the first chip by the cube root of the chip count over three, plus
    // 1.2: 27 chips give about 2.2.
    p.y += std::pow(static_cast<float>(player.chipCount), 0.333f) / 3.0f + 1.2f;
    return p;
}

float playerMarkerScale(float markerSize, float depth) {
    // Sizes below 1.5 scale with depth, size 1 at depth 30 giving 3; larger sizes keep scale 1 up
    // to depth 50, then grow as depth times 0.02, which also gives 1 at 50.
    if (markerSize < 1.5f) return markerSize * depth * 0.1f;
    return depth < 50.0f ? 1.0f : depth * 0.02f;
}

void drawPlayerMarker(int slot, float depth) {
    if (slot < 0 || slot >= remotePlayerSlots) return;
    const RemotePlayer& player = remotePlayers[slot];
    RenderDevice* device = renderDevice;
    if (displaySettings.markerSize == 0.0f || player.playerId == 0 || player.snapshotLength == 0) return;
    // The negated test also turns away a NaN depth.
    if (!(depth > 0.0f) || device == nullptr) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    const Vec3 p = playerMarkerPoint(slot);
    if (!finiteVec(p)) return;
    const float s = playerMarkerScale(displaySettings.markerSize, depth);
    Mat4 facing = Mat4::inverse(cameraState.viewMatrix);
    // The inverted view with its translation cleared is the camera's rotation alone, so the marker
    // and its label face the camera.
    facing.m[12] = facing.m[13] = facing.m[14] = 0.0f;

    MeshAsset* marker = meshForSlot(player.arms > 0 ? meshUserArm : meshUser);
    if (marker != nullptr) {
        const Mat4 world = Mat4::scaled(Mat4::identity(), Vec3{s, s, s}) * facing *
                           Mat4::translated(Mat4::identity(), Vec3{p.x, p.y + 0.5f * s, p.z}) * identityWorld;
        setWorld(device, world);
        if (marker->materialCount() > 0) {
            MeshMaterial& m = marker->material(0);
            // The player colour's bytes, red highest, become the emissive colour; diffuse and
            // ambient are zeroed so lighting adds nothing to it.
            m.emissive[0] = static_cast<float>((player.color >> 16) & 255) / 255.0f;
            m.emissive[1] = static_cast<float>((player.color >> 8) & 255) / 255.0f;
            m.emissive[2] = static_cast<float>(player.color & 255) / 255.0f;
            m.emissive[3] = 1.0f;
            for (int k = 0; k < 3; ++k) m.diffuse[k] = m.ambient[k] = 0.0f;
            m.diffuse[3] = m.ambient[3] = 1.0f;
        }
        marker->draw(true, true);
    }
    if (worldLabelFont != nullptr) {
        const float t = 0.3f * s;
        const Mat4 world = Mat4::scaled(Mat4::identity(), Vec3{t, t, t}) * facing *
                           Mat4::translated(Mat4::identity(), Vec3{p.x, p.y + 0.3f * s, p.z}) * identityWorld;
        setWorld(device, world);
        D3DMATERIAL8 label{};
        label.diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.5f};
        label.ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.5f};
        label.emissive = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        label.power = 1.0f;
        device->SetMaterial(label);
        char name[sizeof player.name];
        // The precision limit stops the copy at the name buffer's size even when the name holds no
        // NUL.
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof name - 1), player.name);
        worldLabelFont->drawSceneText(name, textCentred | textFiltered);
    }
}
