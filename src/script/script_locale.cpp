#include "script/script_locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Locales are never freed: a state may be created from inside a callback of
// the other state, whose scopes still hold the locale they switched from.
// Each distinct environment gets one entry, so a long run re-creating its
// states allocates nothing more.
struct KnownLocale {
    char key[512];
    locale_t locale;
};
constexpr int knownLocaleCapacity = 8;
KnownLocale knownLocales[knownLocaleCapacity];
int knownLocaleCount = 0;

locale_t playerLocale = static_cast<locale_t>(0);

// What the player's locale is made of, as far as scripts can tell: the
// character classes and the number format.
void environmentKey(char* key, size_t size) {
    auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "";
    };
    std::snprintf(key, size, "%s|%s|%s|%s", value("LC_ALL"), value("LC_CTYPE"), value("LC_NUMERIC"),
                  value("LANG"));
}

}  // namespace

void refreshScriptLocale() {
    char key[sizeof(KnownLocale::key)];
    environmentKey(key, sizeof key);
    for (int i = 0; i < knownLocaleCount; ++i) {
        if (std::strcmp(knownLocales[i].key, key) == 0) {
            playerLocale = knownLocales[i].locale;
            return;
        }
    }
    locale_t fresh = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (fresh == static_cast<locale_t>(0)) fresh = cLocale();
    if (knownLocaleCount < knownLocaleCapacity) {
        KnownLocale& entry = knownLocales[knownLocaleCount++];
        std::snprintf(entry.key, sizeof entry.key, "%s", key);
        entry.locale = fresh;
    }
    playerLocale = fresh;
}

locale_t scriptLocale() {
    return playerLocale != static_cast<locale_t>(0) ? playerLocale : cLocale();
}

ScriptLocaleScope::ScriptLocaleScope() : previous(uselocale(scriptLocale())) {}
ScriptLocaleScope::~ScriptLocaleScope() { uselocale(previous); }

CLocaleScope::CLocaleScope() : previous(uselocale(cLocale())) {}
CLocaleScope::~CLocaleScope() { uselocale(previous); }
