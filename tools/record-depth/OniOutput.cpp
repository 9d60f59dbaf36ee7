/*
 * Creates OpenNI's recorder, gives it a file as destination and then attaches the depth node,
 * handing back an object that owns the recorder handle. If a later step fails, the local object's
 * destructor releases the recorder already made.
 */
#include "OniOutput.h"

#include <XnCodecIDs.h>

#include <filesystem>
#include <utility>

namespace corvane::tools {

bool isOniPath(const std::string& path) {
  // Two spellings are accepted, so "take.Oni" is not a match, and neither is a file named just
  // ".oni", which has no extension to the library.
  const std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".oni" || ext == ".ONI";
}

scene::Result<OniOutput> OniOutput::start(XnContext* context, XnNodeHandle depth, const std::string& path) {
  using R = scene::Result<OniOutput>;
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling symbolic link also counts as
  // existing.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    return R::failure(path + ": exists already (refusing to overwrite a recording)");
  }
  OniOutput out;
  XnStatus status = xnCreateRecorder(context, "oni", &out.recorder_);
  if (status != XN_STATUS_OK) {
    return R::failure(std::string("create OpenNI's recorder: ") + xnGetStatusString(status) +
                      " (its module, libnimRecorder, must be in the OpenNI registry)");
  }
  status = xnSetRecorderDestination(out.recorder_, XN_RECORD_MEDIUM_FILE, path.c_str());
  if (status != XN_STATUS_OK) return R::failure(path + ": cannot be written (" + xnGetStatusString(status) + ")");
  // Lossless, and what OpenNI's own tools write for depth.
  status = xnAddNodeToRecording(out.recorder_, depth, XN_CODEC_16Z_EMB_TABLES);
  if (status != XN_STATUS_OK) {
    return R::failure(std::string("add the depth node to the recording: ") + xnGetStatusString(status));
  }
  return R::success(std::move(out));
}

// Emptying the source leaves one owner, so the recorder is released once.
OniOutput::OniOutput(OniOutput&& other) noexcept
    : recorder_(std::exchange(other.recorder_, nullptr)), frames_(other.frames_) {}

OniOutput::~OniOutput() {
  if (recorder_) xnProductionNodeRelease(recorder_);
}

}  // namespace corvane::tools
