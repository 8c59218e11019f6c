#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/log_record.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace gxtest {

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessResult result;
  char out_template[] = "/tmp/gxe2e_out.XXXXXX";
  int out_fd = ::mkstemp(out_template);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    bool kill_now = options.kill_when != nullptr && options.kill_when(options.cwd);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(options.timeout_ms))
      kill_now = true;
    if (kill_now) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  ::close(out_fd);
  result.output = ReadFile(out_template);
  ::unlink(out_template);
  return result;
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
  }
  return files;
}

void WriteFile(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> LogLines(const std::string& install) {
  std::vector<std::string> lines;
  std::vector<std::string> logs;
  if (!fs::exists(install + "/Log")) return lines;
  for (const auto& e : fs::directory_iterator(install + "/Log"))
    if (e.path().extension() == ".log") logs.push_back(e.path().string());
  std::sort(logs.begin(), logs.end());
  for (const std::string& log : logs) {
    std::string bytes = ReadFile(log);
    gx::DecodeLogRecords(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true,
                         [&lines](const std::u16string& line) {
                           std::string text = gx::Utf16ToUtf8(line);
                           while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                             text.pop_back();
                           lines.push_back(text);
                         });
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&part](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace gxtest
