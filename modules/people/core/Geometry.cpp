/*
 * Measures the angle between two planes and turns a camera's fields of view into the spans, tables
 * and pixel area that Projection's accessors read.
 */
#include "Geometry.h"

#include <algorithm>

namespace corvane::people {

float angleBetweenNormals(const Plane& a, const Plane& b) {
  const float cosine = dot(a.normal, b.normal) / (length(a.normal) * length(b.normal));
  // Rounding can push the cosine of parallel normals just past 1, where acos returns NaN; clamped,
  // it gives 0.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

Projection::Projection(const CameraModel& camera)
    : camera_(camera),
      xSpan_(2.0 * std::tan(camera.hFovRad / 2.0)),
      ySpan_(2.0 * std::tan(camera.vFovRad / 2.0)),
      xPerDepth_(static_cast<size_t>(std::max(camera.width, 0))),
      yPerDepth_(static_cast<size_t>(std::max(camera.height, 0))) {
  for (int u = 0; u < camera.width; ++u) {
    // At width 640, column 0 gets -xSpan_ / 2 and column 320 gets 0.
    xPerDepth_[static_cast<size_t>(u)] = static_cast<float>((double(u) / camera.width - 0.5) * xSpan_);
  }
  for (int v = 0; v < camera.height; ++v) {
    yPerDepth_[static_cast<size_t>(v)] = static_cast<float>((0.5 - double(v) / camera.height) * ySpan_);
  }
  areaPerDepthSquared_ =
      camera.width > 0 && camera.height > 0
          ? static_cast<float>(xSpan_ / camera.width * ySpan_ / camera.height)
          : 0.0f;
}

}  // namespace corvane::people
