#include "SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BodyModel.h"

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRoomFaces = 6;
// Nothing closer to the sensor than this is drawn, mm; it keeps shapes that reach behind the sensor
// from dividing by zero.
constexpr double kNearMm = 1.0;

// Ray of pixel (u, v) is (kRayX * u + kRayX0, kRayY * v + kRayY0, 1), the linear form of pixelRay().
const Vec3 kRayOrigin = pixelRay(0, 0);
const double kRayX = pixelRay(1, 0).x - kRayOrigin.x;
const double kRayY = pixelRay(0, 1).y - kRayOrigin.y;
const double kRayX0 = kRayOrigin.x;
const double kRayY0 = kRayOrigin.y;

struct PixelRect {
  int u0, u1, v0, v1;  // inclusive
};

// A pixel coordinate as an int, clamped to [low, high] before the conversion can overflow.
int clampedPixel(double x, int low, int high) {
  return static_cast<int>(std::min(std::max(x, static_cast<double>(low)), static_cast<double>(high)));
}

// Screen rectangle that holds the projection of a convex shape given by its corner points (sensor
// coordinates). False when the shape is wholly behind the sensor or off screen; the whole screen when it
// reaches behind the sensor.
bool pointsRect(const Vec3* points, int count, PixelRect& rect) {
  double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
  int behind = 0;
  for (int k = 0; k < count; ++k) {
    const Vec3& p = points[k];
    if (p.z <= kNearMm) {
      ++behind;
      continue;
    }
    // kRayY is negative: rows grow downwards while y grows upwards.
    const double u = (p.x / p.z - kRayX0) / kRayX, v = (p.y / p.z - kRayY0) / kRayY;
    uMin = std::min(uMin, u);
    uMax = std::max(uMax, u);
    vMin = std::min(vMin, v);
    vMax = std::max(vMax, v);
  }
  if (behind == count) return false;
  if (behind > 0) {
    rect = {0, kFrameWidth - 1, 0, kFrameHeight - 1};
    return true;
  }
  if (uMax < 0 || vMax < 0 || uMin > kFrameWidth - 1 || vMin > kFrameHeight - 1) return false;
  rect.u0 = clampedPixel(std::floor(uMin) - 1, 0, kFrameWidth - 1);
  rect.u1 = clampedPixel(std::ceil(uMax) + 1, 0, kFrameWidth - 1);
  rect.v0 = clampedPixel(std::floor(vMin) - 1, 0, kFrameHeight - 1);
  rect.v1 = clampedPixel(std::ceil(vMax) + 1, 0, kFrameHeight - 1);
  return true;
}

