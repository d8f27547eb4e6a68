#include "customdata.h"

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "fileutil.h"

static_assert(std::endian::native == std::endian::little, "the trailer is read and written as it lies in memory");

namespace {

constexpr std::uint32_t kTrailerSize = sizeof(CustomDataTrailer);
constexpr std::uint8_t kTag[16] = {'K', 'V', '_', 'C', 'u', 's', 't', 'o', 'm', 'D', 'a', 't', 'a', 0, 0, 0};

const char kCannotReadBinary[] = "Cannot open Binary File for reading";
const char kCannotReadCustomData[] = "Cannot open Custom Data File for reading";
const char kCannotReadFile[] = "Cannot open File for reading";
const char kNotFound[] = "Custom Data with specified type not found.";
const char kCannotOpenForWriting[] = "Cannot open File for writing";
const char kCannotWriteAll[] = "Cannot write all bytes to File";

[[noreturn]] void Fail(const char* text) {
    throw new std::runtime_error(text);
}

struct WholeFile {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t length = 0;
};

// The file's bytes, or length 0 when it cannot be read or is empty.
WholeFile ReadWhole(const char* path) {
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    ReadFileWithRetry(path, &buffer, &length);
    WholeFile file;
    file.bytes.reset(buffer);
    file.length = buffer != nullptr ? length : 0;
    return file;
}

// WriteFileAt with the offset from the start of the file. A failed open, seek, write or
// close (a full disk shows there) is reported instead of passing silently.
void WriteChecked(const char* path, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t offset, int mode) {
    const int result = WriteFileAt(path, bytes, length, static_cast<std::int32_t>(offset), 0, mode);
    if (result == 1) {
        Fail(kCannotOpenForWriting);
    }
    if (result != 0) {
        Fail(kCannotWriteAll);
    }
}

std::vector<CustomDataRecord> WalkTrailers(const std::uint8_t* bytes, std::uint32_t length) {
    std::vector<CustomDataRecord> records;
    if (length <= kTrailerSize) {
        return records;
    }
    std::int64_t position = static_cast<std::int64_t>(length) - kTrailerSize;
    for (;;) {
        const std::uint8_t* at = bytes + position;
        if (std::memcmp(at + offsetof(CustomDataTrailer, Tag), kTag, sizeof kTag) != 0) {
            break;
        }
        CustomDataRecord record;
        std::memcpy(&record.Trailer, at, kTrailerSize);
        const std::uint32_t payloadSize = record.Trailer.PayloadSize;
        if (payloadSize > position) {
            break;  // the payload would begin before the file's first byte
        }
        record.PayloadOffset = static_cast<std::uint32_t>(position - payloadSize);
        records.push_back(record);
        position = position - payloadSize - kTrailerSize;
        if (position <= 0) {
            break;  // a trailer at the file's first byte is never examined
        }
    }
    return records;
}

// The file's bytes; a file that cannot be read or is empty fails.
WholeFile ReadBinary(const char* path) {
    WholeFile file = ReadWhole(path);
    if (file.length == 0) {
        Fail(kCannotReadBinary);
    }
    return file;
}

// The type-1 block nearest the end of the bytes, if any.
std::optional<CustomDataRecord> FindBackground(const WholeFile& file) {
    for (const CustomDataRecord& record : WalkTrailers(file.bytes.get(), file.length)) {
        if (record.Trailer.Type == kCustomDataTypeBackground) {
            return record;
        }
    }
    return std::nullopt;
}

CustomDataRecord FindIn(const WholeFile& file) {
    const std::optional<CustomDataRecord> record = FindBackground(file);
    if (!record) {
        Fail(kNotFound);
    }
    return *record;
}

// Takes the record's block (payload and trailer) out of the bytes.
void Cut(WholeFile& file, const CustomDataRecord& record) {
    const std::uint32_t before = record.PayloadOffset;
    const std::uint32_t after = before + record.Trailer.PayloadSize + kTrailerSize;
    std::memmove(file.bytes.get() + before, file.bytes.get() + after, file.length - after);
    file.length -= after - before;
}

}  // namespace

std::vector<CustomDataRecord> CustomData_List(const char* path) {
    const WholeFile file = ReadBinary(path);
    return WalkTrailers(file.bytes.get(), file.length);
}

CustomDataRecord CustomData_Find(const char* path) {
    return FindIn(ReadBinary(path));
}

std::int32_t CustomData_Has(const char* path) {
    try {
        CustomData_Find(path);
        return 1;
    } catch (std::runtime_error* error) {
        delete error;
        return 0;
    }
}

std::int32_t CustomData_Read(const char* path, std::uint8_t** buffer, std::uint32_t* length) {
    if (buffer == nullptr || length == nullptr) {
        return -1;
    }
    const WholeFile file = ReadBinary(path);
    const CustomDataRecord record = FindIn(file);
    const std::uint32_t size = record.Trailer.PayloadSize;
    std::uint8_t* payload = new std::uint8_t[size];
    std::memcpy(payload, file.bytes.get() + record.PayloadOffset, size);
    *length = size;
    *buffer = payload;
    return 0;
}

std::int32_t CustomData_Remove(const char* source, const char* destination) {
    WholeFile file = ReadBinary(source);
    Cut(file, FindIn(file));
    WriteChecked(destination, file.bytes.get(), file.length, 0, 1);
    return 0;
}

std::int32_t CustomData_Add(const char* executable, const char* output, const char* dataFile, const char* name) {
    // The executable itself loses its block first; the output begins with what it then holds.
    WholeFile program = ReadBinary(executable);
    if (const std::optional<CustomDataRecord> old = FindBackground(program)) {
        Cut(program, *old);
        WriteChecked(executable, program.bytes.get(), program.length, 0, 1);
        if (program.length == 0) {
            Fail(kCannotReadBinary);  // nothing but the block was there
        }
    }
    const WholeFile data = ReadWhole(dataFile);
    if (data.length == 0) {
        Fail(kCannotReadCustomData);
    }

    CustomDataTrailer trailer;
    std::memset(&trailer, 0, sizeof trailer);
    trailer.PayloadSize = data.length;
    if (name != nullptr) {
        // Zero padded and cut at the field's width: a 40-character name has no terminator.
        std::memcpy(trailer.Name, name, strnlen(name, sizeof trailer.Name));
    }
    trailer.Type = kCustomDataTypeBackground;
    std::memcpy(trailer.Tag, kTag, sizeof kTag);

    WriteChecked(output, program.bytes.get(), program.length, 0, 1);
    WriteChecked(output, data.bytes.get(), data.length, program.length, 0);
    WriteChecked(output, reinterpret_cast<const std::uint8_t*>(&trailer), kTrailerSize, program.length + data.length, 0);
    return 0;
}

void CopyBinaryFile(const char* source, const char* destination) {
    const WholeFile file = ReadWhole(source);
    if (file.length == 0) {
        Fail(kCannotReadFile);
    }
    WriteChecked(destination, file.bytes.get(), file.length, 0, 1);
}
