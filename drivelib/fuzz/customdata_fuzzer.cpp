// Takes arbitrary bytes as a program file and runs every custom-data operation on it: List,
// Find, Has, Read, Remove and Add. Besides crashes, leaks and reads outside a buffer, it fails
// on any answer that contradicts another operation's (Has says yes and Read finds nothing,
// Remove takes out something other than the block Read returned, an added block that List,
// Read or Remove does not see as Add wrote it).
//
// The files live in memory: this target brings its own ReadFileWithRetry and WriteFileAt, so
// no disk is touched and no missing file is waited for. The zero bytes that follow the data of
// a whole-file read are poisoned for the address sanitizer: the custom-data code must never
// look beyond a file's end.
//
// Build (clang 14 with libFuzzer) and run with two workers until 10 million inputs are done:
//   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DKV_BUILD_FUZZ=ON \
//     -DKV_SANITIZE=address,undefined -DKV_BUILD_APP=OFF -DKV_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target customdata_fuzzer
//   cd build-fuzz && mkdir -p customdata-corpus
//   UBSAN_OPTIONS=halt_on_error=1 drivelib/fuzz/customdata_fuzzer -dict=../drivelib/fuzz/customdata.dict \
//     -jobs=2 -workers=2 -runs=5000000 customdata-corpus
// Each of the two jobs runs 5 million inputs and ends its log (fuzz-0.log, fuzz-1.log) with
// "Done 5000000 runs".
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "customdata.h"
#include "fileutil.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kTrailerSize = 64;
constexpr std::uint32_t kReadSlack = 4096;
const Bytes kTag = {'K', 'V', '_', 'C', 'u', 's', 't', 'o', 'm', 'D', 'a', 't', 'a', 0, 0, 0};
const char kName[] = "BrandingBackground";
const std::string kNotFound = "Custom Data with specified type not found.";
const std::string kCannotReadBinary = "Cannot open Binary File for reading";

std::map<std::string, Bytes> g_files;

[[noreturn]] void Contradiction() {
    __builtin_trap();
}

void Expect(bool condition) {
    if (!condition) Contradiction();
}

// The text of a runtime error thrown by pointer (deleted here); empty when nothing was thrown.
template <typename F>
std::string Thrown(F&& f) {
    try {
        f();
    } catch (std::runtime_error* error) {
        std::string text = error->what();
        delete error;
        return text.empty() ? "<empty text>" : text;
    }
    return {};
}

const Bytes& File(const std::string& path) {
    const auto it = g_files.find(path);
    if (it == g_files.end()) Contradiction();
    return it->second;
}

// Where the record says its block lies must hold that block: the payload inside the file, the
// trailer's bytes as they stand there, the tag in place.
void ExpectInside(const Bytes& file, const CustomDataRecord& record) {
    const std::uint64_t trailerAt = std::uint64_t{record.PayloadOffset} + record.Trailer.PayloadSize;
    Expect(trailerAt + kTrailerSize <= file.size());
    Expect(std::memcmp(&record.Trailer, file.data() + trailerAt, kTrailerSize) == 0);
    Expect(std::memcmp(record.Trailer.Tag, kTag.data(), kTag.size()) == 0);
}

bool SameRecord(const CustomDataRecord& a, const CustomDataRecord& b) {
    return a.PayloadOffset == b.PayloadOffset && std::memcmp(&a.Trailer, &b.Trailer, kTrailerSize) == 0;
}

bool SameList(const std::vector<CustomDataRecord>& a, const std::vector<CustomDataRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRecord);
}

// The list of the file that Remove leaves when it takes out records[removed]: the blocks nearer
// the end move down by the removed block's size, those before it stay, and the walk stops at
// the first trailer that would now begin at the file's first byte.
std::vector<CustomDataRecord> ListAfterRemoving(const std::vector<CustomDataRecord>& records, std::size_t removed) {
    const std::uint32_t gone = records[removed].Trailer.PayloadSize + kTrailerSize;
    std::vector<CustomDataRecord> left;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == removed) continue;
        CustomDataRecord record = records[i];
        if (i < removed) record.PayloadOffset -= gone;
        if (record.PayloadOffset + record.Trailer.PayloadSize == 0) break;
        left.push_back(record);
    }
    return left;
}

// The file without the block of the record.
Bytes Without(const Bytes& file, const CustomDataRecord& record) {
    Bytes left(file.begin(), file.begin() + record.PayloadOffset);
    left.insert(left.end(), file.begin() + record.PayloadOffset + record.Trailer.PayloadSize + kTrailerSize,
                file.end());
    return left;
}

