// GetFileCRC over a 1 GiB file held in the page cache, against zlib's crc32
// over the same bytes already in memory. Target: file >= 0.9 x memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/pack/bench_util.h"
#include "pack/zrbl_crc.h"

namespace {

constexpr std::size_t kSize = std::size_t{1} << 30;
std::string g_path;
std::string g_data;

void MakeData() {
  g_data.resize(kSize);
  std::mt19937_64 rng(42);
  auto* words = reinterpret_cast<std::uint64_t*>(g_data.data());
  for (std::size_t i = 0; i < kSize / 8; ++i) words[i] = rng();
  g_path = gxbench::TempPath("crc.bin");
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (f == nullptr || std::fwrite(g_data.data(), 1, kSize, f) != kSize) std::abort();
  std::fclose(f);
}

void BM_GetFileCRC(benchmark::State& state) {
  gx::CZRBLCrc* crc = gx::CZRBLCrc::CreateInstance();
  std::uint32_t value = 0;
  crc->GetFileCRC(g_path, &value);  // into the page cache
  for (auto _ : state) {
    crc->GetFileCRC(g_path, &value);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_GetFileCRC)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ZlibCrc32InMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto value = crc32_z(0, reinterpret_cast<const Bytef*>(g_data.data()), kSize);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ZlibCrc32InMemory)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeData();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_path.c_str());
  return 0;
}
