// Starting the game client when the player presses PLAY.
#pragma once

#include <cstddef>
#include <string>

#include "app/launch_parameters.h"

namespace gx {

// The client's command-line buffer: 999 UTF-16 units and a terminator.
inline constexpr std::size_t kGameCommandLineUnits = 999;

inline constexpr const char* kGameStartFailed = "ゲーム実行が失敗しました、再実行して下さい.";

// The client's argument text: OWN_LINE (the launcher's own command line,
// its first token the launcher's path), then " _P ", " _L ", " _G "
// (unsigned decimal) and " _H " with their values, each only when set (a
// text of more than one character, a service code other than 0). When the
// whole does not fit the buffer, trailing switches are dropped whole until
// it does (a switch is never cut inside its value) and a trace line names
// what was dropped; an own line that alone is too long is cut after its
// last whole argument that fits.
std::string BuildGameArguments(const std::string& own_line, const LaunchParameters& params);

// Starts "<working directory>/GX.exe" with the argument text built from
// the process command line and the launch parameters. A native client
// (ELF or "#!" script) is started directly, a Windows client through Wine
// (platform/process.h). On failure the player sees the failure message
// with the error number. Returns whether the client was started. Window
// thread; the caller closes the launcher either way.
bool StartGameClient();

}  // namespace gx
