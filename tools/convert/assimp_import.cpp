/*
 * Turns an asset file read by Assimp into a flat list of meshes with y up. ImportWithAssimp picks
 * a basis from the caller's up axis or, for FBX, from the file's metadata, and puts the scale in
 * front of it. Collect then walks the node tree, carrying the product of all transforms down, and
 * copies each triangle or polygon mesh with its points already transformed. Notes for the user
 * gather in one string along the way, a line for each.
 */
#include "assimp_import.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace tumbrel_convert {

namespace {

using Mat = std::array<double, 16>;  // row-major, column vectors: p' = M p

Mat FromAssimp(const aiMatrix4x4& m) {
    return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
            m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

// With column vectors the product applies b first and a second, so Multiply(parent, local) takes a
// point through the node's own transform before its parent's.
Mat Multiply(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    }
    return r;
}

Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Determinant of the upper left 3x3 part; translation plays no role. A negative value means the
// transform mirrors.
double Determinant3(const Mat& m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// The axes turn that puts the given up axis on y (a rotation, so winding
// is kept).
Mat UpToY(char up) {
    // x' = x, y' = z, z' = -y: the point (0, 0, 1) goes to (0, 1, 0).
    if (up == 'z') return {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    // x' = -y, y' = x, z' = z: the point (1, 0, 0) goes to (0, 1, 0).
    if (up == 'x') return {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return Identity();
}

// When the key is absent, *value is left alone, so a caller can set its default beforehand.
bool MetaInt(const aiScene* scene, const char* key, int* value) {
    if (!scene->mMetaData) return false;
    int32_t v = 0;
    if (!scene->mMetaData->Get(key, v)) return false;
    *value = v;
    return true;
}

// FBX files state their axes (which file axis is up, front and right,
// each with a sign); Assimp reports them without applying them.
bool FbxAxes(const aiScene* scene, Mat* basis, std::string* notes) {
    // The defaults describe y up, z front and x to the side, which gives the identity. Only UpAxis
    // is required; each other key falls back on its own.
    int up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    if (!MetaInt(scene, "UpAxis", &up)) return false;
    MetaInt(scene, "UpAxisSign", &upSign);
    MetaInt(scene, "FrontAxis", &front);
    MetaInt(scene, "FrontAxisSign", &frontSign);
    MetaInt(scene, "CoordAxis", &coord);
    MetaInt(scene, "CoordAxisSign", &coordSign);
    // The three axes must be 0, 1 and 2 in some order, or two rows would read the same file axis
    // and flatten the model. On refusal *basis keeps the caller's value.
    if (up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2 || up == front ||
        up == coord || front == coord) {
        return false;
    }
    Mat m{};
    m[15] = 1.0;
    // Each row picks one file axis with its sign. With up 2, front 1 with sign -1 and coord 0, a
    // point (x, y, z) becomes (x, z, -y), the same turn as UpToY('z'). Other signs can make this a
    // mirror, which Collect notices through the determinant.
    m[4 * 0 + coord] = coordSign < 0 ? -1.0 : 1.0;
    m[4 * 1 + up] = upSign < 0 ? -1.0 : 1.0;
    m[4 * 2 + front] = frontSign < 0 ? -1.0 : 1.0;
    *basis = m;
    if (up != 1 || upSign < 0) *notes += "the asset's up axis turned to y\n";
    return true;
}

bool HasExtension(const std::string& path, const char* ext) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e == ext;
}

void Collect(const aiScene* scene, const aiNode* node, const Mat& parent,
             std::vector<ImportedMesh>& meshes, int depth) {
    // The root has depth 0; a node deeper than 256 is skipped with its whole subtree, which bounds
    // the recursion.
    if (!node || depth > 256) return;
    const Mat world = Multiply(parent, FromAssimp(node->mTransformation));
    // A mirroring transform turns counter-clockwise faces clockwise, so their corners must be read
    // backwards below. The test uses the full product, so two mirrors on the way down cancel out.
    const bool flips = Determinant3(world) < 0.0;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (node->mMeshes[i] >= scene->mNumMeshes) continue;
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        if (!mesh || !(mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) {
            continue;
        }
        // A mesh used by two nodes is copied twice, each time with that node's transform.
        ImportedMesh out;
        out.name = mesh->mName.length > 0 ? mesh->mName.C_Str() : node->mName.C_Str();
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            for (int r = 0; r < 3; ++r) {
                const double x = world[4 * r] * p.x + world[4 * r + 1] * p.y +
                                 world[4 * r + 2] * p.z + world[4 * r + 3];
                out.positions.push_back(static_cast<float>(x));
            }
        }
        // Only the first texture coordinate set is used; the pointer is null when the mesh has
        // none.
        const aiVector3D* tex = mesh->mTextureCoords[0];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices < 3) continue;
            std::vector<int> corners;
            std::vector<float> uv;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                // A mirrored triangle stored as 0 1 2 is read as 2 1 0. Corner and UV come from
                // the same idx, so they stay paired.
                const unsigned idx = face.mIndices[flips ? face.mNumIndices - 1 - k : k];
                // The index needs no remapping, because every vertex of the mesh was pushed above
                // in its own order.
                corners.push_back(static_cast<int>(idx));
                if (tex && idx < mesh->mNumVertices) {
                    uv.push_back(tex[idx].x);
                    uv.push_back(tex[idx].y);
                }
            }
            // uvs gets an entry for each face, even an empty one, so both lists share the same
            // index.
            out.faces.push_back(std::move(corners));
            out.uvs.push_back(std::move(uv));
        }
        if (!out.faces.empty()) meshes.push_back(std::move(out));
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) {
        Collect(scene, node->mChildren[c], world, meshes, depth + 1);
    }
}

}  // namespace

