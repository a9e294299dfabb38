#pragma once
// Float-to-integer conversion as the game's original hardware did it: values
// that are NaN or outside the int range become INT_MIN (the x86 "integer
// indefinite"), never undefined behaviour. Every float or double that becomes
// an int goes through here, truncating toward zero like a C cast.

#include <climits>
#include <cmath>

inline int toInt(double v) {
    // The range test is written so that NaN fails it too.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

inline int toInt(float v) { return toInt(static_cast<double>(v)); }

// Round to nearest (ties away from zero), with the same rule for bad values.
inline int roundToInt(double v) { return toInt(std::round(v)); }
