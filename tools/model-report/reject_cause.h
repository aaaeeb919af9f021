// Why a modeller's object does not load as they see it, told from the
// object's text: the layouts of modelling tools that the library's reader
// does not follow, each of which tumbrel-convert mends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/model_file.h"

namespace tumbrel_inspect {

// For an object the reader rejected: the causes found in its text (a
// block before the face block, a binary vertex chunk, faces of 5 or more
// corners, face lines not indented by two characters, line faces before
// triangles, brace bytes in its name). Empty when none is recognised.
std::vector<std::string> RejectCauses(std::string_view objectText);

// For an accepted object: what the reader leaves out of the shape
// (4-corner faces read as one triangle, a mirror not applied).
std::vector<std::string> AcceptedLosses(std::string_view objectText);

// The line suggesting the converter.
std::string ConvertSuggestion(const char* path);

// Prints object index's causes (rejected) or losses (accepted), one
// indented line each, then the suggestion when there is any.
void PrintCauses(const tb::ModelFile& file, int32_t index, bool rejected, const char* path);

}  // namespace tumbrel_inspect