// Screen rectangle of an axis-aligned box in sensor coordinates.
bool alignedBoxRect(Vec3 lo, Vec3 hi, PixelRect& rect) {
  Vec3 corners[8];
  for (int k = 0; k < 8; ++k) {
    corners[k] = {(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
  }
  return pointsRect(corners, 8, rect);
}

// Dropout of a body surface seen at a grazing angle: none while the cosine of the angle between the
// view ray and the surface normal is at least cosFrom, rising by perCos per unit of cosine below it, to
// at most most.
struct Grazing {
  double cosFromSquared;
  double cosFrom;
  double perCos;
  double most;
};

// The buffers a shape is drawn into, kFramePixels each, and what the shape writes there; grazing is
// null for shapes without grazing dropout.
struct Target {
  float* depth;
  uint16_t* labels;
  float* holeChance;
  uint16_t label;
  float surfaceHoleChance;
  const Grazing* grazing;
};

// Where a ray meets a shape: the depth (negative for a miss), and the squared cosine of the angle
// between the ray and the surface normal there as a fraction, cosNumerator / cosDenominator, so that
// the division is made only for pixels that are drawn at a grazing angle.
struct RayHit {
  double depthMm;
  double cosNumerator;
  double cosDenominator;
};
constexpr double kFacing = 1.0;  // cosine numerator and denominator of a surface facing the ray

// A quadratic c2 X^2 + c1 X + c0 in the ray's X (the x of the ray with z = 1) along one row.
struct RowQuadratic {
  double c2, c1, c0;
};

// The columns of a row (within [u0, u1]) where a shape can be hit, given the quadratic in X that is
// negative wherever the ray misses it. Wholly conservative: where the quadratic does not open
// downwards the whole span is kept.
bool hitColumns(const RowQuadratic& q, int& u0, int& u1) {
  if (q.c2 >= 0) return true;
  const double disc = q.c1 * q.c1 - 4 * q.c2 * q.c0;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  const double xLow = (-q.c1 + root) / (2 * q.c2), xHigh = (-q.c1 - root) / (2 * q.c2);
  // kRayX is positive: u grows with X. One pixel of margin for rounding.
  const double low = std::floor((xLow - kRayX0) / kRayX) - 1, high = std::ceil((xHigh - kRayX0) / kRayX) + 1;
  if (high < u0 || low > u1) return false;
  u0 = std::max(u0, clampedPixel(low, u0, u1));
  u1 = std::min(u1, clampedPixel(high, u0, u1));
  return u0 <= u1;
}

// Ray-casts one shape over its rectangle: hit(d) gives the RayHit where the ray d (z = 1) meets the
// shape; rowBound(Y, u0, u1) narrows a row's columns to those the
// shape can cover, or says there are none. Pixels already nearer than nearestMm, the shape's nearest
// depth, are left alone without a test.
template <class Hit, class RowBound>
void rasterise(const PixelRect& rect, double nearestMm, const Target& target, Hit hit, RowBound rowBound) {
  const float nearest = static_cast<float>(nearestMm);
  for (int v = rect.v0; v <= rect.v1; ++v) {
    const double dy = kRayY * v + kRayY0;
    int u0 = rect.u0, u1 = rect.u1;
    if (!rowBound(dy, u0, u1)) continue;
    const std::size_t row = static_cast<std::size_t>(v) * kFrameWidth;
    for (int u = u0; u <= u1; ++u) {
      const std::size_t i = row + u;
      if (target.depth[i] <= nearest) continue;
      const RayHit h = hit(Vec3{kRayX * u + kRayX0, dy, 1.0});
      if (h.depthMm > kNearMm && h.depthMm < target.depth[i]) {
        target.depth[i] = static_cast<float>(h.depthMm);
        target.labels[i] = target.label;
        double chance = target.surfaceHoleChance;
        const Grazing* g = target.grazing;
        if (g && h.cosNumerator < g->cosFromSquared * h.cosDenominator) {
          const double cosine = std::sqrt(h.cosNumerator / h.cosDenominator);
          chance = std::min(1.0, chance + std::min(g->most, (g->cosFrom - cosine) * g->perCos));
        }
        target.holeChance[i] = static_cast<float>(chance);
      }
    }
  }
}

// For shapes without a row bound.
bool wholeRow(double, int&, int&) { return true; }

void drawEllipsoid(const Camera& camera, const Ellipsoid& e, const Target& target) {
  const Vec3 c = camera.toSensor(e.center);
  // In the ellipsoid's own scaled frame it is the unit sphere; q maps sensor vectors there.
  Vec3 axes[3], q[3];
  double o[3];
  for (int k = 0; k < 3; ++k) {
    axes[k] = camera.directionToSensor(e.axes[k]);
    q[k] = (1.0 / e.radii[k]) * axes[k];
    o[k] = -dot(q[k], c);
  }
  // Its extent along each sensor axis j is sqrt(sum over k of (radius_k * axis_k[j])^2).
  auto extent = [&](double Vec3::*j) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (e.radii[k] * (axes[k].*j)) * (e.radii[k] * (axes[k].*j));
    return std::sqrt(sum);
  };
  const Vec3 half{extent(&Vec3::x), extent(&Vec3::y), extent(&Vec3::z)};
  PixelRect rect;
  if (!alignedBoxRect(c - half, c + half, rect)) return;
  const double nearest = c.z - half.z;
  const double oo = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - 1.0;
  if (oo <= 0) return;  // the sensor is inside
  // Along a row, q_k . d = m_k X + n_k, so the discriminant b^2 - a * oo is a quadratic in X.
  auto rowBound = [&](double y, int& u0, int& u1) {
    double mm = 0, mn = 0, nn = 0, om = 0, on = 0;
    for (int k = 0; k < 3; ++k) {
      const double m = q[k].x, n = q[k].y * y + q[k].z;
      mm += m * m;
      mn += m * n;
      nn += n * n;
      om += o[k] * m;
      on += o[k] * n;
    }
    return hitColumns({om * om - oo * mm, 2 * om * on - oo * 2 * mn, on * on - oo * nn}, u0, u1);
  };
  rasterise(
      rect, nearest, target,
      [&](Vec3 d) {
        const double d0 = dot(q[0], d), d1 = dot(q[1], d), d2 = dot(q[2], d);
        const double a = d0 * d0 + d1 * d1 + d2 * d2;
        const double b = o[0] * d0 + o[1] * d1 + o[2] * d2;
        const double disc = b * b - a * oo;
        if (disc < 0) return RayHit{-1.0, kFacing, kFacing};
        // In the ellipsoid's scaled frame (where it is the unit sphere) the normal . ray is -sqrt(disc).
        return RayHit{(-b - std::sqrt(disc)) / a, disc, a};
      },
      rowBound);
}

void drawCapsule(const Camera& camera, const Capsule& cap, const Target& target) {
  const Vec3 pa = camera.toSensor(cap.a), pb = camera.toSensor(cap.b);
  const double r = cap.radius;
  const double nearest = std::min(pa.z, pb.z) - r;
  PixelRect rect;
  if (!alignedBoxRect({std::min(pa.x, pb.x) - r, std::min(pa.y, pb.y) - r, std::min(pa.z, pb.z) - r},
                      {std::max(pa.x, pb.x) + r, std::max(pa.y, pb.y) + r, std::max(pa.z, pb.z) + r}, rect)) {
    return;
  }
  const Vec3 ba = pb - pa;
  const Vec3 oa = Vec3{} - pa;
  const Vec3 ob = Vec3{} - pb;
  const double baba = dot(ba, ba), baoa = dot(ba, oa), oaoa = dot(oa, oa);
  const double rr = cap.radius * cap.radius;
  const double babaSquaredRr = dot(pb - pa, pb - pa) * dot(pb - pa, pb - pa) * rr;
  const double cBody = baba * oaoa - baoa * baoa - rr * baba;
  const double cCapA = oaoa - rr, cCapB = dot(ob, ob) - rr;
  // The capsule lies inside its infinite cylinder, whose discriminant h is a quadratic in X along a
  // row: with bard = A1 X + A0, rdoa = B1 X + B0 and dd = X^2 + D0.
  auto rowBound = [&](double y, int& u0, int& u1) {
    const double A1 = ba.x, A0 = ba.y * y + ba.z, B1 = oa.x, B0 = oa.y * y + oa.z, D0 = y * y + 1;
    const double a2 = baba - A1 * A1, a1 = -2 * A1 * A0, a0 = baba * D0 - A0 * A0;
    const double b1 = baba * B1 - baoa * A1, b0 = baba * B0 - baoa * A0;
    return hitColumns({b1 * b1 - cBody * a2, 2 * b1 * b0 - cBody * a1, b0 * b0 - cBody * a0}, u0, u1);
  };
  rasterise(
      rect, nearest, target,
      [&](Vec3 d) {
        // Side: the ray point's distance from the axis line equals the radius.
        const double dd = dot(d, d), bard = dot(ba, d), rdoa = dot(d, oa);
        const double a = baba * dd - bard * bard;
        const double b = baba * rdoa - baoa * bard;
        const double h = b * b - a * cBody;
        if (h < 0) return RayHit{-1.0, kFacing, kFacing};
        // The side hit is t = numerator / a, at y = baoa + t bard along the axis; y a is tested
        // instead of y, so that the test need not wait for the division.
        const double numerator = -b - std::sqrt(h);
        const double ya = baoa * a + numerator * bard;
        // The normal . ray is -sqrt(h) / (baba r) over the ray's length.
        if (a > 0 && ya > 0 && ya < baba * a) return RayHit{numerator / a, h, babaSquaredRr * dd};
        // Otherwise a rounded end, the one on the side the side-hit fell beyond.
        const double y = a > 0 ? ya / a : baoa;
        const Vec3& oc = y <= 0 ? oa : ob;
        const double cc = y <= 0 ? cCapA : cCapB;
        const double bc = dot(d, oc);
        const double hc = bc * bc - dd * cc;
        if (hc < 0) return RayHit{-1.0, kFacing, kFacing};
        return RayHit{(-bc - std::sqrt(hc)) / dd, hc, rr * dd};
      },
      rowBound);
}

void drawBox(const Camera& camera, const FurnitureBox& box, const Target& target) {
  const double yaw = box.yawDeg * kPi / 180.0;
  const Vec3 axesWorld[3] = {{std::cos(yaw), 0, -std::sin(yaw)}, {0, 1, 0}, {std::sin(yaw), 0, std::cos(yaw)}};
  const double half[3] = {box.widthMm / 2, box.heightMm / 2, box.depthMm / 2};
  const Vec3 c = camera.toSensor({box.xMm, box.bottomMm + half[1], box.zMm});
  Vec3 axes[3];
  double o[3];
  for (int k = 0; k < 3; ++k) {
    axes[k] = camera.directionToSensor(axesWorld[k]);
    o[k] = -dot(axes[k], c);
  }
  Vec3 corners[8];
  for (int k = 0; k < 8; ++k) {
    corners[k] = c + ((k & 1) ? half[0] : -half[0]) * axes[0] + ((k & 2) ? half[1] : -half[1]) * axes[1] +
                 ((k & 4) ? half[2] : -half[2]) * axes[2];
  }
  PixelRect rect;
  if (!pointsRect(corners, 8, rect)) return;
  double nearest = corners[0].z;
  for (const Vec3& corner : corners) nearest = std::min(nearest, corner.z);
  rasterise(
      rect, nearest, target,
      [&](Vec3 d) {
        double tEnter = -std::numeric_limits<double>::infinity();
        double tExit = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
          const double dk = dot(axes[k], d);
          if (std::fabs(dk) < 1e-12) {
            if (std::fabs(o[k]) > half[k]) return RayHit{-1.0, kFacing, kFacing};
            continue;
          }
          double t0 = (-half[k] - o[k]) / dk, t1 = (half[k] - o[k]) / dk;
          if (t0 > t1) std::swap(t0, t1);
          tEnter = std::max(tEnter, t0);
          tExit = std::min(tExit, t1);
        }
        return RayHit{tEnter <= tExit ? tEnter : -1.0, kFacing, kFacing};
      },
      wholeRow);
}