// Checks List, Find, Has and Read of one file against each other; returns the list.
std::vector<CustomDataRecord> CheckLookups(const std::string& path) {
    const Bytes& file = File(path);
    std::vector<CustomDataRecord> records;
    const std::string listError = Thrown([&] { records = CustomData_List(path.c_str()); });
    if (file.empty()) {
        Expect(listError == kCannotReadBinary);
        Expect(CustomData_Has(path.c_str()) == 0);
        return records;
    }
    Expect(listError.empty());

    // The walk begins at the last 64 bytes and goes from each block to the one in front of it.
    std::uint64_t end = file.size();
    for (const CustomDataRecord& record : records) {
        ExpectInside(file, record);
        Expect(std::uint64_t{record.PayloadOffset} + record.Trailer.PayloadSize + kTrailerSize == end);
        end = record.PayloadOffset;
    }

    const auto background = std::find_if(records.begin(), records.end(), [](const CustomDataRecord& r) {
        return r.Trailer.Type == kCustomDataTypeBackground;
    });
    const bool has = background != records.end();
    Expect(CustomData_Has(path.c_str()) == (has ? 1 : 0));

    CustomDataRecord found{};
    const std::string findError = Thrown([&] { found = CustomData_Find(path.c_str()); });
    Expect(has ? findError.empty() && SameRecord(found, *background) : findError == kNotFound);

    std::uint8_t* payload = nullptr;
    std::uint32_t length = 0;
    int result = 1;
    const std::string readError = Thrown([&] { result = CustomData_Read(path.c_str(), &payload, &length); });
    if (has) {
        Expect(readError.empty() && result == 0 && payload != nullptr);
        Expect(length == background->Trailer.PayloadSize);
        Expect(std::memcmp(payload, file.data() + background->PayloadOffset, length) == 0);
    } else {
        Expect(readError == kNotFound && payload == nullptr);
    }
    delete[] payload;
    return records;
}

}  // namespace

// The in-memory file layer, with the meanings of the drive library's file utilities.
std::uint8_t* ReadFileWithRetry(const char* path, std::uint8_t** buffer, std::uint32_t* length) {
    *length = 0;
    *buffer = nullptr;
    if (path == nullptr) return nullptr;
    const auto it = g_files.find(path);
    if (it == g_files.end()) Contradiction();  // every file read here exists: none may be waited for
    const Bytes& file = it->second;
    if (file.empty()) return nullptr;
    auto* data = new std::uint8_t[file.size() + kReadSlack]();
    std::memcpy(data, file.data(), file.size());
    ASAN_POISON_MEMORY_REGION(data + file.size(), kReadSlack);
    *length = static_cast<std::uint32_t>(file.size());
    *buffer = data;
    return data;
}

int WriteFileAt(const char* path, const void* buffer, std::uint32_t length, std::int32_t offset, int origin,
                int mode) {
    if (path == nullptr) return 1;
    Bytes& file = g_files[path];
    if (mode == 1) file.clear();
    // Appending writes at the end whatever the seek; the other modes seek (a file just opened
    // stands at its start).
    std::int64_t at = static_cast<std::int64_t>(file.size());
    if (mode == 1 || mode == -1) {
        at = (origin == 2 ? at : 0) + offset;
        if (at < 0) return 2;
    }
    if (file.size() < static_cast<std::uint64_t>(at) + length) file.resize(static_cast<std::size_t>(at) + length);
    if (length > 0) std::memcpy(file.data() + at, buffer, length);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    g_files.clear();
    const Bytes program(input, input + size);
    const Bytes picture = {0x89, 'P', 'N', 'G', 'f', 'u', 'z', 'z'};
    g_files["program"] = program;
    g_files["picture"] = picture;

    const std::vector<CustomDataRecord> records = CheckLookups("program");
    const auto background = std::find_if(records.begin(), records.end(), [](const CustomDataRecord& r) {
        return r.Trailer.Type == kCustomDataTypeBackground;
    });
    const bool has = background != records.end();

    // Remove takes out exactly the block that Find names; the rest of the file and its other
    // blocks stay.
    const std::string removeError = Thrown([] { CustomData_Remove("program", "removed"); });
    if (program.empty()) {
        Expect(removeError == kCannotReadBinary && g_files.count("removed") == 0);
    } else if (!has) {
        Expect(removeError == kNotFound && g_files.count("removed") == 0);
    } else {
        Expect(removeError.empty());
        Expect(File("removed") == Without(program, *background));
        const std::vector<CustomDataRecord> left = CheckLookups("removed");
        Expect(SameList(left, ListAfterRemoving(records, static_cast<std::size_t>(background - records.begin()))));
    }

    // Add: the program loses its block, and the output is the rest, the picture and a trailer
    // that every lookup finds, and that Remove takes away again.
    const Bytes stripped = has ? Without(program, *background) : program;
    const std::string addError = Thrown([] { CustomData_Add("program", "branded", "picture", kName); });
    if (program.empty() || stripped.empty()) {
        Expect(addError == kCannotReadBinary && g_files.count("branded") == 0);
        return 0;
    }
    Expect(addError.empty());
    Expect(File("program") == stripped);
    const Bytes& branded = File("branded");
    Expect(branded.size() == stripped.size() + picture.size() + kTrailerSize);
    Expect(std::equal(stripped.begin(), stripped.end(), branded.begin()));
    const std::vector<CustomDataRecord> added = CheckLookups("branded");
    Expect(!added.empty() && added[0].PayloadOffset == stripped.size());
    Expect(added[0].Trailer.Type == kCustomDataTypeBackground && added[0].Trailer.PayloadSize == picture.size());
    Expect(std::strncmp(added[0].Trailer.Name, kName, sizeof added[0].Trailer.Name) == 0);
    Expect(std::equal(picture.begin(), picture.end(), branded.begin() + stripped.size()));
    Expect(Thrown([] { CustomData_Remove("branded", "unbranded"); }).empty());
    Expect(File("unbranded") == stripped);
    return 0;
}
