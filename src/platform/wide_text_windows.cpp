/*
 * Converts UTF-16 to UTF-8 with WideCharToMultiByte in two passes: one sizes the output, the
 * second fills it. The strict form fails on a lone surrogate, while the lossy form passes no flags
 * and gives an empty string on any failure.
 */
#include "platform/wide_text_windows.hpp"

#include <windows.h>

#include <climits>

namespace lumisk::windows {

namespace {

std::optional<std::string> convert(std::wstring_view text, DWORD flags) {
  // Empty input is answered directly, because a zero sizing result would otherwise read as
  // failure.
  if (text.empty()) return std::string();
  // Lengths above INT_MAX cannot be passed as an int, so they give no result.
  if (text.size() > INT_MAX) return std::nullopt;
  const int wide_length = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, text.data(), wide_length, out.data(), length, nullptr, nullptr) !=
      length)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> to_utf8(std::wstring_view text) {
  return convert(text, WC_ERR_INVALID_CHARS);
}

std::string to_utf8_lossy(std::wstring_view text) {
  return convert(text, 0).value_or(std::string());
}

}  // namespace lumisk::windows
