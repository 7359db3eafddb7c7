// The generator's version text. The program output writes it into the header of every metadata
// frame, beside the schema version of the wire format.
#pragma once

#include <string_view>

namespace shared {

constexpr std::string_view version() { return "0.2.128"; }

}  // namespace shared
