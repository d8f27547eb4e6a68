// Builds firmware package files in memory: plain, composite and encrypted ones, with both
// checksums filled in (the overall one first, since the header checksum covers it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<std::uint8_t>;

class PackageWriter {
public:
    // Format version written into the header.
    PackageWriter& Version(std::string version);
    // A plain file stored in the data area.
    PackageWriter& Add(std::string name, Bytes bytes);
    // A composite file: `head` (at most 512 bytes, the rest zero) followed by the result of
    // `link`; `size` is the size of the whole result. Size 0 takes 512 + the size of the
    // plain file named `link` (or 512 when there is none).
    PackageWriter& AddComposite(std::string name, Bytes head, std::string link, std::uint32_t size = 0);
    // Number of entries in the second table (filled with a byte pattern).
    PackageWriter& SecondTableCount(std::uint32_t count);

    // The package: header, file table, second table, data area, in that order; sealed.
    Bytes Build() const;

private:
    struct Entry {
        std::string name;
        Bytes bytes;  // plain: the file; composite: the head
        bool composite = false;
        std::string link;
        std::uint32_t size = 0;
    };
    std::string version_ = "1.0.1.11122010";
    std::vector<Entry> entries_;
    std::uint32_t secondCount_ = 0;
};

// Writes OverallCRC32 and then HeaderCRC32 of a plain (decrypted) package image. A package
// shorter than its header has the missing header bytes counted as zeros.
void SealPackage(Bytes& package);

// Encrypts the whole 16-byte blocks in place with AES-128-CBC (the build's key and IV, or the
// given ones); a trailing partial block stays as it is.
void EncryptPackage(Bytes& package);
void EncryptPackage(Bytes& package, const std::uint8_t key[16], const std::uint8_t iv[16]);

// Little-endian 32-bit fields, for tests that change a package on purpose.
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetU32(const Bytes& bytes, std::size_t offset);

// Writes the bytes to a file; false when that failed.
bool WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace kvtest
