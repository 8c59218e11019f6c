// CZRBLUtil: the word-wise XOR scramble and SEED-128-CBC (PKCS #7) cipher.
// Results live in scratch buffers owned by the calling thread: a result stays
// valid until the next call on the same thread that uses the same slot (the
// XOR slot, or the cipher slot shared by EncipherData and DecipherData).
// Callers never free results.
#pragma once

#include <cstdint>

#include "base/cipher_keys.h"
#include "base/singleton.h"

namespace gx {

class CZRBLUtil : public CZRBLSingleton<CZRBLUtil> {
 public:
  // MODE 1 unscrambles, any other mode scrambles. The result has LENGTH
  // bytes followed by 16 zero bytes. RELEASE frees the XOR slot and returns
  // null. A null BUFFER is traced and gives null; so does a negative length.
  static std::uint8_t* XORDecrypt(const void* buffer, std::int32_t length, XorKeyVector key,
                                  std::uint8_t mode, bool release = false);

  // SEED-CBC with DataCipherKey/DataCipherIV and PKCS #7 padding. LENGTH <= 0
  // gives *OUT_LENGTH 0 and null. *OUT_LENGTH = (length / 16 + 1) * 16.
  static std::uint8_t* EncipherData(const void* buffer, std::int32_t length,
                                    std::int32_t* out_length, bool release = false);

  // Inverse of EncipherData. *OUT_LENGTH is the plain length, or 0 when
  // LENGTH is not a multiple of 16 or the padding length byte is 0 or above
  // 16; the slot's buffer is returned in both cases.
  static std::uint8_t* DecipherData(const void* buffer, std::int32_t length,
                                    std::int32_t* out_length, bool release = false);

  // Frees the calling thread's two slots. Long-lived threads call it when a
  // burst of cipher work ends so they do not keep their largest buffer.
  static void ReleaseThreadBuffers();
};

}  // namespace gx
