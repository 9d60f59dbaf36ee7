#pragma once
#include <sstream>
#include <string>

// Where data files are: a relative name is looked up under "../../../data/", counted from the working
// directory (ofRunApp makes that the executable's directory); an absolute name is kept as it is.
std::string ofToDataPath(const std::string& path);

// Decimal digits of the number, without leading zeros or padding.
std::string ofToString(int value);

template <typename T>
std::string ofToString(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
