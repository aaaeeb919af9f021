/*
 * Writes meshes as Metasequoia text, one object for each mesh with its vertex block followed by
 * its face block. Corner and UV lists are written in reverse to turn the winding round. Indices
 * are copied as they are, so they must count points within their own mesh.
 */
#include "mqo_from_scene.h"

#include <charconv>

namespace tumbrel_convert {

namespace {

// to_chars gives the shortest text that reads back as the same float, with a point whatever the
// locale. It writes no terminating zero, hence the explicit end.
std::string Number(float v) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Names go between quotes on one line.
std::string CleanName(const std::string& name, size_t index) {
    std::string s;
    for (char c : name) s += (c == '"' || c == '\n' || c == '\r') ? '_' : c;
    return s.empty() ? "mesh" + std::to_string(index) : s;
}

}  // namespace

std::string MqoFromMeshes(const std::vector<ImportedMesh>& meshes) {
    std::string out = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    for (size_t m = 0; m < meshes.size(); ++m) {
        const ImportedMesh& mesh = meshes[m];
        out += "Object \"" + CleanName(mesh.name, m) + "\" {\n";
        out += "\tvertex " + std::to_string(mesh.positions.size() / 3) + " {\n";
        // Leftover values short of a full point are skipped, matching the count above: 7 floats
        // give 2 points.
        for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            out += "\t\t" + Number(mesh.positions[i]) + ' ' + Number(mesh.positions[i + 1]) + ' ' +
                   Number(mesh.positions[i + 2]) + '\n';
        }
        out += "\t}\n\tface " + std::to_string(mesh.faces.size()) + " {\n";
        for (size_t f = 0; f < mesh.faces.size(); ++f) {
            const std::vector<int>& c = mesh.faces[f];
            out += "\t\t" + std::to_string(c.size()) + " V(";
            // Reversed: counter-clockwise becomes the format's clockwise.
            for (size_t k = c.size(); k-- > 0;) {
                out += std::to_string(c[k]);
                if (k > 0) out += ' ';
            }
            out += ')';
            const std::vector<float>* uv = f < mesh.uvs.size() ? &mesh.uvs[f] : nullptr;
            // UVs are written only with exactly two values for each corner; otherwise the face
            // goes without.
            if (uv && uv->size() == 2 * c.size()) {
                out += " UV(";
                // Same reversed order as V(: corners 4 7 9 are written 9 7 4, and their UV pairs
                // must follow.
                for (size_t k = c.size(); k-- > 0;) {
                    out += Number((*uv)[2 * k]) + ' ' + Number((*uv)[2 * k + 1]);
                    if (k > 0) out += ' ';
                }
                out += ')';
            }
            out += '\n';
        }
        out += "\t}\n}\n";
    }
    return out + "Eof\n";
}

}  // namespace tumbrel_convert
