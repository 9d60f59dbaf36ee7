#pragma once
// Floor plane geometry in OpenNI real-world millimetres (x right, y up, z away from the sensor).

namespace corvane {

struct Vec3f {
  float x;
  float y;
  float z;
};

// Same layout as OpenNI's XnPlane3D: the unit normal, then a point of the plane.
struct FloorPlane {
  Vec3f normal;
  Vec3f point;
};

// The point of the plane nearest the sensor origin: O - ((O - p) . n) * n, in single precision, the
// dot product summed x, then y, then z.
Vec3f cameraFootOf(const FloorPlane& plane);

}  // namespace corvane
