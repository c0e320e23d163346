#pragma once
// Integers that travel as decimal texts: the service's signed balance amounts (any length) and
// unsigned 128-bit token sums.

#include <optional>
#include <string>
#include <string_view>

namespace velquor::integer_text {

__extension__ typedef unsigned __int128 u128;

// An optional minus sign, then digits without a leading zero unless "0" stands alone.
bool is_signed_integer_text(std::string_view text);

// Decimal digits only, at most 2^128 - 1; no sign, no leading zeros except "0".
std::optional<u128> parse_u128(std::string_view text);

std::string to_decimal(u128 value);

// value + addend, or nothing when the sum passes 128 bits.
std::optional<u128> checked_add(u128 value, u128 addend);

}  // namespace velquor::integer_text
