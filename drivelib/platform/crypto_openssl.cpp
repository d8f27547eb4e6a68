// CRC-32 from zlib and AES-128-CBC from OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypto.h"

namespace kvcrypto {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    // zlib takes a null buffer as a request for the initial value, and counts in uInt.
    if (length == 0 || data == nullptr) return crc;
    uLong value = crc;
    constexpr std::size_t kStep = 1u << 30;
    while (length > 0) {
        const std::size_t n = std::min(length, kStep);
        value = crc32(value, data, static_cast<uInt>(n));
        data += n;
        length -= n;
    }
    return static_cast<std::uint32_t>(value);
}

bool Aes128CbcDecrypt(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t* data,
                      std::size_t length) {
    if (length % 16 != 0) return false;
    if (length == 0) return true;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    // In place, in steps that fit the library's int counts (whole blocks each).
    constexpr std::size_t kStep = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t n = std::min(length - done, kStep);
        int written = 0;
        if (EVP_DecryptUpdate(ctx.get(), data + done, &written, data + done, static_cast<int>(n)) != 1 ||
            static_cast<std::size_t>(written) != n) {
            return false;
        }
        done += n;
    }
    std::uint8_t tail[32];
    int tailLength = 0;
    return EVP_DecryptFinal_ex(ctx.get(), tail, &tailLength) == 1 && tailLength == 0;
}

}  // namespace kvcrypto
