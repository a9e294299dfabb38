#include "net/model_state_message.h"

#include <algorithm>
#include <cmath>

#include "common/number_convert.h"
#include "physics/chip.h"
#include "physics/world.h"

namespace {

// A float that becomes a narrower integer field: converted as every float
// of the game is, then only the field's low bits are kept (a long offset
// wraps, as it always has, instead of saturating).
int16_t low16(float v) { return static_cast<int16_t>(static_cast<uint16_t>(toInt(v) & 0xFFFF)); }
int8_t low8(float v) { return static_cast<int8_t>(static_cast<uint8_t>(toInt(v) & 0xFF)); }
uint8_t lowByte(double v) { return static_cast<uint8_t>(toInt(v) & 0xFF); }

// A wheel turning faster about its own axle than a third of a half turn per
// frame: the receiver draws it blurred.
bool wheelSpinning(const Chip& chip, float frameTime) {
    if (chip.ownLink == nullptr) return false;
    const Vec3 axis = transformVector(chip.ownLink->axis, chip.orientation);
    const Vec3 w = chip.angularVelocity;
    const Vec3 spin(w.x * axis.x, w.y * axis.y, w.z * axis.z);
    return spin.length() > 3.14159265f / (3.0f * frameTime);
}

void setOptionAndFlags(const Chip& chip, float frameTime, ChipStateRecord& r) {
    switch (chip.type) {
    case ChipType::wheel:
    case ChipType::rlw:
        r.option = static_cast<uint8_t>(((toInt(chip.effect * 6.3 + 0.5) << 2) | toInt(chip.option)) & 0xFF);
        if (wheelSpinning(chip, frameTime)) r.flags |= chipFlagSpinning;
        break;
    case ChipType::jet:
        if (chip.option != 0.0f) {
            const double flame = std::clamp(std::cbrt(std::fabs(static_cast<double>(chip.power))) * 0.2, 0.5, 25.0);
            r.option = lowByte(flame * 10.0 + 0.5);
            r.flags |= chipFlagSpinning;
        } else {
            const double thrust = std::min(std::fabs(chip.power * 0.0005), 2.5);
            r.option = lowByte(thrust * 50.0 + 0.5);
            if (chip.power < 0.0f) r.flags |= chipFlagReverse;
        }
        break;
    case ChipType::arm:
        r.option = lowByte(chip.option * 0.0002);
        break;
    case ChipType::frame:
    case ChipType::rudderF:
    case ChipType::trimF:
        r.option = chip.ghost != 0 ? 1 : 0;
        break;
    default:
        r.option = lowByte(chip.option);
        break;
    }
}

}  // namespace

uint16_t rgb555(float color) {
    const int c = toInt(color);
    const int red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}

ChipStateRecord chipStateRecordOf(const Chip& chip, float frameTime) {
    const Chip& root = chip.root != nullptr ? *chip.root : chip;
    ChipStateRecord r;
    r.rootIndex = root.index & 0xFFF;
    r.dir = chip.dir & 0xF;
    r.color = rgb555(chip.color);
    r.type = chip.type & 0x3F;
    setOptionAndFlags(chip, frameTime, r);
    r.offset[0] = low16((chip.position.x - root.position.x) * 100.0f);
    r.offset[1] = low16((chip.position.y - root.position.y) * 100.0f);
    r.offset[2] = low16((chip.position.z - root.position.z) * 100.0f);
    // A COWL's quaternion is not kept up by the step (the physics skips it);
    // its matrix is.
    const Quat q = chip.type == ChipType::cowl ? chip.orientation.toQuat() : chip.orientationQuat;
    r.quaternion[0] = low8(q.x * 100.0f);
    r.quaternion[1] = low8(q.y * 100.0f);
    r.quaternion[2] = low8(q.z * 100.0f);
    r.quaternion[3] = low8(q.w * 100.0f);
    return r;
}

int buildModelState(const PhysicsWorld& world, uint8_t* out) {
    writeMessageType(out, NetMessageType::modelState);
    int size = messageTypeBytes;
    const int count = std::clamp(world.chipCount, 0, maxWorldChips);
    for (int i = 0; i < count; ++i) {
        const Chip* chip = world.chips[i];
        if (chip == nullptr) continue;
        if (chip->parent == nullptr) {
            RootPositionRecord root;
            root.index = static_cast<int16_t>(rootRecordBase + i);
            root.position = chip->position;
            encodeRootPosition(root, out + size);
            size += rootPositionRecordBytes;
        }
        encodeChipState(chipStateRecordOf(*chip, world.frameTime), out + size);
        size += chipStateRecordBytes;
    }
    return size;
}
