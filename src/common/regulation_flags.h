#pragma once
// The seven rule switches ("Regulation") the game runs under: each turns a
// part of the simulation or of the model script on or off. All are on when
// the program starts; the menu, a course's start, a log's playback and the
// scenario set them; they are not saved with the settings.
//
// The record keeps the bytes in their memory order (script before ccd), which
// is the order a log file's rule block is copied in. Everything that names the
// rules to the player (the menu, the HUD letters, the logs' text, the
// scenario's _SETREG, the number keys) goes through regulationRules instead,
// which lists them in display order G A T J U C S.

#include <cstdint>

struct RegulationFlags {
    uint8_t gravity = 1;        // the world's gravity
    uint8_t airResistance = 1;  // air and water forces
    uint8_t wheelTorque = 1;    // wheels may drive
    uint8_t jet = 1;            // jets thrust and show flames
    uint8_t unbreakable = 1;    // links never break
    uint8_t script = 1;         // the model script runs
    uint8_t ccd = 1;            // the small camera image is made
};

extern RegulationFlags regulationFlags;

// One rule as the player meets it.
struct RegulationRule {
    const char* name;                  // the field's name
    char letter;                       // the HUD letter
    int menuId;                        // the Regulation menu's item
    int key;                           // the number key that toggles it
    uint8_t RegulationFlags::*field;   // where its byte lives
};

inline constexpr int regulationRuleCount = 7;
// In display order: G A T J U C S.
extern const RegulationRule regulationRules[regulationRuleCount];

// The rule with that name or HUD letter (either case for the letter); null
// when there is none.
const RegulationRule* findRegulationRule(const char* name);
const RegulationRule* findRegulationRuleByLetter(char letter);
