/*
 * Defines the live rule switches and the table that names them. Each lookup walks the table in its
 * display order and returns a pointer into it; the member pointer in each entry reaches the rule's
 * byte in a RegulationFlags record.
 */
#include "common/regulation_flags.h"

#include <cstring>

RegulationFlags regulationFlags;

const RegulationRule regulationRules[regulationRuleCount] = {
    {"gravity", 'G', 40028, 1, &RegulationFlags::gravity},
    {"airResistance", 'A', 40024, 2, &RegulationFlags::airResistance},
    {"wheelTorque", 'T', 40027, 3, &RegulationFlags::wheelTorque},
    {"jet", 'J', 40026, 4, &RegulationFlags::jet},
    {"unbreakable", 'U', 40023, 5, &RegulationFlags::unbreakable},
    {"ccd", 'C', 40043, 6, &RegulationFlags::ccd},
    {"script", 'S', 40036, 7, &RegulationFlags::script},
};

const RegulationRule* findRegulationRule(const char* name) {
    if (!name) return nullptr;
    for (const RegulationRule& rule : regulationRules) {
        if (std::strcmp(rule.name, name) == 0) return &rule;
    }
    return nullptr;
}

const RegulationRule* findRegulationRuleByLetter(char letter) {
    // Only ASCII a-z is folded, so 'g' finds the 'G' rule; any other character must equal a letter
    // exactly.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    for (const RegulationRule& rule : regulationRules) {
        if (rule.letter == letter) return &rule;
    }
    return nullptr;
}
