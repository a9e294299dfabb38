// The lane cases (motion_lanes_cases.h) eight lanes wide: the test's one unit
// built for AVX, as the physics' eight-lane unit is; the tests call in here
// only where the processor has AVX.

#include "physics/motion_lanes_cases.h"

#if defined(QV_AVX_LANES)

namespace motion_lanes_cases::lanes8 {

void solve(Solve solve, const LinkInputs& in, LinkResults& out) { solveInLanes<Lanes8>(solve, in, out); }

void integrate(const MotionBody<float>* bodies, float dt, MotionBody<float>* out) {
    integrateInLanes<Lanes8>(bodies, dt, out);
}

void angles(const float* cosines, float* out) { anglesInLanes<Lanes8>(cosines, out); }

}  // namespace motion_lanes_cases::lanes8

#endif