bool ImportWithAssimp(const std::string& path, const ImportSettings& settings,
                      std::vector<ImportedMesh>& meshes, std::string* notes, std::string* error) {
    Assimp::Importer importer;
    // Makes the SortByPType step below drop points and lines, which have no surface.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Normals, tangents and colours are dropped so that corners at the same
    // place (with the same texture coordinates) are joined into one
    // connected surface: STL and many glTF files store corners per face.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS,
                                aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                    aiComponent_COLORS | aiComponent_BONEWEIGHTS);
    // UVs with v downward, as the Metasequoia format has them.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_RemoveComponent | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                  aiProcess_FlipUVs | aiProcess_ValidateDataStructure);
    // The importer owns the scene and frees it on return, so everything kept must be copied out
    // before then.
    if (!scene || !scene->mRootNode) {
        *error = importer.GetErrorString();
        if (error->empty()) *error = "Assimp cannot read it";
        return false;
    }
    Mat basis = Identity();
    // An up axis given by the caller replaces the FBX axes; the two are never combined.
    if (settings.up != 0) {
        basis = UpToY(settings.up);
        if (settings.up != 'y') *notes += std::string("up axis ") + settings.up + " turned to y\n";
    } else if (HasExtension(path, "fbx")) {
        // The result can be ignored: on false, basis is still the identity.
        FbxAxes(scene, &basis, notes);
    }
    // Units are the asset's own; say what they are when it tells.
    double unit = 0.0;
    // The unit goes into the note only; no position is multiplied by it here.
    if (scene->mMetaData && scene->mMetaData->Get("UnitScaleFactor", unit) && unit > 0.0) {
        char text[96];
        std::snprintf(text, sizeof text, "the asset's unit is %g cm (use --scale to resize)\n", unit);
        *notes += text;
    } else if (HasExtension(path, "gltf") || HasExtension(path, "glb")) {
        *notes += "glTF positions are in metres (the library's models are tens of units across; "
                  "use --scale to resize)\n";
    }
    Mat scale = Identity();
    // The last diagonal element stays 1. As the scale is the outermost factor, node translations
    // grow too: with scale 2, a point at 1 under a node moved by 5 ends at 12.
    scale[0] = scale[5] = scale[10] = settings.scale;
    Collect(scene, scene->mRootNode, Multiply(scale, basis), meshes, 0);
    if (settings.scale != 1.0) {
        char text[64];
        std::snprintf(text, sizeof text, "scaled by %g\n", settings.scale);
        *notes += text;
    }
    return true;
}

}  // namespace tumbrel_convert
