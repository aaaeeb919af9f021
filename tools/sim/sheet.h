// A sheet of frames: pictures of a run side by side, each labelled with
// the step it shows.
#pragma once

#include <string>
#include <vector>

#include "render.h"

namespace sim {

// Tiles the frames (all of one size) in rows of `columns`, with a margin,
// and writes each label in the frame's top-left corner.
Image MakeSheet(const std::vector<Image>& frames, const std::vector<std::string>& labels,
                int columns);

// Writes text (digits, lowercase letters of "step" and blanks; other
// characters are left out) at (x, y) with pixels of size scale.
void DrawLabel(Image& image, int x, int y, const std::string& text, int scale);

// Evenly spaced steps from 0 to totalSteps inclusive, count of them (the
// first frame shows the start, the last the end of the run); fewer when
// the run has fewer steps than frames, never the same step twice.
std::vector<long long> FrameSteps(long long totalSteps, int count);

}  // namespace sim
