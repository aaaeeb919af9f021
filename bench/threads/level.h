// The scenes of the thread benchmark, built through the exports.
#pragma once

#include <string>

namespace bench {

// A game level: heaps of 32 cubes of side 20 on a square grid of plots
// 200 apart, every other heap a neat stack (it falls asleep soon) and the
// rest a jumble of turned cubes that topples; a jointed chain on every
// eighth plot.
// About n bodies in all.
void BuildLevel(int n, const std::string& modelDir);

// One pile: n cubes in a k x k grid per layer (k the smallest integer with
// k^3 >= n, at most 10), centres 1.5 sides apart, the lowest layer 1.5
// sides up; side 20 (the game's scale) or 2 (a stress case).
void BuildPile(int n, int side, const std::string& modelDir);

}  // namespace bench
