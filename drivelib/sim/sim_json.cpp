// Bay description files (format in sim_bay.h).
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "sim/sim_bay.h"
#include "sim/sim_json_number.h"

namespace kvsim {
namespace {

using nlohmann::json;

// Every parse error leaves as a std::runtime_error of the form "bay description: <where>: <what>",
// e.g. "bay description: disk 3.faults: unknown key \"x\"".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("bay description: " + where + ": " + what);
}

// Also refuses anything that is not an object, so a disk entry given as a number, or a root given
// as an array, fails here before any field is read.
void RefuseUnknownKeys(const json& object, const std::set<std::string>& known, const std::string& where) {
    if (!object.is_object()) Fail(where, "must be an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.count(it.key()) == 0) Fail(where, "unknown key \"" + it.key() + "\"");
    }
}

// A missing key leaves `into` untouched, so the caller's default stands. Integral fields other
// than bool must be JSON numbers and then pass ReadWholeNumber, whose non-empty result is the
// reason for refusing; bools and strings go through json::get, whose type error becomes a uniform
// wrong-type message.
template <typename T>
void Read(const json& object, const char* key, T& into, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (!it->is_number()) Fail(where, std::string("\"") + key + "\" has the wrong type");
        const std::string why = ReadWholeNumber(*it, into);
        // A field of the top level is named alone, a nested one after its disk and object.
        if (!why.empty()) Fail(where == "top level" ? std::string(key) : where + "." + key, why);
    } else {
        try {
            into = it->get<T>();
        } catch (const json::exception&) {
            Fail(where, std::string("\"") + key + "\" has the wrong type");
        }
    }
}

// The three names map to fixed values; anything else must be exactly 32 hex digits, read as 16
// bytes in order, e.g. text starting "0a" gives byte 0 the value 10.
IdentificationValue ReadIdentification(const std::string& text, const std::string& where) {
    if (text == "first") return KnownIdentification(0);
    if (text == "second") return KnownIdentification(1);
    if (text == "other") return ForeignIdentification();
    if (text.size() != 32) Fail(where, "identification must be first, second, other or 32 hex digits");
    IdentificationValue v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string pair = text.substr(2 * i, 2);
        // Checking each pair first means stoul only ever sees two hex digits, so it cannot throw
        // or accept a sign or space.
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail(where, "identification must be first, second, other or 32 hex digits");
        }
        v[i] = static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16));
    }
    return v;
}

// Starts from a default SctBehaviour, not the disk's current one, so an "sct" object replaces the
// whole behaviour: omitted keys give busy 0, ready, status 0 and format 3.
SctBehaviour ReadSct(const json& j, const std::string& where) {
    RefuseUnknownKeys(j, {"busy", "then", "status", "formatVersion"}, where);
    SctBehaviour b;
    Read(j, "busy", b.busyAnswers, where);
    std::string then = "ready";
    Read(j, "then", then, where);
    if (then == "ready") {
        b.then = SctBehaviour::Then::Ready;
    } else if (then == "status") {
        b.then = SctBehaviour::Then::Status;
    } else if (then == "readFails") {
        b.then = SctBehaviour::Then::ReadFails;
    } else {
        Fail(where, "\"then\" must be ready, status or readFails");
    }
    Read(j, "status", b.extendedStatus, where);
    Read(j, "formatVersion", b.formatVersion, where);
    return b;
}

// Writes straight into `d`, so faults not named keep the values the disk kind gave it.
void ReadFaults(const json& j, Disk& d, const std::string& where) {
    RefuseUnknownKeys(j, {"openFails", "openError", "failRequests", "vanishAfter", "abortSegment", "rejectImages"},
                      where);
    Read(j, "openFails", d.openFails, where);
    Read(j, "openError", d.openError, where);
    Read(j, "vanishAfter", d.vanishAfter, where);
    Read(j, "abortSegment", d.abortSegment, where);
    Read(j, "rejectImages", d.rejectImages, where);
    if (const auto it = j.find("failRequests"); it != j.end()) {
        if (!it->is_array()) Fail(where, "\"failRequests\" must be an array");
        for (const json& f : *it) {
            const std::string at = where + ".failRequests";
            RefuseUnknownKeys(f, {"request", "error"}, at);
            std::uint32_t request = 0;
            std::uint32_t error = 0;
            Read(f, "request", request, at);
            Read(f, "error", error, at);
            // A missing "request" also lands here, as 0; a missing "error" stays 0.
            if (request == 0) Fail(at, "\"request\" counts from 1");
            // A request number listed twice keeps the later entry's error.
            d.failRequests[request] = error;
        }
    }
}

