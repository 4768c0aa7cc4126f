/*
 * Encrypts and decrypts whole buffers in memory through one shared routine; the two public
 * functions differ only in the direction they pass. Sizes are checked first, then OpenSSL is taken
 * through its fixed order of init, update and final. A failure at any step comes back as a failed
 * Result with a message, and no partial output is returned.
 */
#include "engine/io/aes.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace eng::io {
namespace {

// Lets the unique_ptr free the context on every return path, including the early failures.
struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

const EVP_CIPHER* CipherFor(std::size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

// OpenSSL keeps errors in a per-thread queue; take them out so that the next call starts clean and
// the caller gets a readable reason.
std::string DrainOpenSslErrors(const char* fallback) {
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 once the queue is empty, which ends the
    // loop. Several errors are joined with "; ".
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text.empty() ? std::string(fallback) : text;
}

Result<std::string> Run(bool encrypt, std::string_view input, std::string_view key, std::string_view iv) {
    using R = Result<std::string>;
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (!cipher) {
        return R::Fail("the AES key is " + std::to_string(key.size()) +
                       " bytes long; 16, 24 or 32 are needed");
    }
    if (iv.size() != kAesBlockSize) {
        return R::Fail("the AES initialisation vector is " + std::to_string(iv.size()) +
                       " bytes long; 16 are needed");
    }
    // OpenSSL takes and returns lengths as int. Keeping one block in reserve means that input plus
    // padding still fits, so neither the cast nor the sum of the two lengths overflows.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - kAesBlockSize)
        return R::Fail("the data is too large");
    // Padding always adds at least one byte, so even an empty plaintext encrypts to 16 bytes.
    // Empty ciphertext therefore cannot be valid.
    if (!encrypt && (input.empty() || input.size() % kAesBlockSize != 0)) {
        return R::Fail("the ciphertext is not a whole number of AES blocks");
    }
    ERR_clear_error();
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return R::Fail(DrainOpenSslErrors("cannot create a cipher context"));
    auto keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    auto ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1) {
        return R::Fail(DrainOpenSslErrors("cannot set up the cipher"));
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

    // Padding can add up to a full block: 16 bytes of plaintext become 32. Decryption gets the
    // same headroom and gives it back in the final resize.
    std::string out(input.size() + kAesBlockSize, '\0');
    auto outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return R::Fail(DrainOpenSslErrors(encrypt ? "encryption failed" : "decryption failed"));
    }
    int last = 0;
    // Writes the last block right after what update produced. When decrypting, this is where the
    // padding is checked and removed.
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
        // Called only to empty the queue; its text is dropped in favour of the plain message
        // below.
        DrainOpenSslErrors("");
        return R::Fail(encrypt ? "encryption failed" : "the padding is invalid (wrong key or damaged data)");
    }
    // Cuts the buffer to the real length. Five plaintext bytes get a 21-byte buffer, of which 16
    // are kept.
    out.resize(static_cast<std::size_t>(written + last));
    return R::Ok(std::move(out));
}

}  // namespace

Result<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
    return Run(true, plain, key, iv);
}

Result<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
    return Run(false, cipher, key, iv);
}

}  // namespace eng::io
