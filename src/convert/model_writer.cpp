/*
 * Appends one object as model text, pairing the mesh's structure with the strings of the loose
 * object it was made from. WriteObject emits the cleaned name, the attribute lines that pass the
 * filter, then the vertex and face blocks. Point and UV numbers are copied as text through the
 * mesh's indices, so no value is rounded by a float conversion. The mesh must therefore come from
 * the same object.
 */
#include "convert/model_writer.h"

#include "convert/float_text.h"

namespace tb::convert {

namespace {

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

}  // namespace

std::string SafeName(std::string_view name, bool* changed) {
    std::string s(name);
    bool any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '{' || c == '}' || c == '"' || c == '\n' || c == '\r') {
            // In Shift-JIS a brace byte can be the second half of a character, so its lead byte
            // goes too; left alone it would pair with the new underscore. Bytes 0x83 0x7B become
            // "__".
            if (i > 0 && (c == '{' || c == '}')) {
                const unsigned char lead = static_cast<unsigned char>(s[i - 1]);
                if ((lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc)) s[i - 1] = '_';
            }
            s[i] = '_';
            any = true;
        }
    }
    for (std::string_view word : {std::string_view("vertex "), std::string_view("face ")}) {
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
            // Only the trailing space is replaced, so "face 2" becomes "face_2" and the length
            // stays the same.
            s[at + word.size() - 1] = '_';
            any = true;
        }
    }
    if (changed) *changed = any;
    return s;
}

bool IsSafeAttribute(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line) {
        if (c == '{' || c == '}' || c == '\n' || c == '\r') return false;
    }
    // The mesh's points already have the mirror applied, so a line mentioning it is not carried
    // over.
    return !Contains(line, "vertex ") && !Contains(line, "face ") && !Contains(line, "Object") &&
           !Contains(line, "mirror");
}

void WriteObject(std::string& out, const LooseObject& object, const MendedObject& mesh,
                 std::string_view eol) {
    out += "Object \"";
    out += SafeName(object.name, nullptr);
    out += "\" {";
    out += eol;
    for (const std::string& a : object.attributes) {
        if (!IsSafeAttribute(a)) continue;
        out += '\t';
        out += a;
        out += eol;
    }
    out += "\tvertex " + std::to_string(mesh.points.size()) + " {";
    out += eol;
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        // Coordinates are flat, three strings per point: source 4 reads entries 12 to 14, and
        // mirrored 5 turns the signs of x and z.
        const size_t from = static_cast<size_t>(mesh.source[i]) * 3;
        out += "\t\t";
        for (size_t k = 0; k < 3; ++k) {
            if (k > 0) out += ' ';
            const std::string& c = object.coordinates[from + k];
            if (mesh.mirrored[i] & (1u << k)) out += Negated(c);
            else out += c;
        }
        out += eol;
    }
    out += "\t}";
    out += eol;
    // Triangles and chain lines share this block, so the count must cover both.
    out += "\tface " + std::to_string(mesh.triangles.size() + mesh.lines.size()) + " {";
    out += eol;
    for (const MendedTriangle& t : mesh.triangles) {
        out += "\t\t3 V(" + std::to_string(t.corners[0]) + ' ' + std::to_string(t.corners[1]) + ' ' +
               std::to_string(t.corners[2]) + ')';
        if (t.material >= 0) out += " M(" + std::to_string(t.material) + ')';
        if (mesh.hasUV) {
            out += " UV(";
            for (int j = 0; j < 3; ++j) {
                if (j > 0) out += ' ';
                // Once the mesh has UVs every triangle writes three pairs; this test also keeps a
                // face of -1 from being used as an index.
                if (t.uvCorner[j] < 0) {
                    out += "0 0";
                    continue;
                }
                const std::vector<std::string>& uv = object.faces[static_cast<size_t>(t.face)].uv;
                const size_t at = static_cast<size_t>(t.uvCorner[j]) * 2;
                out += uv[at] + ' ' + uv[at + 1];
            }
            out += ')';
        }
        out += eol;
    }
    for (const auto& l : mesh.lines) {
        out += "\t\t2 V(" + std::to_string(l[0]) + ' ' + std::to_string(l[1]) + ')';
        out += eol;
    }
    out += "\t}";
    out += eol;
    out += '}';
    out += eol;
}

}  // namespace tb::convert
