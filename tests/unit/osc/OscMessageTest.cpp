/*
 * Checks the message container by itself, without encoding: it begins empty, then keeps its
 * address and its typed arguments in the order they were added.
 */
#include <gtest/gtest.h>

#include "ofxOsc.h"

namespace {

TEST(OscMessage, StartsWithoutAddressOrArguments) {
  const ofxOscMessage message;
  EXPECT_EQ(message.getAddress(), "");
  EXPECT_EQ(message.getNumArgs(), 0u);
}

TEST(OscMessage, KeepsArgumentsInCallOrderWithTheirTypes) {
  ofxOscMessage message;
  message.setAddress("/track");
  message.addIntArg(7);
  message.addFloatArg(-0.5f);
  // The smallest int32_t, written as a difference because 2147483648 does not fit an int.
  message.addIntArg(-2147483647 - 1);
  EXPECT_EQ(message.getAddress(), "/track");
  ASSERT_EQ(message.getNumArgs(), 3u);
  const std::vector<ofxOscArg> expected{int32_t{7}, -0.5f, int32_t{-2147483647 - 1}};
  EXPECT_EQ(message.getArgs(), expected);
}

}  // namespace
