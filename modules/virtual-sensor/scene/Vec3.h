#pragma once
// The scene code's vector and plane, in millimetres: the shared real-world types in double precision
// (RealWorldSpace.h says why the scene model and the renderer keep double).
#include "RealWorldSpace.h"

namespace corvane::scene {

using Vec3 = Vec3d;
using Plane = Planed;

}  // namespace corvane::scene
