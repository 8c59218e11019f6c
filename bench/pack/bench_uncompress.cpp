// UnCompressToFile of a pack index that inflates to 200 MiB. Target: peak
// memory under 64 MiB, measured as the peak RSS of a fresh process doing
// one call.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench/pack/bench_util.h"
#include "pack/combine_file_manager.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kInflated = std::size_t{200} << 20;
std::string g_master;
std::string g_work;

// Index-like content: runs of entry records with names and numbers, so the
// stream compresses about as well as a real index.
void MakeCompressedIndex() {
  g_master = gxbench::TempPath("HEADER.CMF.z");
  g_work = gxbench::TempPath("HEADER.CMF");
  std::FILE* f = std::fopen(g_master.c_str(), "wb");
  if (f == nullptr) std::abort();
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  std::mt19937 rng(5);
  std::string record(528, '\0'), out(1 << 20, '\0');
  std::size_t written = 0;
  while (written < kInflated) {
    for (std::size_t i = 0; i < 40; ++i) record[2 * i] = static_cast<char>('A' + rng() % 26);
    for (std::size_t i = 512; i < 528; ++i) record[i] = static_cast<char>(rng());
    zs.next_in = reinterpret_cast<Bytef*>(record.data());
    zs.avail_in = static_cast<uInt>(record.size());
    written += record.size();
    const int flush = written >= kInflated ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      std::fwrite(out.data(), 1, out.size() - zs.avail_out, f);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && zs.avail_in != 0));
  }
  deflateEnd(&zs);
  std::fclose(f);
}

bool InflateOnce(const std::string& master, const std::string& work) {
  if (!gxp::CopyFile(master, work)) return false;
  gx::CZRBLCombineFileManager* manager = gx::CZRBLCombineFileManager::CreateInstance();
  return manager->UnCompressToFile(work);
}

void BM_UnCompressToFile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!gxp::CopyFile(g_master, g_work)) std::abort();
    state.ResumeTiming();
    if (!gx::CZRBLCombineFileManager::CreateInstance()->UnCompressToFile(g_work)) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInflated));
  state.counters["compressed_MiB"] =
      static_cast<double>(gxp::GetFileInfo(g_master).size) / (1 << 20);
  state.counters["inflated_MiB"] = static_cast<double>(gxp::GetFileInfo(g_work).size) / (1 << 20);
  state.counters["child_peak_rss_MiB"] =
      static_cast<double>(gxbench::ChildPeakRssKiB({"--inflate-once", g_master, g_work})) / 1024;
}
BENCHMARK(BM_UnCompressToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--inflate-once") == 0)
    return InflateOnce(argv[2], argv[3]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  MakeCompressedIndex();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_master.c_str());
  std::remove(g_work.c_str());
  return 0;
}
