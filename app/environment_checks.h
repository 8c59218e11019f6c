// The start-up sequence's reaction to the environment checks: a missing
// component is reported with a message box and its download page is opened;
// the launcher goes on whatever the checks find.
#pragma once

namespace gx {

class CZRBLMain;

struct EnvironmentCheckOutcome {
  bool skipped = false;  // GX.exe is no Windows executable: nothing checked
  bool directx = true;
  bool runtime = true;
  bool audio = true;
};

// The download centre of the operating-system vendor and the pages the
// checks send the player to.
inline constexpr const char* kDownloadHost = "https://www.microsoft.com";
inline constexpr const char* kDirectXPagePath = "/ja-jp/download/details.aspx?id=35";
inline constexpr const char* kRuntimePagePath = "/ja-jp/download/details.aspx?id=8328&";

// Runs the DirectX, runtime-library and audio checks in this order, each
// whatever the previous one returned. The components only matter to a
// Windows client run through Wine: when "<working directory>/GX.exe" is a
// native program, or not there yet, the checks are skipped with a notice.
// Window thread, during start-up.
EnvironmentCheckOutcome RunEnvironmentChecks(CZRBLMain& runtime);

}  // namespace gx
