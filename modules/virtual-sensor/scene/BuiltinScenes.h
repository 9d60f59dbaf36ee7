#pragma once
// The built-in scenes: the JSON files of scenes/, compiled into this library, found by name (the file
// name without ".json").
#include <string>
#include <vector>

#include "Result.h"
#include "SceneModel.h"

namespace corvane::scene {

// Sorted names of every built-in scene.
std::vector<std::string> builtinSceneNames();

// Parses the named built-in scene; an unknown name is refused with the list of known ones.
Result<Scene> loadBuiltinScene(const std::string& name);

// The JSON text of a built-in scene, or nullptr.
const char* builtinSceneText(const std::string& name);

}  // namespace corvane::scene
