// Writes every generated media file under the folder given as the only
// argument (the source tree's root when regenerating the committed files).
// The output depends on nothing but this program: run it twice, get the
// same bytes.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media_files.h"

MediaFileList makeAllMediaFiles() {
    MediaFileList files;
    makeMeshFiles(files);
    makeHudImages(files);
    makeTextFiles(files);
    makeStartupPicture(files);
    makeFuzzSeeds(files);
    return files;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output root>\n", argv[0]);
        return 2;
    }
    std::filesystem::path root = argv[1];
    for (const MediaFile& file : makeAllMediaFiles()) {
        std::filesystem::path path = root / file.path;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
