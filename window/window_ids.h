// Control numbers of the launcher window, its bitmaps and its states. The
// front ends map them onto their own widgets; the controller and the
// progress model speak only in these numbers.
#pragma once

namespace gx {

enum ControlId : int {
  kIdStart = 1001,
  kIdHiddenButton = 1002,
  kIdNewsPage = 1004,
  kIdSetting = 1005,
  kIdOverallBar = 1006,
  kIdFullCheck = 1007,
  kIdFileBar = 1008,
  kIdOverallPercent = 1012,
  kIdFilePercent = 1013,
  kIdFileName = 1015,
  kIdClose = 1016,
  kIdMinimise = 1017,
  kIdManualPatchLink = 1022,
  kIdLauncherVersion = 1027,
  kIdClientVersion = 1028,
  kIdStatusLine = 1029,
};

enum BitmapId : int {
  kBmpCloseDown = 150,
  kBmpCloseUp = 151,
  kBmpMinimiseDown = 155,
  kBmpMinimiseUp = 156,
  kBmpPlayGrey = 159,
  kBmpPlay = 161,
  kBmpSetting = 185,
  kBmpSettingDown = 186,
  kBmpUpdateGrey = 187,
  kBmpUpdate = 188,
  kBmpUpdating = 189,
  kBmpFullCheck = 205,
  kBmpFullCheckDown = 206,
};

// What the start button does depends on this state.
enum WindowState : int { UI_BUSY = 0, UI_UPDATE_READY = 1, UI_UPDATING = 2, UI_LATEST = 3 };

inline constexpr int kProgressTimerId = 1394;

}  // namespace gx
