/*
 * Defines the shared camera and light globals with their starting values.
 */
#include "render/camera_state.h"

CameraState cameraState;
float ccdFieldOfView = defaultCcdFieldOfView;
Mat4 identityWorld;
Vec3 lightColor{1.0f, 1.0f, 1.0f};
Vec3 fogColor{200.0f, 230.0f, 255.0f};
