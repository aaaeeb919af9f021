// Reading an asset with Assimp (glTF 2.0 and .glb, OBJ, FBX, Collada, PLY,
// STL and the other formats it knows) into meshes in the library's axes.
#pragma once

#include <string>
#include <vector>

#include "mqo_from_scene.h"

namespace tumbrel_convert {

struct ImportSettings {
    double scale = 1.0;   // applied after the asset's own unit
    char up = 0;          // 'x', 'y' or 'z' to override the asset's up axis; 0 keeps it
};

// One mesh per mesh instance in the node tree, with the nodes' transforms
// applied. False with *error filled when Assimp cannot read the file.
bool ImportWithAssimp(const std::string& path, const ImportSettings& settings,
                      std::vector<ImportedMesh>& meshes, std::string* notes, std::string* error);

}  // namespace tumbrel_convert
