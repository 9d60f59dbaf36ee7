#pragma once
// Plain geometry of the people module: points and planes in OpenNI real-world millimetres (x right,
// y up, z forward from the sensor) and the depth camera's projective-to-real-world mapping.
#include <cmath>
#include <vector>

#include "RealWorldSpace.h"
#include "SensorFrame.h"

namespace corvane::people {

// Single precision, as the analysis's per-pixel passes want (RealWorldSpace.h says why).
using Vec3 = Vec3f;
using Plane = Planef;

// An offset with its part along the unit normal n removed: how two points lie apart on the floor,
// whatever their heights.
inline Vec3 alongPlane(Vec3 offset, Vec3 n) { return offset - dot(offset, n) * n; }

// Angle between two planes' normals in radians (0 to pi).
float angleBetweenNormals(const Plane& a, const Plane& b);

// The depth camera as OpenNI's depth node describes it: map size and fields of view in radians.
// The defaults are the Kinect-class sensor of SensorFrame.h.
struct CameraModel {
  int width = kFrameWidth;
  int height = kFrameHeight;
  double hFovRad = kHorizontalFovRad;
  double vFovRad = kVerticalFovRad;
};

inline bool operator==(const CameraModel& a, const CameraModel& b) {
  return a.width == b.width && a.height == b.height && a.hFovRad == b.hFovRad && a.vFovRad == b.vFovRad;
}
inline bool operator!=(const CameraModel& a, const CameraModel& b) { return !(a == b); }

// Projective (column u, row v, depth Z in mm) to real world, the way OpenNI converts with the depth
// node's field of view: X = (u/W - 0.5) * Z * 2tan(hFOV/2), Y = (0.5 - v/H) * Z * 2tan(vFOV/2).
// The per-column and per-row factors are computed once, so a conversion is two multiplications.
class Projection {
 public:
  explicit Projection(const CameraModel& camera);

  const CameraModel& camera() const { return camera_; }
  int width() const { return camera_.width; }
  int height() const { return camera_.height; }
  int pixelCount() const { return camera_.width * camera_.height; }

  // X / Z of column u and Y / Z of row v.
  float xPerDepth(int u) const { return xPerDepth_[static_cast<size_t>(u)]; }
  float yPerDepth(int v) const { return yPerDepth_[static_cast<size_t>(v)]; }
  // The same at a fractional column or row. Both are linear in u and v, so the mean X of pixels is
  // xPerDepthAt(sum(u * Z) / sum(Z)) * mean(Z): whole-number sums, exact in any order.
  float xPerDepthAt(double u) const { return static_cast<float>((u / camera_.width - 0.5) * xSpan_); }
  float yPerDepthAt(double v) const { return static_cast<float>((0.5 - v / camera_.height) * ySpan_); }

  Vec3 toWorld(int u, int v, float depthMm) const {
    return {xPerDepth(u) * depthMm, yPerDepth(v) * depthMm, depthMm};
  }

  // Real-world area in mm^2 that one pixel covers on a surface facing the sensor at depth Z is
  // areaPerDepthSquared() * Z * Z.
  float areaPerDepthSquared() const { return areaPerDepthSquared_; }

 private:
  CameraModel camera_;
  double xSpan_;  // 2 tan(hFOV / 2)
  double ySpan_;
  std::vector<float> xPerDepth_;
  std::vector<float> yPerDepth_;
  float areaPerDepthSquared_;
};

}  // namespace corvane::people
