// Binary inputs compiled into the program at build time (see cmake/embed.cmake).
#pragma once
#include <cstdint>
#include <span>

namespace lumisk::embedded {
extern const std::span<const std::uint8_t> root_certificates;  // PEM bundle of trust anchors
extern const std::span<const std::uint8_t> favicon_ico;
extern const std::span<const std::uint8_t> font_sans;
extern const std::span<const std::uint8_t> font_mono;
}  // namespace lumisk::embedded
