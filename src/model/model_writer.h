#pragma once
// The model file writer: the loaded model written back as a model file that
// the reader turns into the same model. The text is rebuilt from the live
// tables: the VAL block from the variables (the automatic ones, which NAME
// attributes make again, are left out), the KEY block from the key bindings,
// and the BODY block from the chip trees with their current attribute
// values, an attribute bound to a variable written by the variable's name.
// No script block is written.
//
// Numbers are written in the shortest plain decimal text that reads back to
// the same float: the reader's number tokens know no exponent, and fewer
// digits would change the model. A chip cut off its tree is written where it
// was built, under its old link slot and with that link's values, so the
// file holds the model as built; a root that is neither a CORE nor such a
// chip (nothing the reader makes) is left out.
//
// The scenario's save function is the one caller; it names a file in the
// last used folder (saveModelFileInFolder). The file is replaced whole or not
// at all.

#include <cstddef>
#include <string>

struct Chip;

// The date and time written into the file's second line.
struct ModelFileDate {
    int month = 1;  // 1..12
    int day = 1;
    int year = 1970;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local date and time now.
ModelFileDate currentModelFileDate();

// Writes the model to the file, dated now or at the given date: 0, or E_FAIL
// when the path is empty or a write failed. The text goes to a temporary
// file beside the target, which takes the target's place only when all of it
// reached the disk; on failure the old file stays as it was.
int saveModelFile(const char* path);
int saveModelFile(const char* path, const ModelFileDate& date);

// The scenario's save: folder + "/" + name, where name must be a bare file
// name (isBareFileName) and the joined path must fit a path buffer. A refused
// name writes nothing and gives E_FAIL.
int saveModelFileInFolder(const char* folder, const char* name);

// The whole text of the model file, appended to stream.
void writeModelText(std::string& stream, const ModelFileDate& date);

// One chip and its subtree at depth tabs, appended to stream. The chip's
// link values come from the link that holds it.
void writeChip(std::string& stream, const Chip* chip, int depth);

// The name of the first variable (in table order) bound to the attribute at
// address, with "-" before it when the binding is negated; written into text
// (capacity bytes) and returned. Null when no variable is bound to it or the
// text does not fit.
const char* formatBinding(const float* address, char* text, size_t capacity);

// Appends the shortest plain decimal text ("1000000", "0.0000001") that the
// reader's number scan turns back into exactly v. Infinities are written as
// the largest float of their sign and NaN as 0: the file has no word for
// them.
void appendModelNumber(std::string& stream, float v);
