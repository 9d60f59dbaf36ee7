#pragma once
// Small scenes and a scratch directory for the virtual sensor's tests.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "SceneModel.h"

namespace corvane::scene::test {

// A 6 m x 8 m room seen from 2.5 m up, tilted down 25 degrees, with the noise model off.
inline Scene emptyRoom() {
  Scene s;
  s.name = "test room";
  s.lengthFrames = 90;
  s.sensor = {0, 0, 2500, 25, 0};
  s.room = {-3000, 3000, -300, 8000, 3000};
  s.noise.enabled = false;
  return s;
}

// One person standing still at (x, z) facing the sensor.
inline Person standingPerson(double xMm, double zMm, double heightMm) {
  Person p;
  p.heightMm = heightMm;
  p.leaveAtEnd = false;
  p.path = {{xMm, zMm, 0}};
  return p;
}

// A fresh directory under the build tree, named after the running test.
inline std::string scratchDirectory() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir = std::filesystem::path(CORVANE_BUILD_DIR) / "tests" / "virtual-sensor" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace corvane::scene::test

namespace corvane::scene::test {

// Names a parameterised case after its "what" text, e.g. "wrong magic" -> "wrong_magic".
struct NameFromWhat {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    std::string name = info.param.what;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }
};

}  // namespace corvane::scene::test
