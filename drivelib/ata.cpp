/*
 * Sends one KV_AtaCommand to a drive as an ATA pass-through IOCTL, and can print debug dumps of
 * the record. Send_ATA_Command picks the path by Method. The buffered and direct senders both run
 * SendPassThrough: it opens the device named by KV_SATA, builds an aligned block of header plus
 * data, issues the IOCTL, copies read data and the returned registers back into the record, and
 * closes the device. Failures come back in the record's ErrorText and ResultCode as well as in the
 * return value. KV_SATA owns the two heap strings that the senders read and clear.
 */
#include "ata.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace {

// Size of KV_SATA::DetailText; the constructor allocates this many bytes and every send zeroes
// exactly this many, so the two must stay equal.
constexpr std::size_t kDetailTextSize = 4096;
// RequestBlock's allocation and its release must both pass this same alignment value.
constexpr std::size_t kBlockAlignment = 512;  // the device is opened without buffering
constexpr const char* kStars =
    "*****************************************************************************************************************";

// Appends a formatted line to a text buffer, never past its end.
void AppendF(char* text, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends at the current terminator, so text must already hold a terminated string; when only the
// terminator's byte is left (used + 1 >= size) nothing is written, and vsnprintf cuts a longer
// line to the room that remains.
void AppendF(char* text, std::size_t size, const char* format, ...) {
    const std::size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
}

// Collects the register lines in one heap buffer and prints them with a single printf, then the
// data bytes through DumpCommandBuffer. It returns without output when ATA debugging is off or the
// buffer cannot be allocated. The extended form adds the three HOB registers. Method 1 is labelled
// "ATA-8" and any other value "ATA-12 Extended Cmd".
void PrintDump(const KV_AtaCommand* c, const KV_SATA* sata, const char* label, bool extended) {
    if ((KV_DebugFlags & KV_DEBUG_ATA) == 0) return;
    const std::size_t size = extended ? 4096 : 40960;
    char* text = new (std::nothrow) char[size];
    if (text == nullptr) return;
    text[0] = '\0';
    AppendF(text, size, "\n\n%s %s START:                                                  \n", c->Name, label);
    AppendF(text, size, "%s\n", kStars);
    AppendF(text, size, "                                      Method:  %d (%s)        \n", c->Method,
            c->Method == 1 ? "ATA-8" : "ATA-12 Extended Cmd");
    // A null KV_SATA or a null device name prints an empty target instead of dereferencing it.
    AppendF(text, size, "                                      Target:  %s             \n",
            sata != nullptr && sata->DeviceName != nullptr ? sata->DeviceName : "");
    AppendF(text, size, "                                 BufferSize :  %d             \n",
            static_cast<int>(c->BufferSize));
    // Shown in whole seconds, truncated: 5500 ms prints 5.
    AppendF(text, size, "                             Timeout Seconds:  %d             \n",
            static_cast<int>(c->TimeoutMs / 1000));
    AppendF(text, size, "                                      Flags :  0x%02X  (%3d)  \n", c->Flags, static_cast<int>(c->Flags));
    AppendF(text, size, "                                    Protocol:  0x%02X  (%3d)  \n", c->Protocol,
            static_cast<int>(c->Protocol));
    AppendF(text, size, "                                     Feature:  0x%02X  (%3d)  \n", c->Feature, c->Feature);
    AppendF(text, size, "                                 Num Sectors:  0x%02X  (%3d)  \n", c->NumSectors, c->NumSectors);
    if (extended) {
        AppendF(text, size, "                                 LBA Low HOB:  0x%02X  (%3d)  \n", c->LbaLowHob, c->LbaLowHob);
    }
    AppendF(text, size, "                                     LBA Low:  0x%02X  (%3d)  \n", c->LbaLow, c->LbaLow);
    if (extended) {
        AppendF(text, size, "                                 LBA Mid HOB:  0x%02X  (%3d)  \n", c->LbaMidHob, c->LbaMidHob);
    }
    AppendF(text, size, "                                     LBA Mid:  0x%02X  (%3d)  \n", c->LbaMid, c->LbaMid);
    if (extended) {
        AppendF(text, size, "                                LBA High HOB:  0x%02X  (%3d)  \n", c->LbaHighHob, c->LbaHighHob);
    }
    AppendF(text, size, "                                    LBA High:  0x%02X  (%3d)  \n", c->LbaHigh, c->LbaHigh);
    AppendF(text, size, "                                     Command:  0x%02X  (%3d)  \n", c->Command, c->Command);
    // The collected text is passed as a %s argument, not as the format, so a percent sign in Name
    // or the label prints as it is.
    std::printf("%s----------------\nBuffer Content:\n----------------\n", text);
    delete[] text;
    // BufferSize bytes are read from Buffer here, so a record must never claim more bytes than
    // Buffer holds, even though at most 2,048 are shown.
    DumpCommandBuffer(c->Buffer, c->BufferSize);
    std::printf("------------------------------------------------ %s %s : END\n", c->Name, label);
    std::printf("%s\n\n\n", kStars);
}

// The request block: header, data, one spare byte; 512-byte aligned.
struct RequestBlock {
    // The bytes come from aligned operator new, so they must be freed with the same alignment. The
    // destructor does this, which releases the block on every return path of SendPassThrough.
    // header() is the structure at offset 0 and data() the payload right after kAtaHeaderSize.
    std::uint8_t* bytes = nullptr;
    ~RequestBlock() {
        if (bytes != nullptr) ::operator delete(bytes, std::align_val_t{kBlockAlignment});
    }
    kvplat::AtaPassThroughEx* header() { return reinterpret_cast<kvplat::AtaPassThroughEx*>(bytes); }
    std::uint8_t* data() { return bytes + kvplat::kAtaHeaderSize; }
};

// Derived from Protocol and Flags in SendPassThrough. It selects AtaFlags, which IOCTL length
// grows by BufferSize, and whether data is copied into the block before the call or out of it
// after.
enum class Direction { In, Out, None };

// With direct set, this uses the direct IOCTL and gives the header the payload's address;
// otherwise it uses the buffered IOCTL and gives an offset. Returns 0 after a completed request,
// the not-present or low-memory code, or the platform's error code. The "(After Return)" dump is
// printed only once the IOCTL has been tried.
std::uint32_t SendPassThrough(KV_AtaCommand* c, KV_SATA* sata, bool direct) {
    kvplat::Platform& os = kvplat::Current();
    PrintAtaCommand(c, sata, "(Before Send)");
    os.SetErrorMode(kvplat::kSemFailCriticalErrors);
    std::memset(sata->DetailText, 0, kDetailTextSize);

    const kvplat::Handle device =
        os.CreateFileA(sata->DeviceName, kvplat::kGenericRead | kvplat::kGenericWrite,
                       kvplat::kFileShareRead | kvplat::kFileShareWrite, kvplat::kOpenExisting,
                       kvplat::kFileFlagNoBuffering);
    // An open failure returns before anything is allocated, and leaves ReturnedError and
    // ReturnedStatus untouched.
    if (device == kvplat::kInvalidHandle) {
        std::snprintf(c->ErrorText, sizeof c->ErrorText, "Could not open target device %s\n", sata->DeviceName);
        c->ResultCode = KV_SATA_DEVICE_NOT_PRESENT_ERROR;
        return KV_SATA_DEVICE_NOT_PRESENT_ERROR;
    }

    constexpr std::uint32_t kHeader = kvplat::kAtaHeaderSize;
    RequestBlock block;
    // The lengths travel in 32 bits: a buffer that cannot be described is treated like one
    // that cannot be allocated.
    if (c->BufferSize <= UINT32_MAX - (kHeader + 1)) {
        // Example: BufferSize 512 gives kAtaHeaderSize + 513 bytes, with the spare byte after the
        // data. Zero-filling leaves every header field not set below at 0 and a clear payload for
        // reads.
        const std::size_t size = std::size_t{c->BufferSize} + kHeader + 1;
        block.bytes = static_cast<std::uint8_t*>(
            ::operator new(size, std::align_val_t{kBlockAlignment}, std::nothrow));
        if (block.bytes != nullptr) std::memset(block.bytes, 0, size);
    }
    // Reached both when the size guard fails and when allocation fails. The handle is already open
    // here, so it is cancelled and closed before returning.
    if (block.bytes == nullptr) {
        std::snprintf(c->ErrorText, sizeof c->ErrorText, "Could not open target device: %s\n", sata->DeviceName);
        c->ResultCode = KV_SATA_LOW_MEMORY_ERROR;
        os.CancelIo(device);
        os.CloseHandle(device);
        return KV_SATA_LOW_MEMORY_ERROR;
    }

    kvplat::AtaPassThroughEx* h = block.header();
    h->Length = static_cast<std::uint16_t>(kHeader);
    // The header takes whole seconds: 5000 ms becomes 5, and any timeout under 1000 ms becomes 0.
    h->TimeOutValue = c->TimeoutMs / 1000;
    // Either way the payload is the bytes right after the header; only how the header points at
    // them differs.
    h->DataBufferOffset = direct ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block.data()))
                                 : kHeader;
    h->DataTransferLength = c->BufferSize;

    Direction dir = Direction::None;
    // Only protocols 2 and 3 move data. When both direction bits are set, out wins; when neither
    // is set, the command reads.
    if (c->Protocol == 2 || c->Protocol == 3) dir = (c->Flags & kKvAtaFlagDataOut) ? Direction::Out : Direction::In;
    // Both lengths start at the header. A write grows the input by the data sent, a read grows the
    // output by the room for returned data, and a command without data passes the header alone
    // both ways.
    std::uint32_t inLength = kHeader;
    std::uint32_t outLength = kHeader;
    switch (dir) {
        case Direction::Out:
            h->AtaFlags = kvplat::kAtaFlagsDataOut;
            if (c->BufferSize != 0) std::memcpy(block.data(), c->Buffer, c->BufferSize);
            inLength += c->BufferSize;
            break;
        case Direction::In:
            h->AtaFlags = kvplat::kAtaFlagsDataIn;
            outLength += c->BufferSize;
            break;
        case Direction::None:
            h->AtaFlags = kvplat::kAtaFlagsDrdyRequired;
            break;
    }

    // Indices as filled here: 0 feature, 1 sector count, 2 to 4 LBA low, mid and high, 6 command,
    // 5 and 7 zero. After the call, index 0 is read back as the error register and index 6 as
    // status. The record's HOB bytes are never placed in the request.
    h->CurrentTaskFile[0] = c->Feature;
    h->CurrentTaskFile[1] = c->NumSectors;
    h->CurrentTaskFile[2] = c->LbaLow;
    h->CurrentTaskFile[3] = c->LbaMid;
    h->CurrentTaskFile[4] = c->LbaHigh;
    h->CurrentTaskFile[5] = 0;
    h->CurrentTaskFile[6] = c->Command;
    h->CurrentTaskFile[7] = 0;

    if (!direct) {
        if (c->Command == 0x92 || c->Command == 0x93) std::printf("Microcode Download Command\n");
        // Only the buffered path adds the DMA flag, and only for command 0x93, on top of the
        // direction flag chosen above.
        if (c->Command == 0x93) h->AtaFlags = static_cast<std::uint16_t>(h->AtaFlags + kvplat::kAtaFlagsUseDma);
    } else {
        std::printf("DeviceIoControl Execute.\n");
    }

    std::uint32_t returned = 0;
    // One block serves as both input and output, so the returned header overwrites the one sent;
    // that is why the task file indices hold the drive's registers afterwards.
    const bool ok = os.DeviceIoControl(device, direct ? kvplat::kIoctlAtaPassThroughDirect : kvplat::kIoctlAtaPassThrough,
                                       block.bytes, inLength, block.bytes, outLength, &returned);
    std::uint32_t code = 0;
    // On failure, ResultCode and the return value both carry the platform error. Buffer,
    // ReturnedError and ReturnedStatus are not updated and keep their earlier values.
    if (!ok) {
        code = os.GetLastError();
        std::snprintf(c->ErrorText, sizeof c->ErrorText, "Device IOCTL could not be properly executed.  ErrorCode: %d",
                      static_cast<int>(code));
        c->ResultCode = code;
        if (direct) {
            std::printf("Device IOCTL could not be properly executed.  Windows System Error: %d , Error: %d, status %d\n",
                        static_cast<int>(code), h->CurrentTaskFile[0], h->CurrentTaskFile[6]);
        }
    } else {
        // Only reads copy back, and only BufferSize bytes; the spare byte is never copied.
        if (dir == Direction::In && c->BufferSize != 0) std::memcpy(c->Buffer, block.data(), c->BufferSize);
        c->ReturnedError = h->CurrentTaskFile[0];
        c->ReturnedStatus = h->CurrentTaskFile[6];
        if (direct) {
            std::printf("Return Registers. Error: %d, status %d\n", h->CurrentTaskFile[0], h->CurrentTaskFile[6]);
        } else {
            std::printf("DeviceIoControl: ReturnValue:0x%02X, ErrorRegister:0x%02X, StatusRegister:0x%02X\n",
                        static_cast<unsigned>(ok), h->CurrentTaskFile[0], h->CurrentTaskFile[6]);
        }
    }

    // Cleanup runs on both outcomes. code stays 0 unless the IOCTL failed, so a completed request
    // returns 0 whatever the status register says.
    os.CancelIo(device);
    os.CloseHandle(device);
    PrintAtaCommand(c, sata, "(After Return)");
    return code;
}

}  // namespace

