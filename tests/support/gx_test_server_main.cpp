// gx_test_server FOLDER: serves FOLDER on 127.0.0.1 on a free port, prints
// the port on stdout and serves until stdin is closed (or it is killed).
// For shell-driven tests of the whole launcher.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/support/test_patch_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gx_test_server FOLDER\n");
    return 2;
  }
  gx::test::TestPatchServer server(argv[1]);
  if (!server.Start()) {
    std::fprintf(stderr, "gx_test_server: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  return 0;
}
