// PNG output through libpng.
#pragma once

#include <string>

#include "render.h"

namespace sim {

// Writes image as an 8-bit RGB PNG. The file appears whole or not at all
// (written beside it first, then renamed). False with *error on failure.
bool WritePng(const std::string& path, const Image& image, std::string* error);

}  // namespace sim