// Whether person index of a scene wears dark clothes: a fixed choice per seed and person.
bool wearsDarkClothes(uint64_t seed, std::size_t index, double share) {
  uint64_t x = seed * 0x9e3779b97f4a7c15ULL + (index + 1) * 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 31;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) * 0x1.0p-53 < share;
}

}  // namespace

SceneRenderer::SceneRenderer(Scene scene)
    : scene_(std::move(scene)),
      camera_(scene_.sensor),
      idealDepth_(kFramePixels),
      idealLabels_(kFramePixels),
      holeChance_(kFramePixels) {}

void SceneRenderer::renderRoom() {
  const Room& room = scene_.room;
  // Outward normal n and offset c of each face: points inside satisfy n . p < c.
  const struct {
    Vec3 normal;
    double offset;
  } faces[kRoomFaces] = {
      {{0, -1, 0}, 0},          {{0, 1, 0}, room.ceilingMm}, {{-1, 0, 0}, -room.xMinMm},
      {{1, 0, 0}, room.xMaxMm}, {{0, 0, -1}, -room.zMinMm},  {{0, 0, 1}, room.zMaxMm},
  };
  const Vec3 sensorWorld{scene_.sensor.xMm, scene_.sensor.heightMm, scene_.sensor.zMm};
  // From inside a closed box a ray leaves through the face it reaches first: the largest inverse depth
  // (n . d) / c among the faces, each linear in u and v: alpha * u + beta * v + gamma.
  double alpha[kRoomFaces] = {}, beta[kRoomFaces] = {}, gamma[kRoomFaces] = {};
  int faceCount = 0;
  for (int k = 0; k < kRoomFaces; ++k) {
    const Vec3 n = camera_.directionToSensor(faces[k].normal);
    const double c = faces[k].offset - dot(faces[k].normal, sensorWorld);
    const double a = n.x * kRayX / c, b = n.y * kRayY / c, g = (n.x * kRayX0 + n.y * kRayY0 + n.z) / c;
    // A face whose form is negative at all four corners is behind the sensor everywhere on screen.
    const double corners[4] = {g, a * (kFrameWidth - 1) + g, b * (kFrameHeight - 1) + g,
                               a * (kFrameWidth - 1) + b * (kFrameHeight - 1) + g};
    if (*std::max_element(corners, corners + 4) <= 0) continue;
    alpha[faceCount] = a;
    beta[faceCount] = b;
    gamma[faceCount] = g;
    ++faceCount;
  }
  // Along a row each face's form is a line in u, and the nearest face is the upper envelope of at most
  // six lines: a few runs of pixels, each one face. Find the runs, then one division per pixel.
  for (int v = 0; v < kFrameHeight; ++v) {
    float* depth = &idealDepth_[static_cast<std::size_t>(v) * kFrameWidth];
    float* holeChance = &holeChance_[static_cast<std::size_t>(v) * kFrameWidth];
    std::fill_n(&idealLabels_[static_cast<std::size_t>(v) * kFrameWidth], kFrameWidth, 0);
    double base[kRoomFaces] = {};
    for (int k = 0; k < faceCount; ++k) base[k] = beta[k] * v + gamma[k];
    // The face on top at u = 0 (of equal values, the one that rises faster).
    int current = 0;
    for (int k = 1; k < faceCount; ++k) {
      if (base[k] > base[current] || (base[k] == base[current] && alpha[k] > alpha[current])) current = k;
    }
    int u = 0;
    while (u < kFrameWidth) {
      // The next face to overtake the current one, and from which pixel on.
      double switchAt = kFrameWidth;
      int next = -1;
      for (int k = 0; k < faceCount; ++k) {
        if (alpha[k] <= alpha[current]) continue;
        const double crossing = (base[current] - base[k]) / (alpha[k] - alpha[current]);
        if (crossing < switchAt && crossing > u - 1) {
          switchAt = crossing;
          next = k;
        }
      }
      const int end =
          next < 0 ? kFrameWidth : std::min(kFrameWidth, std::max(u + 1, static_cast<int>(std::ceil(switchAt))));
      const float a = static_cast<float>(alpha[current]), b = static_cast<float>(base[current]);
      for (int x = u; x < end; ++x) {
        const float inverseDepth = a * static_cast<float>(x) + b;
        depth[x] = inverseDepth > 0 ? 1.0f / inverseDepth : 0.0f;
      }
      std::fill(holeChance + u, holeChance + end, 0.0f);
      u = end;
      if (next >= 0) current = next;
    }
  }
}

