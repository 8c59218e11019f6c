// The build constants of the data cipher: two XOR key vectors of three
// words and the SEED key and initial vector. Packs, pack indexes and log
// files are readable only with the constants they were written with.
#pragma once

#include <cstdint>
#include <span>

namespace gx {

using XorKeyVector = std::span<const std::uint32_t>;

// Contents of enciphered pack entries and log records.
XorKeyVector DataXorKey();
// Pack header counts and entry records, in packs and the pack index.
XorKeyVector IndexXorKey();
// 16 bytes each.
const std::uint8_t* DataCipherKey();
const std::uint8_t* DataCipherIV();

// Builds both key vectors now (the runtime object does this in its
// constructor so that no later reader pays for it). Safe to call often.
void BuildKeyVectors();

}  // namespace gx
