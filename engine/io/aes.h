#pragma once
// AES in CBC mode with PKCS#7 padding, over OpenSSL. The key length (16, 24 or 32 bytes) selects
// AES-128, -192 or -256; the initialisation vector is 16 bytes. Failures (a wrong key or IV size, a
// ciphertext that is not whole blocks, padding that does not check) are reported, never thrown.
#include <string>
#include <string_view>

#include "engine/io/result.h"

namespace eng::io {

inline constexpr std::size_t kAesBlockSize = 16;

Result<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);
Result<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

}  // namespace eng::io
