// CRC-32 and AES-128-CBC on the system's own services: ntdll's CRC-32 (the same reflected
// CRC with pre- and post-inversion as zlib's crc32()) and the CNG cipher provider.
#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/crypto.h"

extern "C" DWORD WINAPI RtlComputeCrc32(DWORD initial, const BYTE* data, INT length);

namespace kvcrypto {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    // The system call takes an int length: feed longer buffers in pieces.
    while (length > 0) {
        const std::size_t piece = length < static_cast<std::size_t>(INT_MAX) ? length : INT_MAX;
        crc = RtlComputeCrc32(crc, data, static_cast<INT>(piece));
        data += piece;
        length -= piece;
    }
    return crc;
}

bool Aes128CbcDecrypt(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t* data,
                      std::size_t length) {
    if (length % 16 != 0 || length > ULONG_MAX) return false;
    if (length == 0) return true;

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0));
    if (ok) {
        ok = BCRYPT_SUCCESS(BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                              sizeof(BCRYPT_CHAIN_MODE_CBC), 0));
    }
    if (ok) {
        ok = BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithm, &keyHandle, nullptr, 0,
                                                       const_cast<PUCHAR>(key), 16, 0));
    }
    if (ok) {
        // The call updates the chaining value it is given; keep the caller's intact.
        UCHAR chaining[16];
        std::memcpy(chaining, iv, sizeof chaining);
        std::vector<UCHAR> cipherText(data, data + length);
        ULONG written = 0;
        ok = BCRYPT_SUCCESS(BCryptDecrypt(keyHandle, cipherText.data(), static_cast<ULONG>(length), nullptr,
                                          chaining, sizeof chaining, data, static_cast<ULONG>(length), &written,
                                          0)) &&
             written == length;
    }
    if (keyHandle != nullptr) BCryptDestroyKey(keyHandle);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

}  // namespace kvcrypto
