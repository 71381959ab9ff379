/*
 * Splits the text between a CSI and its final byte into numbers, and looks them up with a missing
 * number kept apart from 0.
 */
#include "platform/posix/keys/csi_parameters.h"

namespace posix_console {

namespace {

constexpr std::uint32_t max_parameter = 0x10FFFF;

}  // namespace

std::optional<std::uint32_t> CsiParameters::get(std::size_t field, std::size_t sub) const {
    if (field >= fields.size() || sub >= fields[field].size()) return std::nullopt;
    return fields[field][sub];
}

std::optional<CsiParameters> parse_csi_parameters(std::string_view params) {
    CsiParameters p;
    std::size_t i = 0;
    if (!params.empty() && std::string_view("<=>?").find(params[0]) != std::string_view::npos) {
        p.leader = params[0];
        i = 1;
    }
    // A new field starts with one missing sub-field, so back() is valid below even for empty text;
    // "1;5:3" gives {1} and {5, 3}.
    p.fields.emplace_back(1);
    for (; i < params.size(); ++i) {
        char c = params[i];
        if (c >= '0' && c <= '9') {
            auto& v = p.fields.back().back();
            // With the limit checked at each digit, v stays within 0x10FFFF and this product
            // cannot overflow.
            std::uint64_t n = std::uint64_t{v.value_or(0)} * 10 + static_cast<std::uint64_t>(c - '0');
            if (n > max_parameter) return std::nullopt;
            v = static_cast<std::uint32_t>(n);
        } else if (c == ';') {
            p.fields.emplace_back(1);
        } else if (c == ':') {
            p.fields.back().emplace_back();
        } else {
            return std::nullopt;
        }
    }
    return p;
}

}  // namespace posix_console
