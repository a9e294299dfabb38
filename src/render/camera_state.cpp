#include "render/camera_state.h"

CameraState cameraState;
float ccdFieldOfView = defaultCcdFieldOfView;
