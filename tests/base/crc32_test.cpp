#include "base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// The folded CRC must equal zlib's for every length (below, at and above
// the folding block sizes), every alignment and any starting value.
TEST(Crc32, EqualsZlibForAllLengthsAlignmentsAndStarts) {
  std::mt19937 rng(11);
  std::vector<unsigned char> data(70000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  for (std::size_t len : {0u, 1u, 15u, 63u, 64u, 255u, 256u, 257u, 319u, 320u, 4095u, 65536u}) {
    for (std::size_t offset : {0u, 1u, 7u, 13u}) {
      for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x352441C2u}) {
        const unsigned char* p = data.data() + offset;
        EXPECT_EQ(gx::Crc32Update(start, p, len),
                  static_cast<std::uint32_t>(crc32_z(start, p, len)))
            << "len " << len << " offset " << offset << " start " << start;
      }
    }
  }
  // Pieces continue one another.
  std::uint32_t whole = gx::Crc32Update(0, data.data(), data.size());
  std::uint32_t pieces = gx::Crc32Update(0, data.data(), 1000);
  pieces = gx::Crc32Update(pieces, data.data() + 1000, data.size() - 1000);
  EXPECT_EQ(whole, pieces);
  EXPECT_EQ(gx::Crc32Update(0, "abc", 3), 0x352441C2u);
}

}  // namespace
