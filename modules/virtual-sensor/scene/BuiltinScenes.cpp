/*
 * Finds scenes by a linear search of the embedded table, with exact, case-sensitive names. The
 * text is parsed anew on each load and nothing is cached.
 */
#include "BuiltinScenes.h"

#include <algorithm>

#include "BuiltinSceneTexts.h"
#include "SceneParser.h"

namespace corvane::scene {

std::vector<std::string> builtinSceneNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kEmbeddedSceneCount; ++i) names.emplace_back(kEmbeddedScenes[i].name);
  std::sort(names.begin(), names.end());
  return names;
}

const char* builtinSceneText(const std::string& name) {
  for (std::size_t i = 0; i < kEmbeddedSceneCount; ++i) {
    if (name == kEmbeddedScenes[i].name) return kEmbeddedScenes[i].text;
  }
  return nullptr;
}

Result<Scene> loadBuiltinScene(const std::string& name) {
  const char* text = builtinSceneText(name);
  if (text == nullptr) {
    std::string known;
    // The separator goes in front of each name but the first, so "a" and "b" become "a, b".
    for (const auto& n : builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
    return Result<Scene>::failure("no built-in scene named \"" + name + "\" (built-in scenes: " + known + ")");
  }
  return parseScene(text, "built-in scene " + name, name);
}

}  // namespace corvane::scene