// The length test uses >= so the copy always keeps its terminator: a 1,023-character path fits and
// a 1,024-character one is refused. Checks run in the order empty, too long, memory, so a null
// path throws the empty text.
char* KV_CopyDeviceName(const char* deviceName, const KV_DeviceNameErrors& errors) {
    if (deviceName == nullptr || deviceName[0] == '\0') KV_Throw("%s", errors.empty);
    if (std::strlen(deviceName) >= kKvDeviceNameSize) KV_Throw("%s", errors.tooLong);
    char* copy = new (std::nothrow) char[kKvDeviceNameSize];
    if (copy == nullptr) KV_Throw("%s", errors.noMemory);
    std::memset(copy, 0, kKvDeviceNameSize);
    std::strcpy(copy, deviceName);
    return copy;
}

KV_SATA::KV_SATA(const char* deviceName) {
    DeviceName = KV_CopyDeviceName(deviceName,
                                   {"KV_SATA:: 73 :: ERROR: Cannot initialize the class, empty name supplied.",
                                    "KV_SATA:: 78 :: ERROR: Cannot initialize the class, name too long supplied.",
                                    "KV_SATA:: 83 :: ERROR: Cannot allocate memory."});
    DetailText = new (std::nothrow) char[kDetailTextSize];
    // A constructor that throws never runs the destructor, so the name copied above has to be
    // freed here before throwing.
    if (DetailText == nullptr) {
        delete[] DeviceName;
        DeviceName = nullptr;
        KV_Throw("KV_SATA:: %d :: ERROR: Cannot allocate memory.", 96);
    }
    std::memset(DetailText, 0, kDetailTextSize);
}

