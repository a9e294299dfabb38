#pragma once
// The queries and actions the scripts share, as plain functions over the
// world, the model tables and the hooks: mouse, keys and sticks, counters,
// the small camera, the pen, chip parameters, ball objects, cutting a chip
// off, chip pose and motion, and the network players. Both script languages
// call these; what differs between them (how an index argument is tested,
// what a bad player index gives) stays in each language's own layer.
//
// Indexes here are already whole numbers. A chip index outside 0 to
// chipTableCount - 1 gives 0 from a query and does nothing in an action,
// unless a function says otherwise. Results are doubles, as both languages
// pass them on.

#include <cstdint>

struct ScriptPen;

// Mouse, live (the languages apply their own Ctrl and pause rules).
double mouseX();
double mouseY();
double mouseLeft();
double mouseRight();
double mouseMiddle();

// Keys 0 to 16: the model's view (after locks and playback) and the raw poll.
double modelKeyDown(int k);
double modelKeyPressed(int k);
double modelKeyReleased(int k);
double rawKeyDown(int k);
double rawKeyPressed(int k);
double rawKeyReleased(int k);
// Axes 0 to 5 and hat 0; anything else is 0.
double analogAxis(int a);
double hatSwitch(int h);

// Counters and scalars.
double frameTicks();
void setFrameTicks(int n);
double systemTicks();
double deltaTime();           // the substep's length in seconds
double framesPerSecond();     // measured
double baseFramesPerSecond(); // 30, or 15 at the slow interval
double modelChipCount();
double modelWeight();         // total mass of the model, 0 without chips
double screenWidthPixels();
double screenHeightPixels();
double landFaceTotal();
double randomUnit();          // one draw of the game's generator, 0 to 1
double toDegrees(double x);
double toRadians(double x);
// The small camera's field of view; setCcdZoom takes z only from 1 to 100
// and says whether it did.
double ccdZoom();
bool setCcdZoom(double z);

// The small camera's image: the sample of column `column`, row `row` (each 0
// to 63, else 0), and the parts of a 5:5:5 sample as fractions of 32.
double ccdSample(int column, int row);
double ccdRed(double sample);
double ccdGreen(double sample);
double ccdBlue(double sample);

// The pen: moves, lines into the frame being drawn, colour.
void penMove3d(ScriptPen& pen, double x, double y, double z);
void penLine3d(ScriptPen& pen, double x, double y, double z);
void penMove2d(ScriptPen& pen, double x, double y);
void penLine2d(ScriptPen& pen, double x, double y);
int penSetColor(ScriptPen& pen, int color);

// Chip parameters.
bool validChipIndex(int i);
double chipType(int i);
double chipDir(int i);
double chipOption(int i);
double chipEffect(int i);
double chipUser1(int i);
double chipUser2(int i);
double chipPower(int i);
double chipColor(int i);
double chipArmCharge(int i);  // _E
double chipEnergy(int i);     // _T
double chipMass(int i);       // _M
// The link that holds the chip; -1 for a chip without one.
double chipLinkAngle(int i);
double chipLinkSpring(int i);
double chipLinkDamper(int i);
double chipLinkBrake(int i);
double chipParentIndex(int i);  // -1 without a parent
double chipTopIndex(int i);     // index of the chip's root, -1 without one
double chipInertia(int i, int row, int column);  // 0 for row or column outside 0 to 2

// Ball objects by slot 0 to 19; a bad or empty slot gives 0 (-100000 for y).
bool validObjectSlot(int j);
double objectMass(int j);
double objectInertia(int j, int row, int column);
double objectPositionX(int j);
double objectPositionY(int j);
double objectPositionZ(int j);

// Cuts chip i off its parent, marks how (1 bye, 0 split) and lets the
// following views follow it: 1 when a link was cut, else 0.
double detachChipByScript(int i, int detachState);

// Pose and motion.
double chipPositionX(int i);
double chipPositionY(int i);
double chipPositionZ(int i);
double chipHeight(int i);          // above the land, see the land's heightBelow
double chipBodyCentreX(int i);     // centre of mass of the chip's body
double chipBodyCentreY(int i);
double chipBodyCentreZ(int i);
double chipOrientation(int i, int row, int column);  // rows X, Y, Z = 0, 1, 2
double chipQuaternion(int i, int component);         // x, y, z, w = 0 .. 3
// A world vector of the chip expressed along its own axes (axis 0, 1, 2).
enum class ChipVector { angularMomentum, angularVelocity, velocity, momentum };
double chipLocalVector(int i, ChipVector which, int axis);
double chipEulerX(int i);
double chipEulerY(int i);
double chipEulerZ(int i);
// The same angles of chip i's axes in chip j's frame; 0 when either index is bad.
double chipRelativeEulerX(int i, int j);
double chipRelativeEulerY(int i, int j);
double chipRelativeEulerZ(int i, int j);
double chipAttitudeX(int i);
double chipAttitudeY(int i);
double chipAttitudeZ(int i);

// Network players. A player index k is valid from 0 to playerCount() - 1;
// the per-player functions return false for any other k and write nothing.
double playerCount();
double playerHostId();
double playerMyId();
bool playerId(int k, double& value);
bool playerColor(int k, double& value);
bool playerChips(int k, double& value);
bool playerArms(int k, double& value);
bool playerCrushes(int k, double& value);
bool playerInits(int k, double& value);
bool playerResets(int k, double& value);
bool playerYForces(int k, double& value);
// axis 0, 1, 2 for x, y, z; other players' positions are blurred (one draw
// of the game's generator per call).
bool playerPosition(int k, int axis, double& value);
// The name without its colour suffix, NUL-ended, cut to the buffer.
bool playerName(int k, char* name, int capacity);
