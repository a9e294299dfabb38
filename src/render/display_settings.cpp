/*
 * Defines the single global display settings and holds a loaded fog level and marker size to their
 * ranges. A non-finite value first returns to its default. For example, a fog level of 100 becomes
 * 300, and NaN becomes 600.
 */
#include "render/display_settings.h"

#include <cmath>

DisplaySettings displaySettings;

void clampDisplaySettings(DisplaySettings& settings) {
    const DisplaySettings defaults;
    if (!std::isfinite(settings.fogLevel)) settings.fogLevel = defaults.fogLevel;
    if (settings.fogLevel < minimumFogLevel) settings.fogLevel = minimumFogLevel;
    if (settings.fogLevel > maximumFogLevel) settings.fogLevel = maximumFogLevel;
    if (!std::isfinite(settings.markerSize)) settings.markerSize = defaults.markerSize;
    if (settings.markerSize < minimumMarkerSize) settings.markerSize = minimumMarkerSize;
    if (settings.markerSize > maximumMarkerSize) settings.markerSize = maximumMarkerSize;
}
