/*
 * Reads a text ".x" file into a TestMesh and offers a few vector helpers for face normals and
 * centres. The whole file is loaded, its fixed header is compared, and the rest is split into
 * tokens. Readers then walk Frame, FrameTransformMatrix, Mesh and its optional sub-blocks in a
 * fixed order, all pulling from one shared Tokens cursor. A bad token only sets the cursor's
 * failed flag, and reading goes on with empty tokens. One check after parsing turns any failure
 * into an error. Cross-checks of indices and counts follow.
 */
#include "xfile_text.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Tokens: numbers and words, quoted strings, and the braces. Semicolons and
// commas only separate values, so they are dropped.
struct Tokens {
    // Every token in order; at is the cursor and failed latches on the first mismatch.
    std::vector<std::string> list;
    size_t at = 0;
    bool failed = false;

    // Past the end it returns a static empty string and sets failed, so callers can keep reading
    // without a range check.
    const std::string& next() {
        static const std::string none;
        if (at >= list.size()) {
            failed = true;
            return none;
        }
        return list[at++];
    }
    const std::string& peek() const {
        static const std::string none;
        return at < list.size() ? list[at] : none;
    }
    // The whole token must convert: "1.5" passes, while "1.5x" or an empty token sets failed. The
    // partial value is still returned.
    float number() {
        const std::string& t = next();
        char* end = nullptr;
        float v = std::strtof(t.c_str(), &end);
        if (t.empty() || *end != '\0') failed = true;
        return v;
    }
    int integer() {
        const std::string& t = next();
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || *end != '\0') failed = true;
        return int(v);
    }
    void expect(const char* t) {
        if (next() != t) failed = true;
    }
};

Tokens tokenize(const std::string& text) {
    Tokens tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == ',') {
            ++i;
        } else if (c == '{' || c == '}') {
            tokens.list.emplace_back(1, c);
            ++i;
        } else if (c == '"') {
            // The token keeps both quotes, so "a.bmp" in quotes stays seven characters long. An
            // unclosed quote runs to the end of the text, and i then ends the loop.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) end = text.size();
            tokens.list.push_back(text.substr(i, end - i + 1));
            i = end + 1;
        } else {
            size_t start = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ';' &&
                   text[i] != ',' && text[i] != '{' && text[i] != '}') {
                ++i;
            }
            tokens.list.push_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// After the template word: an optional name, then "{".
void openBlock(Tokens& t) {
    // Anything other than "{" is taken as the block's name and skipped: "Material Red {" skips
    // Red.
    if (t.peek() != "{") t.next();
    t.expect("{");
}

void readMaterial(Tokens& t, TestMaterial& m) {
    openBlock(t);
    // Fields are read in the order Material lists them: four diffuse values, power, three specular
    // values, three emissive values.
    for (float& v : m.diffuse) v = t.number();
    m.power = t.number();
    for (float& v : m.specular) v = t.number();
    for (float& v : m.emissive) v = t.number();
    if (t.peek() == "TextureFilename") {
        t.next();
        openBlock(t);
        std::string name = t.next();
        // The name must be quoted. The quotes are stripped, so the quoted a.bmp is stored as
        // a.bmp.
        if (name.size() < 2 || name.front() != '"') t.failed = true;
        m.texture = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
        t.expect("}");
    }
    t.expect("}");
}

void readFaces(Tokens& t, std::vector<std::array<int, 3>>& faces) {
    // Each face must be prefixed by 3, so only triangles pass. The loop stops on the first
    // failure, so a bad count cannot run on. A count of zero or below reads nothing.
    int count = t.integer();
    for (int i = 0; i < count && !t.failed; ++i) {
        if (t.integer() != 3) t.failed = true;
        std::array<int, 3> f{};
        for (int& k : f) k = t.integer();
        faces.push_back(f);
    }
}

