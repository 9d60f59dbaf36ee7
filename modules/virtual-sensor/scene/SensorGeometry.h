#pragma once
// The one sensor geometry the virtual sensor has: the frame and field of view of SensorFrame.h at 30
// frames per second, and the projective <-> real-world mapping OpenNI applies with that field of view. Rendering with exactly this mapping means a consumer that converts our depth through
// OpenNI gets the scene's true coordinates back.
#include <cstddef>
#include <cstdint>

#include "SensorFrame.h"
#include "Vec3.h"

namespace corvane::scene {

using corvane::kFrameHeight;
using corvane::kFramePixels;
using corvane::kFrameWidth;
using corvane::kHorizontalFovRad;
using corvane::kVerticalFovRad;
constexpr int kFramesPerSecond = 30;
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
