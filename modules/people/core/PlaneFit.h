#pragma once
// Least-squares plane through a set of points: the normal is the eigenvector of the points'
// covariance with the smallest eigenvalue (total least squares, so a tilted plane is fitted as well
// as a level one). Sums are kept in double so millions of millimetre-sized values lose nothing.
// Cost: constant per added point, one 3 x 3 Jacobi eigen solve per fit. Fails (no result) with fewer
// than three points or when the points lie on a line.
#include <optional>

#include "Geometry.h"

namespace corvane::people {

struct PlaneFit {
  Plane plane;           // unit normal, point = centroid of the points
  float minorSpreadMm;   // standard deviation along the narrower in-plane axis
};

class PlaneAccumulator {
 public:
  void add(Vec3 p);
  int count() const { return count_; }
  std::optional<PlaneFit> fit() const;

 private:
  int count_ = 0;
  double sum_[3] = {0, 0, 0};
  double sumProducts_[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, xz, yy, yz, zz
};

}  // namespace corvane::people
