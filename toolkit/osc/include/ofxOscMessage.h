#pragma once
// One OSC message: an address and an ordered list of 32-bit integer and float arguments. Plain data;
// the sender encodes it.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// An argument as it is sent: int32_t is tagged i, float is tagged f.
using ofxOscArg = std::variant<int32_t, float>;

class ofxOscMessage {
 public:
  void setAddress(std::string address) { address_ = std::move(address); }
  const std::string& getAddress() const { return address_; }

  void addIntArg(int32_t value) { args_.emplace_back(value); }
  void addFloatArg(float value) { args_.emplace_back(value); }

  std::size_t getNumArgs() const { return args_.size(); }
  // In the order they were added.
  const std::vector<ofxOscArg>& getArgs() const { return args_; }

 private:
  std::string address_;
  std::vector<ofxOscArg> args_;
};
