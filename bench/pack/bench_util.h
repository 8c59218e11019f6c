// Helpers of the pack benchmarks: scratch files under /tmp and the peak
// resident memory of a fresh child process (this program re-run with a
// mode argument), so the figure holds only what the measured call used.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace gxbench {

inline std::string TempPath(const std::string& name) {
  return "/tmp/gx_bench_" + std::to_string(::getpid()) + "_" + name;
}

// Runs "/proc/self/exe ARGS..." and returns its peak RSS in KiB, or -1.
inline long ChildPeakRssKiB(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

}  // namespace gxbench