KV_SATA::~KV_SATA() {
    delete[] DeviceName;
    delete[] DetailText;
}

// Method 3 prints both extended dumps and clears DetailText without sending anything to the drive.
// Any other unknown value prints an error only under ATA debugging. Both of these return 0 and
// leave ReturnedError and ReturnedStatus as they were.
std::uint32_t Send_ATA_Command(KV_AtaCommand* command, KV_SATA* sata) {
    switch (command->Method) {
        case 1:
            return SendAtaPassThrough(command, sata);
        case 2:
            return SendAtaPassThroughDirect(command, sata);
        case 3:
            PrintAtaCommandExtended(command, sata, "(Before Send)");
            std::memset(sata->DetailText, 0, kDetailTextSize);
            kvplat::Current().SetErrorMode(kvplat::kSemFailCriticalErrors);
            PrintAtaCommandExtended(command, sata, "(After Return)");
            return 0;
        default:
            if (KV_DebugFlags & KV_DEBUG_ATA) {
                std::printf("Send_ATA_Command: Cannot send the requested ATA Command.  ERROR: Unknown method for send: <%d>\n",
                            command->Method);
            }
            return 0;
    }
}

std::uint32_t SendAtaPassThrough(KV_AtaCommand* command, KV_SATA* sata) {
    return SendPassThrough(command, sata, false);
}

