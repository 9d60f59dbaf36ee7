#pragma once
// The embedded scene texts, generated at build time from scenes/*.json (EmbedScenes.cmake).
#include <cstddef>

namespace corvane::scene {

struct EmbeddedScene {
  const char* name;
  const char* text;
};

extern const EmbeddedScene kEmbeddedScenes[];
extern const std::size_t kEmbeddedSceneCount;

}  // namespace corvane::scene
