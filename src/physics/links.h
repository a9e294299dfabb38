#pragma once
// Links make a tree of chips into a model. The ChipLink record sits inline in
// its parent chip (chip.h: twelve slots per chip, used in order and never
// freed while the model lives); the operations that attach a child, cut it
// off, put a tree back into its built pose and keep the model's aggregates on
// its root are PhysicsWorld's and Chip's methods, written in links.cpp. The
// solvers that hold the links together every substep are in link_solver.cpp.
//
// This header holds the little that the pose code and the solvers share: the
// one turn about a hinge axis that both build a child's orientation with.

#include "physics/math3d.h"

struct Chip;

// The turn by `radians` about the unit body axis `axis`. With the row-vector
// convention, hingeTurn(axis, a) * R_parent turns a child about the hinge axis
// as its parent sees it and then carries it with the parent. Angles are
// radians here, always: the degrees of model files and scripts are converted
// by the caller with degreesToRadians.
Mat3 hingeTurn(const Vec3& axis, float radians);

// The end of computeModelAggregates, from the sums of the chip's tree (the
// world step's tree preparation gathers them on its own walk): the mean
// position, the counts, the centre of mass over the root's modelMass and the
// radius.
void storeModelAggregates(Chip& chip, const Vec3& positionSum, const Vec3& massMomentSum, int count, int cowls,
                          float radius);
