// Shared set-up of the downloader tests: a private folder with a served
// tree ("www/") and a download folder ("out/"), the trace lines written
// during the test, and helpers to run a whole transfer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/zrbl_http.h"

namespace gx::test {

class HttpFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string WwwPath(const std::string& name) const { return dir_ + "/www/" + name; }
  std::string OutDir() const { return dir_ + "/out/"; }
  void WriteServed(const std::string& name, const std::string& data) const;
  static std::string ReadFile(const std::string& path);
  // Bytes that differ from position to position, so shifted data shows.
  static std::string Pattern(std::size_t size);

  // Calls Downloading until it returns something other than PROCESSING;
  // STEPS receives the bytes each PROCESSING step added.
  DOWNLOAD_ERRORCODE RunToEnd(CZRBLHttp* http, std::vector<std::uint64_t>* steps = nullptr);

  // Trace lines written so far ("NUMBER MESSAGE").
  std::vector<std::string> Traces();
  bool HasTrace(const std::string& prefix);

  std::string dir_;
  std::mutex traces_mutex_;
  std::vector<std::string> traces_;
};

}  // namespace gx::test
