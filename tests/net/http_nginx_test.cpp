// CZRBLHttp against nginx serving a static patch tree, as a publisher
// deploys it.
#include <gtest/gtest.h>

#include "net/zrbl_http.h"
#include "tests/net/http_fixture.h"
#include "tests/support/nginx_server.h"

namespace gx::test {
namespace {

class NginxHttpTest : public HttpFixture {};

TEST_F(NginxHttpTest, StaticTreeDownloads) {
  if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
  const std::string pack = Pattern(1024 * 1024 + 3);
  WriteServed("VER.DLL", "[Ver]\nMVer=12\nTime=1700000000\n");
  WriteServed("PATCH/PATCH_0012_1700000000/DAT/DAT0/DAT1.CMF", pack);

  NginxServer nginx(dir_ + "/www", dir_ + "/nginx");
  ASSERT_TRUE(nginx.Start());
  std::string base = nginx.BaseUrl();
  std::string out = OutDir();

  CZRBLHttp http;
  ASSERT_TRUE(http.Open());
  ASSERT_EQ(http.DownloadBegin(base.c_str(), "VER.DLL", out.c_str(), "VER.DLL"),
            DOWNLOAD_SUCCEEDED);
  EXPECT_EQ(RunToEnd(&http), DOWNLOAD_SUCCEEDED);
  EXPECT_EQ(ReadFile(out + "VER.DLL"), "[Ver]\nMVer=12\nTime=1700000000\n");

  ASSERT_EQ(http.DownloadBegin(base.c_str(), "PATCH/PATCH_0012_1700000000/DAT/DAT0/DAT1.CMF",
                               out.c_str(), "DAT1.CMF"),
            DOWNLOAD_SUCCEEDED);
  EXPECT_EQ(http.GetFileSizeKB(), 1024u);
  std::vector<std::uint64_t> steps;
  EXPECT_EQ(RunToEnd(&http, &steps), DOWNLOAD_SUCCEEDED);
  for (std::uint64_t step : steps) EXPECT_LE(step, CZRBLHttp::kReadStep);
  EXPECT_EQ(ReadFile(out + "DAT1.CMF"), pack);

  EXPECT_EQ(http.DownloadBegin(base.c_str(), "PATCH/PATCH_0013_1/CLIENT_CODE.LUA", out.c_str(),
                               "CLIENT_CODE.LUA"),
            NO_SUCH_FILE);
  // A folder is not a file: nginx answers with a redirect or 403, never the
  // file.
  EXPECT_NE(http.DownloadBegin(base.c_str(), "PATCH", out.c_str(), "PATCH"), DOWNLOAD_SUCCEEDED);
  http.Close();
  nginx.Stop();
}

}  // namespace
}  // namespace gx::test