void readMesh(Tokens& t, TestMesh& mesh) {
    openBlock(t);
    int count = t.integer();
    for (int i = 0; i < count && !t.failed; ++i) {
        TestVec3 p;
        p.x = t.number();
        p.y = t.number();
        p.z = t.number();
        mesh.positions.push_back(p);
    }
    readFaces(t, mesh.faces);
    // The optional sub-blocks may come in any order until the mesh's closing brace. Any other word
    // fails.
    while (!t.failed && t.peek() != "}") {
        std::string word = t.next();
        if (word == "MeshNormals") {
            openBlock(t);
            int n = t.integer();
            for (int i = 0; i < n && !t.failed; ++i) {
                TestVec3 v;
                v.x = t.number();
                v.y = t.number();
                v.z = t.number();
                mesh.normals.push_back(v);
            }
            readFaces(t, mesh.normalFaces);
            t.expect("}");
        } else if (word == "MeshTextureCoords") {
            openBlock(t);
            int n = t.integer();
            for (int i = 0; i < n && !t.failed; ++i) {
                float u = t.number();
                float v = t.number();
                mesh.uvs.push_back({u, v});
            }
            t.expect("}");
        } else if (word == "MeshMaterialList") {
            openBlock(t);
            // The material count comes first, then the face count, then one material index per
            // face, then that many Material blocks.
            int materials = t.integer();
            int faces = t.integer();
            for (int i = 0; i < faces && !t.failed; ++i) mesh.faceMaterials.push_back(t.integer());
            for (int i = 0; i < materials && !t.failed; ++i) {
                if (t.next() != "Material") t.failed = true;
                mesh.materials.emplace_back();
                readMaterial(t, mesh.materials.back());
            }
            t.expect("}");
        } else {
            t.failed = true;
        }
    }
    t.expect("}");
}

}  // namespace

bool readTestXFile(const std::string& path, TestMesh& mesh, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string header = "xof 0303txt 0032\n";
    if (text.compare(0, header.size(), header) != 0) {
        error = "bad header";
        return false;
    }
    Tokens t = tokenize(text.substr(header.size()));
    if (t.next() != "Frame") t.failed = true;
    openBlock(t);
    if (t.next() != "FrameTransformMatrix") t.failed = true;
    openBlock(t);
    for (int i = 0; i < 16; ++i) {
        float v = t.number();
        // i % 5 == 0 holds for 0, 5, 10 and 15, the diagonal of the 4x4 matrix. Any value other
        // than an exact identity fails.
        if (v != ((i % 5 == 0) ? 1.0f : 0.0f)) t.failed = true;  // identity
    }
    t.expect("}");
    if (t.next() != "Mesh") t.failed = true;
    readMesh(t, mesh);
    t.expect("}");
    // Tokens left after the frame's closing brace also count as a failure.
    if (t.at != t.list.size()) t.failed = true;
    if (t.failed) {
        // at is the cursor after the failure, so the reported token may lie a little past the real
        // fault.
        error = "parse error near token " + std::to_string(t.at);
        return false;
    }
    int vertexCount = int(mesh.positions.size());
    for (const auto& f : mesh.faces) {
        for (int k : f) {
            if (k < 0 || k >= vertexCount) {
                error = "face index out of range";
                return false;
            }
        }
    }
    // Normals and coordinates are per vertex. Normal faces must equal the faces, so their indices
    // are covered by the range check above.
    if (mesh.faceMaterials.size() != mesh.faces.size() || mesh.normals.size() != mesh.positions.size() ||
        mesh.uvs.size() != mesh.positions.size() || mesh.normalFaces != mesh.faces) {
        error = "normals, coordinates or materials do not match the mesh";
        return false;
    }
    for (int m : mesh.faceMaterials) {
        if (m < 0 || m >= int(mesh.materials.size())) {
            error = "material index out of range";
            return false;
        }
    }
    return true;
}

TestVec3 testSub(TestVec3 a, TestVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TestVec3 testCross(TestVec3 a, TestVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float testDot(TestVec3 a, TestVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TestVec3 faceFrontNormal(const TestMesh& mesh, int f) {
    const auto& i = mesh.faces[size_t(f)];
    TestVec3 a = mesh.positions[size_t(i[0])], b = mesh.positions[size_t(i[1])], c = mesh.positions[size_t(i[2])];
    // The cross product is not normalised: its length is twice the triangle's area.
    return testCross(testSub(b, a), testSub(c, a));
}

TestVec3 faceCentre(const TestMesh& mesh, int f) {
    const auto& i = mesh.faces[size_t(f)];
    TestVec3 a = mesh.positions[size_t(i[0])], b = mesh.positions[size_t(i[1])], c = mesh.positions[size_t(i[2])];
    // The mean of the three corners.
    return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}
