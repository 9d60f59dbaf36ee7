#pragma once
// The depth frames the people benchmarks time: a synthetic room with a crowd walking about, a
// built-in scene, or a recording. Rendered or read in full before anything is timed.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::people::bench {

using Frames = std::vector<std::vector<uint16_t>>;

// people walking back and forth in rows across a room seen from 2.5 m, tilted 25 degrees down,
// with a Kinect-class sensor's noise: 120 frames.
Frames crowd(int people);

// Every frame of the built-in scene or recording called input; empty after a message on standard
// error when it is neither, or a frame cannot be read.
Frames framesOf(const std::string& input);

// The last part of a path, for a table's first column.
std::string shortName(const std::string& input);

// The thread's CPU time in ms: on a shared machine the wall clock also counts the time other
// programs hold the core.
double cpuMs();

}  // namespace corvane::people::bench
