#pragma once
// The one depth sensor geometry the whole project assumes: a Kinect-class sensor's 640 x 480 map,
// row-major (index = row * kFrameWidth + column), and the field of view such a sensor reports
// through OpenNI. The virtual sensor renders with it, the tracker's maps have its size, and the
// people analysis takes it as the camera it expects until the depth node says otherwise.
#include <cstddef>

namespace corvane {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::size_t kFramePixels = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;

// Radians, as XnFieldOfView holds them (double there too).
constexpr double kHorizontalFovRad = 1.0144686707507438;
constexpr double kVerticalFovRad = 0.78980943449644714;

}  // namespace corvane
