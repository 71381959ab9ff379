// The parameters of a control sequence (CSI ... final) as a terminal sends
// them in a key sequence or in an answer to a query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace posix_console {

struct CsiParameters {
    char leader = 0;  // '<', '=', '>' or '?' before the numbers
    // Fields separated by ';', each with sub-fields separated by ':';
    // an empty sub-field is missing.
    std::vector<std::vector<std::optional<std::uint32_t>>> fields;

    std::optional<std::uint32_t> get(std::size_t field, std::size_t sub = 0) const;
};

// The parameters between the CSI and the final byte; nothing for what holds
// intermediates, a stray leader or a number beyond U+10FFFF.
std::optional<CsiParameters> parse_csi_parameters(std::string_view params);

}  // namespace posix_console
