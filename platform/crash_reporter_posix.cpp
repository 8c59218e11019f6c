#include "platform/crash_reporter.h"

#include <mutex>

namespace gxp {
namespace {

std::mutex g_mutex;
CrashReporterState g_state;
std::string g_report_dir = "Log";
std::string g_last_report;

}  // namespace

void BT_InstallSehFilter() {}
void BT_SetAppName(const std::string& name) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.app_name = name;
}
void BT_SetAppVersion(const std::string& version) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.app_version = version;
}
void BT_SetFlags(std::uint32_t flags) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.flags = flags;
}
void BT_SetDumpType(std::uint32_t type) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.dump_type = type;
}
void BT_SetDialogMessage(int number, const std::string& text) {
  std::lock_guard<std::mutex> l(g_mutex);
  if (number >= 1) {
    if (g_state.dialog_messages.size() < static_cast<std::size_t>(number))
      g_state.dialog_messages.resize(static_cast<std::size_t>(number));
    g_state.dialog_messages[static_cast<std::size_t>(number) - 1] = text;
  }
}
void BT_SetSupportServer(const std::string& url, int port) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.support_url = url;
  g_state.support_port = port;
}
std::intptr_t BT_OpenLogFile(const std::string& file_name, int) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.own_log_path = file_name;
  return 1;
}
void BT_SetLogSizeInEntries(std::intptr_t, int) {}
void BT_SetLogLevel(std::intptr_t, int) {}
std::string BT_GetLogFileName(std::intptr_t) {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_state.own_log_path;
}
void BT_AddLogFile(const std::string& full_path) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.attached_files.push_back(full_path);
}
void BT_ClearLog(std::intptr_t) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.own_log_entries.clear();
}
void BT_InsLogEntry(std::intptr_t, int, const std::string& entry) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_state.own_log_entries.push_back(entry);
}
void BT_SendSnapshotEx(const CrashContext&) {}
CrashReporterState BT_GetState() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_state;
}
void BT_SetReportDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_report_dir = dir;
}
std::string BT_LastReportPath() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_last_report;
}

}  // namespace gxp
