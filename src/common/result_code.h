#pragma once
// Result codes of the framework's operations and of the game's file
// operations. Success is 0 and every failure is negative, so callers test a
// result with failed() and never compare it with one particular code.

#include <cstdint>

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline constexpr bool failed(HRESULT result) { return result < 0; }
