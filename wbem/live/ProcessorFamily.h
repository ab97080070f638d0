#pragma once
// The DMTF processor Family code for a processor's brand name.

#include <cstdint>
#include <string_view>

namespace zv::wbem::live {

inline constexpr std::uint16_t kProcessorFamilyUnknown = 2;

// 2 ("Unknown") unless the name shows a family of the value map.
std::uint16_t processorFamily(std::string_view modelName);

} // namespace zv::wbem::live
