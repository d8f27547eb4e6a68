#pragma once
// r-block read definitions (argument and target names, three pattern texts that are kept as
// text and never compiled, the table of r-block read functions) and the seven regular
// expressions compiled at start-up: one per self-test command initial, and two that split
// colon-separated fields.
//
// The argument and target names are kept as ONE copy. Declared as internal-linkage constants in
// a shared header they would exist once per including unit; nothing tells such copies apart, so
// they are defined once (in startup_tables.cpp) and declared here.

#include <regex>
#include <string>

#include "code_tables.h"

extern const std::string RBlockTargetArgument;      // "-Target="
extern const std::string RBlockArgument;            // "-RBlock="
extern const std::string RBlockOutputFileArgument;  // "-OutputFile="
extern const std::string RBlockPETableTarget;       // "PETable"
extern const std::string RBlockMappingTableTarget;  // "MappingTable"
extern const std::string RBlockSERootTagsTarget;    // "SERootTags"

// Two further constants that each hold "-", built right after the names above.
extern const std::string RBlockDashText;
extern const std::string RBlockDashSeparator;

extern const std::string RBlockTargetPattern;
extern const std::string RBlockArgumentsPattern;
extern const std::string RBlockQuotedArgumentPattern;

// Codes 0 PE table, 1 mapping table, 2 definition tags, then the sentinel (code 0). Not sorted.
extern const MstCodeEntry RBlockFunctionCodes[4];
extern const MstCodeArray RBlockFunctionCodesArray;

extern const std::regex MstWriteCommandPattern;      // ^(W|w)
extern const std::regex MstEraseCommandPattern;      // ^(E|e)
extern const std::regex MstPhyBurnInCommandPattern;  // ^(P|p)
extern const std::regex MstDelayCommandPattern;      // ^(D|d)
extern const std::regex MstStressCommandPattern;     // ^(S|s)
extern const std::regex MstFieldListPattern;         // (:[^:]*)+
extern const std::regex MstFieldPattern;             // :([^:]*)
