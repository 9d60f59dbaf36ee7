#pragma once
// The one sensor geometry the virtual sensor has: 640 x 480 at 30 frames per second with a
// Kinect-class field of view, and the projective <-> real-world mapping OpenNI applies with that field
// of view. Rendering with exactly this mapping means a consumer that converts our depth through
// OpenNI gets the scene's true coordinates back.
#include <cstddef>
#include <cstdint>

#include "Vec3.h"

namespace corvane::scene {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::size_t kFramePixels = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;
constexpr int kFramesPerSecond = 30;
// Kinect-class field of view, radians, as such a sensor reports it through OpenNI.
constexpr double kHorizontalFovRad = 1.0144686707507438;
constexpr double kVerticalFovRad = 0.78980943449644714;
// The largest depth value the device reports, millimetres.
constexpr uint16_t kDeviceMaxDepthMm = 10000;

// Real-world point (mm; x right, y up, z forward from the sensor) of pixel (column u, row v) at depth
// z, the same arithmetic as OpenNI's projective-to-real-world conversion.
Vec3 projectiveToRealWorld(double u, double v, double depthMm);

// Pixel coordinates (column, row, depth) of a real-world point with z > 0.
Vec3 realWorldToProjective(Vec3 realWorld);

// Direction of the ray through pixel (u, v), scaled so that its z is 1: a point at depth Z on the ray
// is Z times this vector. Linear in u and v, which the renderer relies on.
Vec3 pixelRay(double u, double v);

}  // namespace corvane::scene