void SceneRenderer::renderFurniture() {
  for (std::size_t k = 0; k < scene_.furniture.size(); ++k) {
    const Target target{idealDepth_.data(), idealLabels_.data(), holeChance_.data(), 0,
                        static_cast<float>(scene_.furniture[k].dropout), nullptr};
    drawBox(camera_, scene_.furniture[k], target);
  }
}

void SceneRenderer::renderPeople(double timeS) {
  // Nearest first, so that pixels a nearer person already covers are skipped for the ones behind.
  struct Placed {
    std::size_t index;
    PersonPose pose;
    double depthMm;
  };
  std::vector<Placed> present;
  for (std::size_t k = 0; k < scene_.people.size(); ++k) {
    const PersonPose pose = personPoseAt(scene_.people[k], scene_.sensor, timeS);
    if (pose.present) present.push_back({k, pose, camera_.toSensor(pose.groundMm).z});
  }
  std::sort(present.begin(), present.end(), [](const Placed& a, const Placed& b) { return a.depthMm < b.depthMm; });
  const DepthNoiseParams& noise = scene_.noise;
  const double cosFrom = std::cos(noise.grazingFromDeg * kPi / 180), cosTo = std::cos(noise.grazingToDeg * kPi / 180);
  const Grazing grazing{cosFrom * cosFrom, cosFrom, noise.grazingDropout / (cosFrom - cosTo), noise.grazingDropout};
  for (const Placed& p : present) {
    const Body body = bodyAt(scene_.people[p.index], p.pose);
    const uint16_t label = static_cast<uint16_t>(p.index + 1);
    const float clothes = wearsDarkClothes(scene_.seed, p.index, noise.darkClothesShare)
                              ? static_cast<float>(noise.darkClothesDropout)
                              : 0.0f;
    const Target target{idealDepth_.data(), idealLabels_.data(), holeChance_.data(), label, clothes, &grazing};
    const Target head{idealDepth_.data(), idealLabels_.data(), holeChance_.data(), label,
                      static_cast<float>(noise.hairDropout), &grazing};
    // The torso first: it is nearer than most of the limbs that overlap it on screen.
    drawEllipsoid(camera_, body.ellipsoids[1], target);
    drawEllipsoid(camera_, body.ellipsoids[0], head);
    for (const auto& c : body.capsules) drawCapsule(camera_, c, target);
  }
}

