/*
 * Casts one ray per pixel through a synthetic room and keeps the nearest surface, giving a depth
 * image, a person index per pixel and the floor plane. The hit helpers work in room millimetres
 * and return a depth, or infinity for a miss, so render can take a plain minimum over floor, wall,
 * boxes and people. Each ray advances by 1 along the sensor's forward axis per unit of its
 * parameter, so that parameter is stored as depth without conversion. The two scoring functions
 * then compare a labelling with the per-pixel truth and need both arrays in the same pixel order.
 */
#include "SyntheticRoom.h"

#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace corvane::people::testing {
namespace {

constexpr float kNoHit = std::numeric_limits<float>::infinity();

struct Ray {
  Vec3 origin;
  Vec3 direction;  // camera z component 1, so the hit parameter is the depth
};

// Intersects the ray's intervals between the three pairs of faces: latest entry against earliest
// exit. A box around the origin has its entry behind the ray and counts as a miss.
float hitBox(const Ray& ray, const Box& box) {
  float tNear = -kNoHit;
  float tFar = kNoHit;
  const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const float low[3] = {box.minXMm, box.minYMm, box.minZMm};
  const float high[3] = {box.maxXMm, box.maxYMm, box.maxZMm};
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to this pair of faces can only hit if it starts between them; dividing by its
    // near-zero direction would be meaningless.
    if (std::fabs(direction[axis]) < 1e-9f) {
      if (origin[axis] < low[axis] || origin[axis] > high[axis]) return kNoHit;
      continue;
    }
    float t1 = (low[axis] - origin[axis]) / direction[axis];
    float t2 = (high[axis] - origin[axis]) / direction[axis];
    if (t1 > t2) std::swap(t1, t2);
    tNear = std::max(tNear, t1);
    tFar = std::min(tFar, t2);
  }
  return tNear <= tFar && tNear > 0.0f ? tNear : kNoHit;
}

// Solves the quadratic for the ray parameter. The direction is not unit length, so a has to stay
// in the formula for t to remain a depth.
float hitSphere(const Ray& ray, Vec3 centre, float radius) {
  const Vec3 offset = ray.origin - centre;
  const float a = dot(ray.direction, ray.direction);
  const float b = 2.0f * dot(offset, ray.direction);
  const float c = dot(offset, offset) - radius * radius;
  const float discriminant = b * b - 4.0f * a * c;
  if (discriminant < 0.0f) return kNoHit;
  // The smaller root is the near side; from inside the sphere it is negative and reads as a miss.
  const float t = (-b - std::sqrt(discriminant)) / (2.0f * a);
  return t > 0.0f ? t : kNoHit;
}

// Takes the nearest of head, body side and body top. At 1750 mm the head radius is 113.75 and the
// body ends at 1568, while the head reaches down to 1522.5, so the two overlap and leave no gap at
// the neck.
float hitPerson(const Ray& ray, const Person& person) {
  const float headRadius = 0.065f * person.heightMm;
  const float bodyTop = person.heightMm - 1.6f * headRadius;
  float best = hitSphere(ray, {person.xMm, person.heightMm - headRadius, person.zMm}, headRadius);
  // Side of the upright body cylinder.
  const float ox = ray.origin.x - person.xMm;
  const float oz = ray.origin.z - person.zMm;
  const float a = ray.direction.x * ray.direction.x + ray.direction.z * ray.direction.z;
  const float b = 2.0f * (ox * ray.direction.x + oz * ray.direction.z);
  const float c = ox * ox + oz * oz - person.radiusMm * person.radiusMm;
  const float discriminant = b * b - 4.0f * a * c;
  // A vertical ray has a near 0 and cannot meet the side; the top disc below handles it.
  if (a > 1e-9f && discriminant >= 0.0f) {
    const float t = (-b - std::sqrt(discriminant)) / (2.0f * a);
    const float y = ray.origin.y + t * ray.direction.y;
    if (t > 0.0f && y >= 0.0f && y <= bodyTop) best = std::min(best, t);
  }
  // Its top, seen from a sensor above it.
  if (std::fabs(ray.direction.y) > 1e-9f) {
    const float t = (bodyTop - ray.origin.y) / ray.direction.y;
    const float x = ox + t * ray.direction.x;
    const float z = oz + t * ray.direction.z;
    if (t > 0.0f && x * x + z * z <= person.radiusMm * person.radiusMm) best = std::min(best, t);
  }
  return best;
}

}  // namespace

