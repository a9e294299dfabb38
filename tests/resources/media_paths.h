#pragma once
// Where the committed media live, and the names the game loads them by.

#include <string>

inline std::string resourcePath(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/Resources/" + name; }
inline std::string dataPath(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/Data/" + name; }

// The mesh table in slot order.
inline const char* const meshSlotFiles[38] = {
    "Core.X", "Chip.X", "Wheel.X", "NWheel.X", "Rudder.X", "Trim.X", "Dummy.X", "Chip2.X",
    "Wheel2.X", "NWheel2.X", "Jet.X", "Fire.X", "Compus.X", "Compus2.X", "water.X", "CheckPoint.X",
    "RudderF.X", "TrimF.X", "Dust.X", "Splash.X", "Ball.X", "ChipH.X", "WheelT.X", "Type0.X",
    "Type1.X", "Type2.X", "Type3.X", "Type4.X", "Type5.X", "JetEffect.X", "ARM.X", "Fire2.X",
    "Bullet.X", "Jet2.X", "user.X", "Explosion.X", "Explosion2.X", "userArm.X"};

struct HudImageSize {
    const char* name;
    int width;
    int height;
};

// The display images in load order, with the sizes their placements need.
inline const HudImageSize hudImages[22] = {
    {"Meter1.png", 128, 128}, {"Meter2.png", 128, 128}, {"Meter3.png", 128, 128}, {"Meter4.png", 128, 128},
    {"Meter5.png", 128, 128}, {"Stick1.png", 64, 64},   {"Stick2.png", 64, 64},   {"Stick3.png", 64, 64},
    {"Stick4.png", 64, 64},   {"Stick5.png", 64, 64},   {"Stick6.png", 64, 64},   {"Stick7.png", 64, 64},
    {"Stick8.png", 64, 64},   {"Stick9.png", 64, 64},   {"Stick10.png", 64, 64},  {"Title.png", 256, 64},
    {"State.png", 32, 32},    {"State2.png", 64, 32},   {"ViewState.png", 32, 32}, {"Edge.png", 32, 32},
    {"CCD.png", 64, 64},      {"CheckPoint.png", 128, 128}};
