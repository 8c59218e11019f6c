// gxpatcher: the launcher. Parses its own options (which the start-up scan
// ignores), sets up the application object and runs a front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "base/zrbl_log.h"
#include "base/zrbl_main.h"
#include "platform/command_line.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitStartupEnded = 2;

void PrintHelp() {
  std::printf(
      "Usage: gxpatcher [--headless] [--help] SWITCHES...\n"
      "\n"
      "The game's launcher and patcher. It is normally started by the outer\n"
      "launcher with these switches (names in any case, each value the next\n"
      "argument):\n"
      "  _LC N     launcher check value; must be 1 or more, or the launcher\n"
      "            shows \"Please Run LAUNCHER.EXE\" and ends\n"
      "  _C URL    patch server base URL, ending with '/'; when absent it is\n"
      "            read from LOGIN_ADDRESS.lad ([HTTP_SERVER_ADDRESS] LOGIN_IP)\n"
      "            in the working directory, else the built-in %s\n"
      "  _L TEXT   login address handed to the game\n"
      "  _H TEXT   value handed to the game\n"
      "  _P TEXT   value handed to the game\n"
      "  _G N      service code handed to the game\n"
      "  _A        accepted and ignored\n"
      "\n"
      "Options of this program:\n"
      "  --headless  run the console front end: message boxes print as\n"
      "              \"CAPTION: TEXT\" on stderr and are answered OK\n"
      "  --help      show this text\n"
      "\n"
      "The working directory is the game installation. Logs are written\n"
      "enciphered to Log/LogYYYYMMDD_HHMMSS.log; read them with gxlog.\n"
      "Exit status: 0 done, 2 start-up ended early (no _LC, or another\n"
      "launcher is running).\n",
      gx::kDefaultPatchServer);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return kExitOk;
    }
  }
  gxp::SetProcessArguments(argc, argv);
  gx::SetUpApplication();

  gxp::InstanceLock lock;
  if (gx::InitPatcher(&lock) != gx::StartupResult::kContinue) return kExitStartupEnded;

  ZR_TRACE(2, "CZRNewPatcherDlg::OnDestroy", 130001, "OnDestroy");
  gx::CZRBLMain::DestroyInstance();
  return kExitOk;
}
