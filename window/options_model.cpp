#include "window/options_model.h"

#include "platform/profile.h"

namespace gx {
namespace {

constexpr const char* kSection = "OPTION";

}  // namespace

void COptionModel::Load() {
  full_screen_ = gxp::ProfileGetInt(kSection, "FULLSCREEN", 0, path_) != 0;
  mute_ = gxp::ProfileGetInt(kSection, "VOLUMEOFF", 1, path_) == 0;
}

bool COptionModel::Save() const {
  bool ok = gxp::ProfileWriteString(kSection, "FULLSCREEN", full_screen_ ? "1" : "0", path_);
  ok = gxp::ProfileWriteString(kSection, "VOLUMEOFF", mute_ ? "0" : "1", path_) && ok;
  return ok;
}

}  // namespace gx