FrameTruth SceneRenderer::render(uint32_t frameIndex, uint16_t* depthMm, uint16_t* labels) {
  const double timeS = frameTimeS(frameIndex);
  renderRoom();
  renderFurniture();
  renderPeople(timeS);
  noise_.apply(scene_.noise, scene_.seed, frameIndex, idealDepth_.data(), holeChance_.data(), depthMm);

  const std::size_t people = scene_.people.size();
  std::vector<PersonTruth> byLabel(people + 1);
  for (std::size_t k = 1; k <= people; ++k) {
    byLabel[k].minColumn = kFrameWidth;
    byLabel[k].minRow = kFrameHeight;
    byLabel[k].maxColumn = byLabel[k].maxRow = -1;
  }
  // A label where the person's pixel carries a reading.
  // Rows that show nobody (most of them) are cleared without a look at their depth.
  for (int v = 0; v < kFrameHeight; ++v) {
    const std::size_t row = static_cast<std::size_t>(v) * kFrameWidth;
    const uint16_t* ideal = idealLabels_.data() + row;
    uint16_t any = 0;
    for (int u = 0; u < kFrameWidth; ++u) any |= ideal[u];
    if (any == 0) {
      std::fill_n(labels + row, kFrameWidth, 0);
      continue;
    }
    for (int u = 0; u < kFrameWidth; ++u) labels[row + u] = depthMm[row + u] != 0 ? ideal[u] : 0;
  }
  for (int v = 0; v < kFrameHeight; ++v) {
    const std::size_t row = static_cast<std::size_t>(v) * kFrameWidth;
    uint16_t any = 0;
    for (int u = 0; u < kFrameWidth; ++u) any |= labels[row + u];
    if (any == 0) continue;
    // Run by run of one label.
    for (int u = 0; u < kFrameWidth;) {
      const uint16_t label = labels[row + u];
      int end = u + 1;
      while (end < kFrameWidth && labels[row + end] == label) ++end;
      if (label != 0) {
        PersonTruth& t = byLabel[label];
        t.pixelCount += static_cast<uint32_t>(end - u);
        t.minColumn = std::min(t.minColumn, u);
        t.maxColumn = std::max(t.maxColumn, end - 1);
        t.minRow = std::min(t.minRow, v);
        t.maxRow = std::max(t.maxRow, v);
      }
      u = end;
    }
  }
  FrameTruth truth;
  for (std::size_t k = 1; k <= people; ++k) {
    if (byLabel[k].pixelCount == 0) continue;
    PersonTruth t = byLabel[k];
    t.label = static_cast<uint16_t>(k);
    t.floorPositionMm = camera_.toSensor(personPoseAt(scene_.people[k - 1], scene_.sensor, timeS).groundMm);
    truth.people.push_back(t);
  }
  return truth;
}

FrameTruth renderFrame(const Scene& scene, uint32_t frameIndex, uint16_t* depthMm, uint16_t* labels) {
  SceneRenderer renderer(scene);
  return renderer.render(frameIndex, depthMm, labels);
}

FrameTruth groundTruth(const Scene& scene, uint32_t frameIndex) {
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  return renderFrame(scene, frameIndex, depth.data(), labels.data());
}

}  // namespace corvane::scene
