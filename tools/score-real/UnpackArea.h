#pragma once
// A fresh directory (WORK/unpacked-XXXXXX) into which a real-depth folder's own unpack script
// writes its recordings in the project's format, one at a time; the directory and whatever is in it
// go with the object, so nothing made here outlives the run and nothing outside it is ever removed.
//
// The script runs as FOLDER/unpack AREA NAME, straight from its path with an argument vector (no
// shell), so no folder or recording name can change what runs. Its standard output (progress lines)
// goes to our standard error, so that standard output holds only the table; its standard error is
// ours, where its one-line reasons appear.
#include <string>

#include "Result.h"

namespace corvane::realdepth {

class UnpackArea {
 public:
  // Makes workDirectory (and its parents) when missing, and the fresh directory inside it.
  static scene::Result<UnpackArea> create(const std::string& workDirectory);

  UnpackArea(UnpackArea&& other) noexcept;
  UnpackArea& operator=(UnpackArea&&) = delete;
  UnpackArea(const UnpackArea&) = delete;
  UnpackArea& operator=(const UnpackArea&) = delete;
  ~UnpackArea();

  // Runs the folder's unpack for the one recording; gives the unpacked recording's directory.
  scene::Result<std::string> unpack(const std::string& folder, const std::string& name) const;
  // Removes the unpacked recording of that name, once it has been played.
  void discard(const std::string& name) const;

  const std::string& directory() const { return directory_; }

 private:
  explicit UnpackArea(std::string directory) : directory_(std::move(directory)) {}
  std::string directory_;  // empty once moved from
};

}  // namespace corvane::realdepth
