#pragma once
// The colour chooser: a modal dialog of the menu layer that lets the player
// pick a colour, starting from a given one, with a row of custom colours to
// pick from. Colours are desktop colour values: red in the low byte, green
// in the next, blue in the third. Cancel hands the start colour back.
//
// Like the file chooser it stands behind an interface, so tests answer it.

#include <cstdint>

struct SDL_Window;

inline constexpr int customColorCount = 16;

class ColorChooser {
public:
    virtual ~ColorChooser() = default;
    virtual uint32_t chooseColor(uint32_t initial, const uint32_t (&custom)[customColorCount]) = 0;
};

// The layer's dialog, modal on the window (runModalGui).
class GuiColorChooser final : public ColorChooser {
public:
    explicit GuiColorChooser(SDL_Window*& window) : window_(window) {}
    uint32_t chooseColor(uint32_t initial, const uint32_t (&custom)[customColorCount]) override;

private:
    SDL_Window*& window_;
};