// `index` is the disk's place in "disks", which names it until its number is known.
Disk ReadDisk(const json& j, std::size_t index, int& number) {
    // Errors are tagged plain "disk" until the number is read, then "disk N"; a bad number is
    // tagged by its position, e.g. "disks[2].disk".
    std::string where = "disk";
    RefuseUnknownKeys(j, {"disk", "kind", "identification", "oemId", "customerId", "configId", "model", "serial",
                          "firmware", "sectors", "sct", "smart", "acceptAnyImage", "faults"},
                      where);
    if (!j.contains("disk") || !j["disk"].is_number()) Fail(where, "each disk needs its \"disk\" number");
    // Checked against the bay's slots, 0 to kBaySize - 1; ParseBay indexes bay.disks with this
    // number.
    const std::string why = ReadWholeNumber(j["disk"], number, 0, kBaySize - 1);
    if (!why.empty()) Fail("disks[" + std::to_string(index) + "].disk", why);
    where = "disk " + std::to_string(number);

    // The kind is read before anything else because it chooses the defaults every later Read
    // overwrites; a disk without "kind" is a Korvalith drive.
    std::string kind = "korvalith";
    Read(j, "kind", kind, where);
    Disk d;
    if (kind == "korvalith") {
        d = KorvalithDrive();
    } else if (kind == "foreign") {
        d = ForeignDisk();
    } else {
        Fail(where, "\"kind\" must be korvalith or foreign");
    }
    // A non-string identification fails in Read before ReadIdentification sees it.
    if (j.contains("identification")) {
        std::string text;
        Read(j, "identification", text, where);
        d.identification = ReadIdentification(text, where);
    }
    Read(j, "oemId", d.oemId, where);
    Read(j, "customerId", d.customerId, where);
    Read(j, "configId", d.configId, where);
    Read(j, "model", d.model, where);
    Read(j, "serial", d.serial, where);
    Read(j, "firmware", d.firmware, where);
    Read(j, "sectors", d.sectors, where);
    if (j.contains("sct")) d.sct = ReadSct(j["sct"], where + ".sct");
    if (j.contains("smart")) {
        std::string smart;
        Read(j, "smart", smart, where);
        if (smart == "answers") {
            d.smart = SmartAnswer::Answers;
        } else if (smart == "aborts") {
            d.smart = SmartAnswer::Aborts;
        } else if (smart == "noAnswer") {
            d.smart = SmartAnswer::NoAnswer;
        } else {
            Fail(where, "\"smart\" must be answers, aborts or noAnswer");
        }
    }
    Read(j, "acceptAnyImage", d.acceptAnyImage, where);
    if (j.contains("faults")) ReadFaults(j["faults"], d, where + ".faults");
    return d;
}

}  // namespace

// Reads top-level settings over Bay's defaults, then each listed disk into its slot; slots not
// listed keep Bay's default Disk, which is absent.
Bay ParseBay(const std::string& jsonText) {
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        Fail("text", e.what());
    }
    // Top-level keys; each is read below.
    RefuseUnknownKeys(root, {"realTime", "startTime", "recordTrace", "maxSegmentSectors", "disks", "rights"},
                      "top level");
    Bay bay;
    Read(root, "realTime", bay.realTime, "top level");
    Read(root, "startTime", bay.startTime, "top level");
    Read(root, "recordTrace", bay.recordTrace, "top level");
    Read(root, "maxSegmentSectors", bay.maxSegmentSectors, "top level");
    // Rights are read by from_json of sim_rights.h, not by this file's Read.
    if (const auto it = root.find("rights"); it != root.end()) from_json(*it, bay.rights);
    if (const auto it = root.find("disks"); it != root.end()) {
        if (!it->is_array()) Fail("top level", "\"disks\" must be an array");
        std::set<int> seen;
        for (std::size_t index = 0; index < it->size(); ++index) {
            int number = -1;
            Disk d = ReadDisk((*it)[index], index, number);
            // The set catches a disk number used twice, even when both entries agree, before the
            // second would overwrite the first.
            if (!seen.insert(number).second) Fail("disk " + std::to_string(number), "listed twice");
            bay.disks[static_cast<std::size_t>(number)] = d;
        }
    }
    return bay;
}

Bay LoadBayFile(const std::string& path) {
    // Binary mode hands the bytes to the parser unchanged; the whole file is then read in one
    // piece through rdbuf.
    std::ifstream in(path, std::ios::binary);
    // The path comes from KV_SIMULATED_DRIVES (MakeSimulatedPlatform), where a file that does
    // not open is most often a mistyped "demo": the reason says which values are taken.
    if (!in) {
        throw std::runtime_error("bay description: cannot read " + path +
                                 " (the value is \"demo\", the built-in demo bay, or a bay description file)");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseBay(text.str());
}

}  // namespace kvsim
