// Image decoding for logos and image blocks: PNG, JPEG, GIF and TIFF recognised by content, bounded in size
// before any pixel is decoded, reduced to at most 1200 pixels wide and flattened onto white as 8-bit RGB.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qrv::pdf {

// Images whose declared size exceeds this many pixels are refused before decoding.
inline constexpr std::uint64_t kPixelMassimiImmagine = 40'000'000;
// Wider images are scaled down to this width.
inline constexpr std::uint32_t kLarghezzaMassimaImmagine = 1200;

struct ImmagineRgb {
  std::uint32_t larghezza = 0;
  std::uint32_t altezza = 0;
  std::vector<std::uint8_t> pixel;  // rows top to bottom, 3 bytes per pixel
};

// None when the bytes are no image of a known kind, are damaged, or declare more than
// kPixelMassimiImmagine pixels. CMYK images come back converted to RGB.
std::optional<ImmagineRgb> immagine_rgb_decodifica(std::string_view dati);

}  // namespace qrv::pdf
