#include <cstdio>
#include <string>

#include "base/cipher_keys.h"
#include "tools/gxpack/gxpack.h"

namespace gxpack {

int Fail(const std::string& message) {
  std::fprintf(stderr, "gxpack: %s\n", message.c_str());
  return 1;
}

bool WantsHelp(const Args& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace gxpack

namespace {

constexpr const char* kUsage =
    "usage: gxpack COMMAND [ARGS]\n"
    "Pack tool for .CMF packs and the pack index HEADER.CMF.\n"
    "\n"
    "commands:\n"
    "  list PACK                       entries: name, size, stored size, offset, flag\n"
    "  extract PACK [-o DIR] [NAME...] decode entries (all layers) into DIR\n"
    "  create -o PACK [--encode] FILE...  build a pack from files\n"
    "  index -o HEADER.CMF --code-table CLIENT_CODE.LUA PACK...  build the pack index\n"
    "  verify PACK                     check the layout and decode every entry\n"
    "\n"
    "Run 'gxpack COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
  gx::BuildKeyVectors();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  gxpack::Args args(argv + 2, argv + argc);
  if (command == "list") return gxpack::List(args);
  if (command == "extract") return gxpack::Extract(args);
  if (command == "create") return gxpack::Create(args);
  if (command == "verify") return gxpack::Verify(args);
  if (command == "index") return gxpack::Index(args);
  return gxpack::Fail("unknown command '" + command + "' (try gxpack --help)");
}
