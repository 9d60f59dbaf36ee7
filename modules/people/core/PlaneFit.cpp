/*
 * Reduces a stream of points to running sums and solves those for a plane. add() grows a count,
 * three coordinate sums and six product sums, so no point is stored. fit() turns them into mean
 * and covariance, and jacobiEigen overwrites that covariance with its diagonal form. fit() changes
 * no member, so points may be added after it and the fit repeated.
 */
#include "PlaneFit.h"

#include <algorithm>
#include <cmath>

namespace corvane::people {
namespace {

// Eigen decomposition of a symmetric 3 x 3 matrix by cyclic Jacobi rotations. On return the diagonal
// of a holds the eigenvalues and the columns of vectors the eigenvectors.
void jacobiEigen(double a[3][3], double vectors[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
  }
  // Each sweep shrinks the off-diagonal part quadratically; 20 sweeps is far more than a 3 x 3 needs.
  for (int sweep = 0; sweep < 20; ++sweep) {
    const double offDiagonal = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    const double diagonal = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
    // Relative to the diagonal, so the points' scale does not matter; an all-zero matrix returns
    // at once.
    if (offDiagonal <= 1e-15 * diagonal) return;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        // The smaller root for t keeps the rotation within 45 degrees. With both diagonal entries
        // 2 and a[p][q] 1: theta 0, t 1, eigenvalues 1 and 3.
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p];
          const double akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // Rows after columns: both passes together keep a symmetric and bring a[p][q] to zero.
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k];
          const double aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = vectors[k][p];
          const double vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

}  // namespace

void PlaneAccumulator::add(Vec3 p) {
  ++count_;
  sum_[0] += p.x;
  sum_[1] += p.y;
  sum_[2] += p.z;
  // The cast comes before the product: 5001 * 5001 = 25010001 is already inexact in float.
  sumProducts_[0] += double(p.x) * p.x;
  sumProducts_[1] += double(p.x) * p.y;
  sumProducts_[2] += double(p.x) * p.z;
  sumProducts_[3] += double(p.y) * p.y;
  sumProducts_[4] += double(p.y) * p.z;
  sumProducts_[5] += double(p.z) * p.z;
}

std::optional<PlaneFit> PlaneAccumulator::fit() const {
  if (count_ < 3) return std::nullopt;
  const double n = count_;
  const double mean[3] = {sum_[0] / n, sum_[1] / n, sum_[2] / n};
  double cov[3][3];
  // Mean of products minus product of means: x of 1, 2, 3 gives 14/3 - 4 = 2/3.
  cov[0][0] = sumProducts_[0] / n - mean[0] * mean[0];
  cov[0][1] = cov[1][0] = sumProducts_[1] / n - mean[0] * mean[1];
  cov[0][2] = cov[2][0] = sumProducts_[2] / n - mean[0] * mean[2];
  cov[1][1] = sumProducts_[3] / n - mean[1] * mean[1];
  cov[1][2] = cov[2][1] = sumProducts_[4] / n - mean[1] * mean[2];
  cov[2][2] = sumProducts_[5] / n - mean[2] * mean[2];
  double vectors[3][3];
  jacobiEigen(cov, vectors);

  // Sorts indices, as each eigenvalue must stay paired with its column of vectors.
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return cov[a][a] < cov[b][b]; });
  // Rounding can leave a tiny negative eigenvalue, which would break the square root below.
  const double middle = std::max(cov[order[1]][order[1]], 0.0);
  // Points on a line leave two eigenvalues near zero: no plane is defined.
  if (middle <= 1e-6 * std::max(cov[order[2]][order[2]], 1e-30)) return std::nullopt;

  // The normal's sign is arbitrary; callers needing a certain side must orient it.
  const int k = order[0];
  Vec3 normal{static_cast<float>(vectors[0][k]), static_cast<float>(vectors[1][k]),
              static_cast<float>(vectors[2][k])};
  const float norm = length(normal);
  // Written negated so that NaN is rejected too.
  if (!(norm > 0.0f)) return std::nullopt;
  normal = (1.0f / norm) * normal;

  PlaneFit result;
  result.plane.normal = normal;
  result.plane.point = {static_cast<float>(mean[0]), static_cast<float>(mean[1]), static_cast<float>(mean[2])};
  result.minorSpreadMm = static_cast<float>(std::sqrt(middle));
  return result;
}

}  // namespace corvane::people
