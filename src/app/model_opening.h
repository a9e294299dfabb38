#pragma once
// Opening a model file in the running game: the file is read into memory
// once, both passes of the model reader run over those bytes, and the new
// model starts where the old one stood (the old core's x and z, at the land
// height there, heading 0). The log stops first: the real pass frees the
// chips a recording's saved state points at.

// 0, or the check pass's error code (the model reader's, with
// modelLineNumber on its line); on an error nothing changes but the log,
// which was stopped. Sets lastUsedFolder, modelFilePath and modelFileName.
int openModelFile(const char* path);

#include <string>

// The whole file into text; false when it cannot be read, is not a regular
// file or is larger than largestModelFileSize.
bool readModelFileBytes(const char* path, std::string& text);

// The largest model file the game opens; a larger one cannot be opened.
inline constexpr long largestModelFileSize = 64L * 1024 * 1024;