RenderedFrame render(const Room& room) {
  const float pitch = room.pose.pitchDownDeg * float(M_PI) / 180.0f;
  const float roll = room.pose.rollDeg * float(M_PI) / 180.0f;
  // The sensor's axes in room coordinates.
  const Vec3 forward{0.0f, -std::sin(pitch), std::cos(pitch)};
  const Vec3 levelUp{0.0f, std::cos(pitch), std::sin(pitch)};
  const Vec3 levelRight{1.0f, 0.0f, 0.0f};
  // Roll turns the pitched axes about forward, so forward itself needs no roll term.
  const Vec3 right = std::cos(roll) * levelRight + std::sin(roll) * levelUp;
  const Vec3 up = -std::sin(roll) * levelRight + std::cos(roll) * levelUp;
  const Vec3 sensor{0.0f, room.pose.heightMm, 0.0f};
  const auto toSensor = [&](Vec3 p) {
    const Vec3 q = p - sensor;
    return Vec3{dot(q, right), dot(q, up), dot(q, forward)};
  };

  const Projection projection(room.camera);
  const int width = room.camera.width;
  const int height = room.camera.height;
  RenderedFrame frame;
  frame.depthMm.assign(static_cast<size_t>(width * height), 0);
  frame.personOfPixel.assign(frame.depthMm.size(), 0);
  // Adding the sensor position cancels the subtraction in toSensor, leaving only the rotation that
  // a direction needs.
  frame.floor.normal = toSensor(sensor + Vec3{0.0f, 1.0f, 0.0f});
  // The room's origin is the floor point right under the sensor: the foot of the sensor origin.
  frame.floor.point = toSensor({0.0f, 0.0f, 0.0f});

  std::mt19937 random(room.noiseSeed);
  std::normal_distribution<float> gaussian(0.0f, 1.0f);
  for (int v = 0; v < height; ++v) {
    for (int u = 0; u < width; ++u) {
      const float dx = projection.xPerDepth(u);
      const float dy = projection.yPerDepth(v);
      const Ray ray{sensor, dx * right + dy * up + forward};
      float t = kNoHit;
      uint16_t person = 0;
      if (ray.direction.y < 0.0f) t = -sensor.y / ray.direction.y;
      if (room.backWallZMm > 0.0f && ray.direction.z > 0.0f) {
        t = std::min(t, (room.backWallZMm - sensor.z) / ray.direction.z);
      }
      for (const Box& box : room.boxes) t = std::min(t, hitBox(ray, box));
      for (size_t p = 0; p < room.people.size(); ++p) {
        const float hit = hitPerson(ray, room.people[p]);
        // Strictly nearer, so on equal depth the scenery or the earlier person keeps the pixel.
        if (hit < t) {
          t = hit;
          person = static_cast<uint16_t>(p + 1);
        }
      }
      // Written as a negation so that infinity and NaN are both skipped; the pixel keeps depth 0
      // and person 0.
      if (!(t <= room.maxRangeMm)) continue;
      // Sigma grows with the square of depth: 6 mm at 2000 mm, 24 mm at 4000 mm. Noise comes after
      // the range check, so a stored depth can slightly exceed maxRangeMm.
      if (room.noise) t += 1.5e-6f * t * t * gaussian(random);
      const size_t i = static_cast<size_t>(v * width + u);
      // The floor of 1 keeps a real hit from being stored as 0, which means no reading.
      frame.depthMm[i] = static_cast<uint16_t>(std::lround(std::max(t, 1.0f)));
      frame.personOfPixel[i] = person;
    }
  }
  return frame;
}

uint16_t dominantLabel(const std::vector<uint16_t>& labels, const std::vector<uint16_t>& truth, uint16_t truthLabel) {
  std::map<uint16_t, size_t> votes;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (truth[i] == truthLabel) ++votes[labels[i]];
  }
  uint16_t best = 0;
  size_t most = 0;
  for (const auto& [label, count] : votes) {
    // The map runs in ascending label order and only a higher count replaces the best, so a tie
    // goes to the smaller label: two votes each for 3 and 7 give 3.
    if (count > most) {
      best = label;
      most = count;
    }
  }
  return best;
}

double maskIoU(const std::vector<uint16_t>& labels, uint16_t label, const std::vector<uint16_t>& truth,
               uint16_t truthLabel) {
  size_t both = 0;
  size_t either = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool a = labels[i] == label;
    const bool b = truth[i] == truthLabel;
    both += a && b;
    either += a || b;
  }
  // Two empty masks score 0 instead of dividing by zero. Labels 1 1 0 2 against truth 1 0 1 0,
  // both for label 1, share one pixel out of three and score 1/3.
  return either == 0 ? 0.0 : double(both) / double(either);
}

}  // namespace corvane::people::testing
