#pragma once
// The display switches the Setting and Help menus toggle, by menu item: the
// start-up marks each item from its switch, and each item's command flips
// its switch and its mark.

#include "render/display_settings.h"

struct DisplayMenuItem {
    int menuId;
    int DisplaySettings::*field;
};

inline constexpr DisplayMenuItem displayMenuItems[] = {
    {40013, &DisplaySettings::showShadow},   {40021, &DisplaySettings::showDust},
    {40038, &DisplaySettings::dithering},    {40109, &DisplaySettings::showCowl},
    {40123, &DisplaySettings::showGhost},    {40110, &DisplaySettings::textureAlpha},
    {40127, &DisplaySettings::showBackFaces}, {40081, &DisplaySettings::showMeter},
    {40080, &DisplaySettings::showRegulation}, {40079, &DisplaySettings::showVariable},
    {40078, &DisplaySettings::showMessage},
};
