#include "convert/model_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tb::convert {

namespace {

// The reader rounds the decimal text to double and then to float; the
// shortest float text nearly always survives both roundings, and the
// double's shortest text always does.
float ReadBack(const char* begin, const char* end) {
    double d = 0.0;
    std::from_chars(begin, end, d, std::chars_format::general);
    return static_cast<float>(d);
}

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

}  // namespace

std::string FormatReal(float v) {
    if (v == 0.0f) return std::signbit(v) ? "-0" : "0";
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    const char* digits = buffer[0] == '-' ? buffer + 1 : buffer;
    float back = ReadBack(digits, r.ptr);
    if ((buffer[0] == '-' ? -back : back) == v) return std::string(buffer, r.ptr);
    r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v));
    return std::string(buffer, r.ptr);
}

std::string SafeName(std::string_view name, bool* changed) {
    std::string s(name);
    bool any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '{' || c == '}' || c == '"' || c == '\n' || c == '\r') {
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
    return !Contains(line, "vertex ") && !Contains(line, "face ") && !Contains(line, "Object") &&
           !Contains(line, "mirror");
}

void WriteObject(std::string& out, std::string_view name,
                 const std::vector<std::string>& attributes, const MendedObject& mesh,
                 std::string_view eol) {
    out += "Object \"";
    out += SafeName(name, nullptr);
    out += "\" {";
    out += eol;
    for (const std::string& a : attributes) {
        if (!IsSafeAttribute(a)) continue;
        out += '\t';
        out += a;
        out += eol;
    }
    out += "\tvertex " + std::to_string(mesh.points.size()) + " {";
    out += eol;
    for (const Point3& p : mesh.points) {
        out += "\t\t" + FormatReal(p.x) + ' ' + FormatReal(p.y) + ' ' + FormatReal(p.z);
        out += eol;
    }
    out += "\t}";
    out += eol;
    out += "\tface " + std::to_string(mesh.triangles.size() + mesh.lines.size()) + " {";
    out += eol;
    for (const MendedTriangle& t : mesh.triangles) {
        out += "\t\t3 V(" + std::to_string(t.corners[0]) + ' ' + std::to_string(t.corners[1]) + ' ' +
               std::to_string(t.corners[2]) + ')';
        if (t.material >= 0) out += " M(" + std::to_string(t.material) + ')';
        if (mesh.hasUV) {
            out += " UV(";
            for (int k = 0; k < 6; ++k) {
                if (k > 0) out += ' ';
                out += FormatReal(t.uv[k]);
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
