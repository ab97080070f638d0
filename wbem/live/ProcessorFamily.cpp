/*
 * Finds a family code by looking for known brand fragments anywhere in a processor's model name.
 */
#include "wbem/live/ProcessorFamily.h"

namespace zv::wbem::live {

namespace {

struct FamilyMark {
    std::string_view mark;
    std::uint16_t family;
};

// More specific marks first: "Athlon(tm) 64" before "Athlon".
constexpr FamilyMark kFamilies[] = {
    {"Core(TM) i7", 198},    {"Core(TM) i5", 205},      {"Core(TM) i3", 206},  {"Core(TM)2 Duo", 191},
    {"Core(TM)2 Quad", 194}, {"Core(TM)2 Solo", 192},   {"Core(TM)2 Extreme", 193},
    {"Core(TM) Duo", 40},    {"Xeon", 179},             {"Celeron", 15},       {"Pentium(R) 4", 178},
    {"Pentium", 11},         {"Atom", 43},              {"Opteron", 132},      {"Athlon(tm) 64", 131},
    {"Athlon 64", 131},      {"Athlon", 29},            {"Sempron", 133},      {"Duron", 24},
};

} // namespace

// The first matching entry wins and case matters. "Intel(R) Pentium(R) 4 CPU" gives 178, while
// "Pentium(R) Dual-Core" matches only the later, shorter "Pentium" and gives 11.
std::uint16_t processorFamily(std::string_view modelName) {
    for (const FamilyMark& entry : kFamilies)
        if (modelName.find(entry.mark) != std::string_view::npos)
            return entry.family;
    return kProcessorFamilyUnknown;
}

} // namespace zv::wbem::live
