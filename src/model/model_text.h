#pragma once
// The text of the loaded model. An opener reads a model file once into
// memory and runs both passes of the reader over those bytes, so that what
// was checked is what gets built, and keeps them here: a log file saves this
// text, not the file as it may stand on the disk by then.
//
// A model's own text ends where the log reader would end it: before its
// first MODELEND line (isModelEndLine). A log file writes that part, then
// its own MODELEND line and its block; the reader splits the file at the
// same line, so a model file that closes itself with MODELEND (as most do)
// makes a log that reads back.

#include <cstddef>
#include <string>

// Filled by the openers; empty before any model was loaded through them.
extern std::string loadedModelText;

// The whole file into text. False, with text empty, when the file cannot be
// opened or read, is not a regular file, or is larger than maxModelTextBytes.
inline constexpr size_t maxModelTextBytes = 64u * 1024u * 1024u;
bool readModelText(const char* path, std::string& text);

// Length of the model part of text: the bytes before the first MODELEND
// line, or the whole text when there is none. When blockStart is given it
// receives the offset just after that line (the text's size when there is
// none) and found tells whether the line was there.
size_t modelPartLength(const char* text, size_t size, size_t* blockStart = nullptr, bool* found = nullptr);

// Where a plainer reader ends a log's model part: at the first line whose
// first word is MODELEND ("MODELEND // the end" too). The offset of that
// line, or size when there is none. luaBefore, when given, tells
// whether a line before it holds the word LUA (maybe a LUA block, whose
// lines only a bare MODELEND line ends).
size_t firstModelEndWordLine(const char* text, size_t size, bool* luaBefore = nullptr);
