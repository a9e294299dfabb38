#pragma once
// Reading ".x" mesh files (versions 0302 and 0303, text and binary, 32- or
// 64-bit floats) into one flat triangle mesh in the file's own coordinates.
//
// The land's collision mesh is built from these vertices and faces, so their
// order is part of the game: vertices keep the file's order, and a position
// whose corners carry different normals gets copies appended in face order.
// Polygons are fanned from their first corner. Several meshes in one file are
// merged in file order with their frame transforms applied. Templates and
// data objects the game has no use for are skipped.
//
// Every count, index and number is checked before it is used: a bad file
// gives an error naming the file and the line (text) or byte offset (binary)
// and no mesh at all.

#include <cstddef>
#include <cstdint>
#include <vector>

// One vertex as the device draws it: 32 bytes, position first.
struct XMeshVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
};

inline constexpr size_t meshTextureNameCapacity = 256;

// A material as the device sets it. Ambient starts equal to diffuse, as the
// game's drawing expects of a freshly loaded mesh.
struct MeshMaterial {
    float diffuse[4];   // r, g, b, a
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
    char textureName[meshTextureNameCapacity];  // as written in the file, "" for none
};

struct XMeshData {
    std::vector<XMeshVertex> vertices;
    std::vector<uint16_t> indices;         // three per triangle
    std::vector<uint32_t> faceMaterials;   // one per triangle
    std::vector<MeshMaterial> materials;   // at least one after a successful read
};

inline constexpr uint32_t xMaxVertices = 65535;     // indices are 16-bit
inline constexpr uint32_t xMaxCount = 1000000;      // any count in the file
inline constexpr int xMaxNesting = 64;
inline constexpr size_t xMaxFileBytes = size_t{256} << 20;  // larger files are refused unread

inline constexpr size_t xErrorCapacity = 512;
struct XReadError {
    char message[xErrorCapacity];  // "<file>:<line>: <what>" or "<file>: offset <n>: <what>"
};

// Reads a whole file. On failure `out` is left empty and `error` says why.
bool readXFile(const char* path, XMeshData& out, XReadError& error);

// Reads from memory; `name` only labels error messages.
bool readXFileFromMemory(const uint8_t* bytes, size_t size, const char* name, XMeshData& out,
                         XReadError& error);
