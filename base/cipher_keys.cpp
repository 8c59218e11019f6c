#include "base/cipher_keys.h"

#include <array>

namespace gx {
namespace {

// The key words are derived at run time from a seed with a small mixing
// function, so that they never appear as one literal in the binary.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

struct KeyVectors {
  std::array<std::uint32_t, 3> data{};
  std::array<std::uint32_t, 3> index{};
  KeyVectors() {
    std::uint32_t seed = 0x47585041u;  // "GXPA"
    for (auto& w : data) w = seed = Mix(seed + 0x9E3779B9u);
    for (auto& w : index) w = seed = Mix(seed + 0x7F4A7C15u);
  }
};

const KeyVectors& Keys() {
  static const KeyVectors keys;  // thread-safe one-time construction
  return keys;
}

constexpr std::uint8_t kCipherKey[16] = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0xB6, 0x1F,
                                         0x6D, 0xA4, 0x23, 0xF8, 0x0B, 0x7E, 0xC5, 0x52};
constexpr std::uint8_t kCipherIV[16] = {0x84, 0x1B, 0xD7, 0x60, 0x2F, 0xC9, 0x35, 0xAE,
                                        0x58, 0x0D, 0xF3, 0x96, 0x4A, 0xE1, 0x7C, 0x12};

}  // namespace

XorKeyVector DataXorKey() { return Keys().data; }
XorKeyVector IndexXorKey() { return Keys().index; }
const std::uint8_t* DataCipherKey() { return kCipherKey; }
const std::uint8_t* DataCipherIV() { return kCipherIV; }
void BuildKeyVectors() { (void)Keys(); }

}  // namespace gx
