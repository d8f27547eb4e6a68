// A real program that links the definitions. At the start of main it checks that the start-up
// initialisers have already built them, prints what it found and exits with 0 when all is well.
//
// It also counts the allocations made before main, and with KV_PROBE_FAIL_ALLOCATION=N in its
// environment makes the N-th allocation throw std::bad_alloc, to show that a failure while the
// definitions are built ends the process before main.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>
#include <set>
#include <string>

#include "code_tables.h"
#include "feature_list.h"
#include "option_descriptors.h"
#include "option_names.h"
#include "rblock.h"
#include "value_tables.h"

namespace {
long allocations = 0;
}  // namespace

#ifndef KV_PROBE_NO_ALLOCATION_HOOK
namespace {
long failAt = -1;
bool failAtRead = false;
}  // namespace

void* operator new(std::size_t size) {
    if (!failAtRead) {
        failAtRead = true;
        if (const char* text = std::getenv("KV_PROBE_FAIL_ALLOCATION")) {
            failAt = std::atol(text);
        }
    }
    if (++allocations == failAt) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

int main() {
    const long beforeMain = allocations;
    std::printf("main reached\n");
    std::printf("allocations before main: %ld\n", beforeMain);

    const auto& features = Korvalith::FeatureList::Instance().Contents();
    const bool registry = features.Entries.size() == 1 && features.Entries[0].IdA == 1 &&
                          features.Entries[0].IdB == 1 && features.Entries[0].Name == "MST Enable Idle Write" &&
                          !features.Entries[0].Enabled && features.Pending.empty();
    const bool valueTable = MstPhySpeedValues[0].Key.empty() && MstPhySpeedValues[1].Key == "0" &&
                            MstPhySpeedValues[5].Key == "[key not found]" &&
                            GetValueLabel(MstPhySpeedValuesRange, "3Gbps") == "Speed";
    const bool descriptors = MstWriteOptions[14].Name == "Enable Idle Write" && MstWriteOptions[14].IdA == 1 &&
                             MstStressOptions[10].Name == "Null Argument" &&
                             MstWriteOptions[6].LabelLookup("6Gbps") == "Speed";
    const bool codeTables = MstCommandCodes[0].Name == "Write" && MstStressOptionCodes[10].Description ==
                                                                       "Unknown MST Stress code";
    // Three separate copies of the option names: count the distinct strings that hold the
    // first copy's text at their place.
    std::set<const std::string*> nameStrings;
    for (const CommandLineOptionNameList* copy : CommandLineOptionNameCopies) {
        for (std::size_t i = 0; i < CommandLineOptionCount; ++i) {
            if (copy->Names[i] == CommandLineOptionNameCopies[0]->Names[i]) {
                nameStrings.insert(&copy->Names[i]);
            }
        }
    }
    const bool names = nameStrings.size() == 96 && CommandLineOptionNameCopies[0]->Names[0] == "LOG=" &&
                       CommandLineOptionNameCopies[0]->Names[31] == "-FEATURE=";
    const bool patterns = std::regex_search("write", MstWriteCommandPattern) &&
                          RBlockFunctionCodes[2].Name == "Definition Tags";

    std::printf("option name strings: %zu\n", nameStrings.size());
    std::printf("registry %d, value tables %d, descriptors %d, code tables %d, option names %d, patterns %d\n",
                registry, valueTable, descriptors, codeTables, names, patterns);
    return registry && valueTable && descriptors && codeTables && names && patterns ? 0 : 1;
}
