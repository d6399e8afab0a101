// Image decoding for logos and image blocks: PNG, JPEG, GIF and TIFF recognised by content, bounded in size
// before any pixel is decoded, reduced to at most 1200 pixels wide and flattened onto white as 8-bit RGB;
// and, for the report logo, the same decoding at the original size with alpha, the scaling step on its own
// and a PNG encoder.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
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

// 8-bit RGBA at the image's own size, rows top to bottom.
struct ImmagineRgba {
  std::uint32_t larghezza = 0;
  std::uint32_t altezza = 0;
  std::vector<std::uint8_t> pixel;  // 4 bytes per pixel
  // Whether any pixel is not fully opaque.
  bool trasparente() const;
};

enum class ErroreImmagine {
  formato,        // not an image of a known kind, or damaged
  troppo_grande,  // declares more than kPixelMassimiImmagine pixels (refused before decoding its pixels)
};

// Decodes without scaling; 16-bit samples become 8-bit, grey and palette images RGB, CMYK is converted.
std::expected<ImmagineRgba, ErroreImmagine> immagine_rgba_decodifica(std::string_view dati);
// Scales with the triangle filter used for every image.
ImmagineRgba immagine_ridimensiona(const ImmagineRgba& immagine, std::uint32_t larghezza, std::uint32_t altezza);
// The height of an image scaled to `nuova_larghezza`, rounded half away from zero, at least 1.
std::uint32_t altezza_in_scala(std::uint32_t larghezza, std::uint32_t altezza, std::uint32_t nuova_larghezza);
// 8-bit PNG: RGB when every pixel is opaque, RGBA otherwise; the encoder's error text on failure.
std::expected<std::string, std::string> png_codifica(const ImmagineRgba& immagine);

}  // namespace qrv::pdf
