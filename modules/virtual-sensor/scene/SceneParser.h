#pragma once
// Scene descriptions: JSON text to a Scene. These files are outside input, so every malformed
// description (bad JSON, a missing or unknown key, a wrong type, a value out of range, a sensor outside
// its room) is refused with one line naming the source, the place in the description and the fault.
//
// Format (lengths in mm, times in s, angles in degrees; keys marked ? are optional; scenes/README.md
// says what each one does):
// {
//   "description"?: "text",
//   "lengthS": 60, "startS"?: 0, "loop"?: false, "seed"?: 1,
//   "sensor": {"xMm"?: 0, "zMm"?: 0, "heightMm": 2500, "tiltDownDeg"?: 0, "yawDeg"?: 0, "rollDeg"?: 0},
//   "room": {"xMinMm": -4000, "xMaxMm": 4000, "zMinMm": -500, "zMaxMm": 8000, "ceilingMm": 3000},
//   "furniture"?: [{"name"?: "sofa", "xMm": 0, "zMm": 5000, "widthMm": 2000, "depthMm": 900,
//                   "heightMm": 850, "bottomMm"?: 0, "yawDeg"?: 0, "pivotAcrossMm"?: 0,
//                   "pivotAlongMm"?: 0, "dropout"?: 0,
//                   "keys"?: [{"atS": 0, "xMm": 0, "zMm": 5000, "yawDeg"?: 0}, ...],
//                   "holds"?: [{"person": 1, "fromS": 2, "untilS": 6, "liftMm"?: 0, "turnDeg"?: 0}, ...]}],
//                  (a box with keys leaves out xMm, zMm and yawDeg; keys and holds do not mix)
//   "people"?: [{"name"?: "a", "heightMm": 1750, "speedMmPerS"?: 1200, "enterS"?: 0,
//                "leaveAtEnd"?: true, "facingDeg"?: 0, "leanDeg"?: 0, "swayMm"?: 0,
//                "path": [{"xMm": -3000, "zMm": 4000, "pauseS"?: 0, "facingDeg"?: 0}, ...]}],
//   "noise"?: {"enabled"?, "minRangeMm"?, "maxRangeMm"?, "baselineMm"?, "disparityStepPx"?,
//              "jitterPx"?, "edgeGapRatio"?, "edgeHoleProbability"?}
// }
#include <string>

#include "Result.h"
#include "SceneModel.h"

namespace corvane::scene {

// sourceName names the text in messages (a file path, or "built-in scene demo"); name becomes the
// scene's name.
Result<Scene> parseScene(const std::string& text, const std::string& sourceName, const std::string& name);

// Reads and parses a scene file; the scene is named after the file without its directory and ".json".
Result<Scene> loadSceneFile(const std::string& path);

}  // namespace corvane::scene
