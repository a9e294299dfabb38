#pragma once
// The other players' models, drawn between the snapshots their players send
// about five times a second. Each body's root is carried forward by the
// displacement between the last two snapshots (and averaged with last
// frame's value), while the chips' offsets, turns and colours blend from the
// previous snapshot to the latest; above every model floats a marker in the
// player's colour with the player's name.
//
// The snapshots are peers' data: every record is read by its bytes, root
// indexes and chip counts stay inside the slot's tables, and a root whose
// position is not finite draws none of its chips.

#include <cstdint>

#include "physics/math3d.h"

// Draws the jet flames of the other players' jets; kind 0 is a jet flame
// (the flames' own drawing fills this; null: no flames).
extern void (*remoteFlameDrawer)(int kind, const Mat4& world, float length, int dir);

// The time the frame being drawn is drawn at, on the receive times' clock;
// the frame drawing sets it before it draws any model.
extern uint32_t remoteFrameTimeMs;

// The model of one slot of the remote-player tables, at time nowMs (the
// receive times' clock). Draws nothing for an empty slot.
void drawRemoteModel(int slot, uint32_t nowMs);

// The flames of every slot's jets, with the weights drawRemoteModel left.
void drawRemoteJetFlames();

// The marker and name above a slot's model, depth being its distance in
// front of the camera (nothing behind the camera).
void drawPlayerMarker(int slot, float depth);

// The marker's point above a slot's model: its drawn root raised by its
// chip count (the point the markers are ordered by).
Vec3 playerMarkerPoint(int slot);

// The marker's scale at a depth for a marker size setting.
float playerMarkerScale(float markerSize, float depth);

// What a wheel's option code asks for: the tyre's scaling; false when no
// tyre is drawn and the wheel is not scaled.
bool remoteTyreScaling(int optionCode, Vec3& scaling);

// The mesh slot of a chip record by its type, variant flag and option code.
int remoteChipMeshSlot(int type, bool variant, int optionCode);
