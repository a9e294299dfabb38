/*
 * The start values mean no course, no checkpoint passed, and the timer before the start.
 */
#include "model/course_state.h"

int currentCourse = 0;
int nextCheckpoint = 0;
int courseTimer = -1;
int startCountdown = 0;
