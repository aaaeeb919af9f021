// Writing objects in the layout the library's model reader accepts: the
// object line, its plain attribute lines, a "vertex" block and a "face"
// block as its first two blocks, face lines indented by two tabs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/mend.h"

namespace tb::convert {

// The name with the bytes that would mislead the reader replaced: quotes
// and braces (and a Shift-JIS lead byte before a brace), and the space in
// "vertex " and "face ". *changed tells whether anything was replaced.
std::string SafeName(std::string_view name, bool* changed);

// Attribute lines the reader cannot trip over (no braces, no "vertex " or
// "face ", no "Object" keyword); the others are left out.
bool IsSafeAttribute(std::string_view line);

// The object's numbers are written as the modeller wrote them (signs
// turned for mirrored points), so the reader reads the modeller's values.
void WriteObject(std::string& out, const LooseObject& object, const MendedObject& mesh,
                 std::string_view eol);

}  // namespace tb::convert
