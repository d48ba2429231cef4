// Texts that Windows hands over in UTF-16, turned into the UTF-8 that the rest
// of the program speaks.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumisk::windows {

// The same text in UTF-8; none when `text` is not well-formed UTF-16 (a lone
// surrogate).
std::optional<std::string> to_utf8(std::wstring_view text);

// The same text in UTF-8, with U+FFFD in place of every lone surrogate.
std::string to_utf8_lossy(std::wstring_view text);

}  // namespace lumisk::windows
