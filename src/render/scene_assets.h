#pragma once
// The device objects the drawing needs and that follow the device's life:
// the chip and effect meshes (by MeshSlot), the sky and land meshes, the 22
// display images of the heads-up display and the sprite that draws them, the
// line vertex buffer, the three text fonts and the wide font, and the device
// itself as the drawing routines reach it.
//
// The objects are made empty once at start (constructSceneObjects, from the
// application's constructor) and freed at the end (freeSceneObjects); the
// device hooks in between load, restore, invalidate and unload them
// (scene_device_hooks.h). A pointer here is null, and a handle invalid,
// while its object does not exist; every user tests before drawing.

#include <cstdint>

#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/image_texture.h"
#include "platform/graphics/render_device.h"
#include "platform/graphics/sprite.h"
#include "platform/graphics/texture_font.h"
#include "platform/graphics/wide_text_font.h"

// The mesh of each chip type and effect. The chip factory stores the slot
// in Chip::meshKind; the order is fixed.
enum MeshSlot : int {
    meshCore = 0,
    meshChip = 1,        // CHIP; other players' chips without a slot of their own
    meshWheel = 2,
    meshNWheel = 3,      // RLW
    meshRudder = 4,
    meshTrim = 5,
    meshDummy = 6,       // the wheel holder
    meshChip2 = 7,       // FRAME
    meshWheel2 = 8,      // a fast-spinning WHEEL
    meshNWheel2 = 9,     // a fast-spinning RLW
    meshJet = 10,
    meshFire = 11,       // the jet flame
    meshCompus = 12,     // the compass model
    meshCompus2 = 13,    // loaded, drawn by nothing
    meshWater = 14,
    meshCheckPoint = 15, // rings and course checkpoints
    meshRudderF = 16,
    meshTrimF = 17,
    meshDust = 18,
    meshSplash = 19,
    meshBall = 20,
    meshChipH = 21,      // WEIGHT
    meshWheelT = 22,     // the tyre around a wheel
    meshType0 = 23,      // COWL, option 0 (and any option but 1 to 5)
    meshType1 = 24,
    meshType2 = 25,
    meshType3 = 26,
    meshType4 = 27,
    meshType5 = 28,
    meshJetEffect = 29,  // smoke puff above water
    meshArm = 30,
    meshFire2 = 31,      // the muzzle flash
    meshBullet = 32,
    meshJet2 = 33,       // JET with option 1 or 2
    meshUser = 34,       // another player's marker
    meshExplosion = 35,
    meshExplosion2 = 36,
    meshUserArm = 37,    // the marker of another player with arms
    meshSlotCount = 38
};

// The ".X" file of each slot, in the Resources folder.
extern const char* const meshFileNames[meshSlotCount];
inline constexpr char skyMeshFileName[] = "SkyBox.X";

// The display images, in their fixed load order.
enum HudImage : int {
    hudMeter1 = 0,   // speed and turn-rate dial
    hudMeter2,       // altitude dial
    hudMeter3,       // acceleration and engine dial
    hudMeter4,       // compass dial
    hudMeter5,       // compass rose, turned by the heading
    hudStick1,       // needle of the speed, fine altitude and engine
    hudStick2,       // its shadow
    hudStick3,       // fixed pointer of the compass rose
    hudStick4,       // its shadow
    hudStick5,       // needle of the turn rate, coarse altitude and acceleration
    hudStick6,       // its shadow
    hudStick7,       // bearing arrow to the compass target
    hudStick8,       // its shadow
    hudStick9,       // elevation mark of the compass target
    hudStick10,      // its shadow
    hudTitle,        // title overlay
    hudState,        // background of one rule letter
    hudState2,       // background of the log state
    hudViewState,    // background of the view letter
    hudEdge,         // the four screen corners (quarters of 32 x 32)
    hudCcd,          // frame of the small camera image
    hudCheckPoint,   // course sign
    hudImageCount = 22
};

extern const char* const hudImageFileNames[hudImageCount];

// The 22 display images; an entry without a texture has an invalid handle.
struct HudTextures {
    ImageTexture images[hudImageCount];
    ImageTexture& operator[](int index) { return images[index]; }
    const ImageTexture& operator[](int index) const { return images[index]; }
    // True when the image exists on the device.
    bool has(int index) const { return index >= 0 && index < hudImageCount && images[index].handle.valid(); }
};

// 100 vertices of x, y, z and an ARGB colour (LineVertex), default pool.
inline constexpr uint32_t lineVertexBufferBytes = 1600;
inline constexpr uint32_t lineVertexCapacity = lineVertexBufferBytes / sizeof(LineVertex);

// The text fonts: "Arial" 9 bold, 16 bold, and 9 depth-tested for labels in
// the scene.
inline constexpr char hudFontFamily[] = "Arial";
inline constexpr int hudFontPoints = 9;
inline constexpr int bigHudFontPoints = 16;
inline constexpr int worldLabelFontPoints = 9;

extern MeshAsset* meshTable[meshSlotCount];
extern MeshAsset* skyMesh;
extern MeshAsset* landDisplayMesh;  // the current land; made by loadLand
extern HudTextures hudTextures;
extern Sprite* hudSprite;                 // null until made on a device
extern VertexBufferHandle lineVertexBuffer;  // shared by the script lines and the shadows
extern WideTextFont* wideTextFont;        // null until made on a device
extern TextureFont* hudFont;
extern TextureFont* bigHudFont;
extern TextureFont* worldLabelFont;
// The device the drawing routines use; set at the start of every frame,
// null until the first.
extern RenderDevice* renderDevice;

// The empty mesh objects, the fonts (not yet rasterised) and the sprite
// object. Any left from before are freed first.
void constructSceneObjects();
// Frees what constructSceneObjects made (the device side must be gone).
void freeSceneObjects();

// The mesh of a slot, or null for a slot outside the table or not loaded
// with a device copy.
MeshAsset* meshForSlot(int slot);