std::uint32_t SendAtaPassThroughDirect(KV_AtaCommand* command, KV_SATA* sata) {
    return SendPassThrough(command, sata, true);
}

void PrintAtaCommand(const KV_AtaCommand* command, const KV_SATA* sata, const char* label) {
    PrintDump(command, sata, label, false);
}

void PrintAtaCommandExtended(const KV_AtaCommand* command, const KV_SATA* sata, const char* label) {
    PrintDump(command, sata, label, true);
}

// Example: count 40 prints one line "[    0-31   ]" followed by 32 bytes and a newline, then a
// line headed [32-63] with the remaining 8 bytes, then the closing newline.
void DumpCommandBuffer(const std::uint8_t* data, std::uint32_t count) {
    constexpr std::uint32_t kMaxShown = 2048;
    const std::uint32_t shown = count < kMaxShown ? count : kMaxShown;
    for (std::uint32_t j = 0; j < shown; ++j) {
        if (j % 32 == 0) {
            std::printf("[%5d-%-5d] %02X ", static_cast<int>(j), static_cast<int>(j + 31), data[j]);
        } else {
            std::printf("%02X ", data[j]);
        }
        if (j % 32 == 31) std::printf("\n");
    }
    // Example: count 3000 shows bytes 0 to 2047 on 64 lines, then reports "Truncated the
    // additional <952> bytes of the <3000> bytes".
    if (count > kMaxShown) {
        std::printf("\n Truncated the additional <%d> bytes of the <%d> bytes in the command buffer...\n\n",
                    static_cast<int>(count - kMaxShown), static_cast<int>(count));
    } else {
        std::printf("\n");
    }
}
