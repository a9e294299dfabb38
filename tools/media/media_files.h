#pragma once
// Every file the media generators make, as (path, bytes) pairs: paths are
// relative to the source tree's root ("Resources/Chip.X", "Data/Car.txt",
// "src/resources/startup_picture_data.cpp"). The writer puts them under any
// root, so a regeneration into a scratch folder can be compared byte for
// byte with the committed files.

#include <string>
#include <vector>

struct MediaFile {
    std::string path;
    std::string bytes;
};

using MediaFileList = std::vector<MediaFile>;

// The 38 chip and effect meshes in slot order, the sky box and the land,
// with the textures they name.
void makeMeshFiles(MediaFileList& out);
// The 22 display images of the heads-up display.
void makeHudImages(MediaFileList& out);
// "Basic.txt", "System.qvs" and the sample models and course in Data/.
void makeTextFiles(MediaFileList& out);
// The 320 x 200 start-up picture as C++ data for src/resources/.
void makeStartupPicture(MediaFileList& out);

// A few small PNG pictures as the seeds of the PNG reader's fuzz target.
void makeFuzzSeeds(MediaFileList& out);

// All of the above in a fixed order.
MediaFileList makeAllMediaFiles();
