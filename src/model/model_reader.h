#pragma once
// The model file reader. A model file is text in blocks: VAL (the variables),
// KEY (what the 17 model keys step), BODY (the chip tree, each chip with its
// direction, type, attributes and children), then optionally a SCRIPT block
// (the BASIC-like model script) or a LUA block, and MODELEND.
//
// Every opener runs the reader twice: a check pass, which only validates and
// changes nothing the running model uses, and, when that returned 0, the real
// pass, which empties the world's chips, the variables, the keys and the
// script and builds them anew through the chip factory and the world's attach
// operations. Errors come back as the codes of model_error.h, with
// modelLineNumber on the line of the token that failed. A real pass that
// fails part-way leaves what it built so far.

#include "common/text_scanner.h"

enum class ScriptKind : int {
    none = -1,  // no model with a script was loaded yet: nothing runs
    basic = 0,  // the text came from a SCRIPT block
    lua = 1,    // the text came from a LUA block
};

// The script text of the model: a SCRIPT block stored token by token (blanks
// folded, identifiers upper-cased), or a LUA block's lines as written. Longer
// blocks are cut at the capacity.
inline constexpr int modelScriptCapacity = 65535;
extern char modelScriptText[modelScriptCapacity];
// Left as it was by a model without a script block.
extern ScriptKind modelScriptKind;

// One pass over the named file: 0, or an error code (1 when it cannot be
// opened, with modelLineNumber 0).
int loadModelFile(const char* path, bool checkOnly);
// The same pass over a model file's bytes read beforehand, so that both
// passes of one opening see the same text even if the file changes between
// them.
int loadModelText(const char* text, size_t size, bool checkOnly);

// The check pass over a text, without its one effect on the running model
// (an opener's check pass puts the loaded model's cores at rest): for a text
// that is only to be checked, such as the model part of a log.
int checkModelText(const char* text, size_t size);

// The block parser on a scanner standing at the model's first token. The log
// reader calls it directly (real pass) and reads on from where it stopped:
// just after the token that follows the blocks (usually MODELEND), or just
// after the MODELEND that closed a SCRIPT block.
int parseModelFile(TextScanner& stream, bool checkOnly);

// What the last pass (check or real) found in the file: the chips the real
// pass makes (a WHEEL or RLW counts two), the VAL entries, and the variables
// the real pass ends with (VAL entries plus one per NAME attribute, at most
// the table's size; a file with more VAL entries than that fails the real
// pass). The log reader sizes a log's chip and value lists by them before it
// builds the model.
struct ModelPassCounts {
    int chips = 0;
    int valEntries = 0;
    int variables = 0;
};
ModelPassCounts lastModelPassCounts();

// True for a line whose text, blanks at either end aside, is exactly
// MODELEND: the line that ends a LUA block. A Lua line such as
// "MODELEND = 1" is code. The log reader ends a log's model part by the same
// rule, so both agree where a model stops.
bool isModelEndLine(const char* line);

// The chip list after a "{", up to its "}". A model has at most 512 chips
// (a WHEEL or RLW takes two), which both passes count; so chip lists nest at
// most 512 levels deep. New chips attach to
// chipTable[parentIndex]; parentType is the ChipType of that parent, which
// the check pass tests for COWL.
int parseChipBody(TextScanner& stream, int parentIndex, int parentType, bool checkOnly);
