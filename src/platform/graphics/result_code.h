#pragma once
// The result codes live in common/, where the model's file operations reach
// them too; platform code may include them by this name as well.

#include "common/result_code.h"
