// What the viewer shows: a scene file of the scene runner, or one model
// file dropped onto the floor in front of the camera.
#pragma once

#include <string>

#include "scene.h"

namespace view {

// A path ending in .mqo (any case) is a model; anything else a scene.
bool IsModelPath(const std::string& path);

// Loads a scene file, or builds a scene that drops the model a little
// above the floor with the camera looking at it. False with error.
bool LoadViewerScene(const std::string& path, sim::Scene& scene, std::string& error);

}  // namespace view
