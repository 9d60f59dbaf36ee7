#pragma once
// Floor plane geometry in OpenNI real-world millimetres (x right, y up, z away from the sensor), in
// single precision as the tracker computes its figures (RealWorldSpace.h).
#include "RealWorldSpace.h"

namespace corvane {

// The floor as the scene analyzer reports it: the unit normal, then a point of the plane.
using FloorPlane = Planef;

// The point of the plane nearest the sensor origin: O - ((O - p) . n) * n, in single precision, the
// dot product summed x, then y, then z.
Vec3f cameraFootOf(const FloorPlane& plane);

}  // namespace corvane
