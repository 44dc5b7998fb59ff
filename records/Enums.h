#pragma once
// One-byte enumerations shared by the record types, with their value names.
#include <cstdint>
#include <string_view>

#include "core/VXRecDesc.h"

namespace elx {

enum class TSamplingKind : uint8_t { skPacket, skPoll };
inline constexpr std::string_view kSamplingKindNames[] = {"skPacket", "skPoll"};
inline constexpr TVXEnumType SamplingKindEnum{"TSamplingKind", kSamplingKindNames};

}  // namespace elx
