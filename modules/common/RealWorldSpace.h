#pragma once
// Points, directions and planes in OpenNI real-world millimetres (x right, y up, z forward from the
// sensor): one vector type and one plane type for the tracker, the people analysis and the scene
// code, in the precision each needs.
//
// Precision, on purpose:
// - Vec3f / Planef, single: what OpenNI hands over (XnPoint3D, XnPlane3D are float), the precision
//   in which the tracker computes its floor and track figures (their order of sums is fixed), and
//   the people analysis's per-pixel passes, which vectorise in floats.
// - Vec3d / Planed, double: the scene model and the renderer, which make the ground truth the
//   people analysis is scored against; its rendered depth and labels are defined by double
//   arithmetic, so they stay in double.
//
// The arithmetic is defined as friends of the types, so it is found by argument-dependent lookup
// from any namespace and converts scalars as plain functions would (0.5 * v works for floats).
#include <cmath>

namespace corvane {

template <typename T>
struct BasicVec3 {
  T x = 0;
  T y = 0;
  T z = 0;

  friend BasicVec3 operator+(BasicVec3 a, BasicVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend BasicVec3 operator-(BasicVec3 a, BasicVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend BasicVec3 operator*(T s, BasicVec3 a) { return {s * a.x, s * a.y, s * a.z}; }
  friend T dot(BasicVec3 a, BasicVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  friend BasicVec3 cross(BasicVec3 a, BasicVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  friend T length(BasicVec3 a) { return std::sqrt(dot(a, a)); }
};

// A plane as OpenNI reports a floor (XnPlane3D's layout): a unit normal, then a point of the plane.
template <typename T>
struct BasicPlane {
  BasicVec3<T> normal;
  BasicVec3<T> point;
};

// Positive on the side the normal points to (above a floor). A template beside the types, not a
// friend, so that signedDistance({normal, point}, p) finds it through p.
template <typename T>
T signedDistance(const BasicPlane<T>& plane, BasicVec3<T> p) {
  return dot(plane.normal, p - plane.point);
}

using Vec3f = BasicVec3<float>;
using Planef = BasicPlane<float>;
using Vec3d = BasicVec3<double>;
using Planed = BasicPlane<double>;

}  // namespace corvane
