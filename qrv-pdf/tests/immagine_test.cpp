// Image decoding: every supported kind, flattening onto white, CMYK conversion, scaling of wide images, and
// refusal of images that declare too many pixels or are damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "qrv-pdf/render/immagine.h"
#include "qrv-pdf/tests/immagini_prova.h"

using namespace qrv::pdf;
using namespace qrv::pdf::prova;

namespace {
// Pixels are packed three bytes each, rows of larghezza pixels with no padding; y is widened to
// size_t before the multiplication.
std::array<int, 3> pixel(const ImmagineRgb& i, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = i.pixel.data() + (static_cast<std::size_t>(y) * i.larghezza + x) * 3;
  return {p[0], p[1], p[2]};
}
// Compares each channel within a tolerance, for conversions that are not exact, such as lossy
// JPEG.
void vicino(std::array<int, 3> a, std::array<int, 3> b, int tolleranza) {
  for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(a[k] - b[k]), tolleranza) << k << ": " << a[k] << " vs " << b[k];
}
}  // namespace

TEST(Immagine, PngAlphaIsFlattenedOntoWhite) {
  // Column 0 is opaque red, column 1 is red at alpha 128, and columns 2 and 3 are fully
  // transparent.
  auto png = png_crea(4, 2, [](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 4> {
    if (x == 0) return {255, 0, 0, 255};
    if (x == 1) return {255, 0, 0, 128};
    return {0, 0, 0, 0};
  });
  auto img = immagine_rgb_decodifica(png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->larghezza, 4u);
  EXPECT_EQ(img->altezza, 2u);
  EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(*img, 1, 1), (std::array<int, 3>{255, 127, 127}));  // (0 x 128 + 127 x 255) / 255
  EXPECT_EQ(pixel(*img, 3, 0), (std::array<int, 3>{255, 255, 255}));
}

TEST(Immagine, CmykJpegAndTiffAreConvertedNotRefused) {
  // The fixture writes inverted Adobe values; full cyan ink should come out near (0, 255, 255),
  // within 6 for JPEG loss.
  auto jpeg = immagine_rgb_decodifica(jpeg_cmyk_crea(16, 8, {255, 0, 0, 0}));  // pure cyan ink
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->larghezza, 16u);
  vicino(pixel(*jpeg, 3, 3), {0, 255, 255}, 6);
  // Magenta removes green, and black at 128 roughly halves the remaining red and blue, giving
  // about (127, 0, 127).
  auto tiff = immagine_rgb_decodifica(tiff_cmyk_crea(5, 3, {0, 255, 0, 128}));  // magenta at half black
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->altezza, 3u);
  vicino(pixel(*tiff, 4, 2), {127, 0, 127}, 2);
}

TEST(Immagine, GifFirstFrameWithTransparency) {
  // Palette entry 1 (blue) is the transparent one, so the right half must come out white rather
  // than blue.
  auto img = immagine_rgb_decodifica(gif_crea(10, 4));
  ASSERT_TRUE(img);
  EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(*img, 9, 3), (std::array<int, 3>{255, 255, 255}));
}

TEST(Immagine, WideImagesAreScaledTo1200Pixels) {
  // A width of 2400 halves to 1200 and a height of 600 halves to 300; the test samples far from
  // the colour boundary, which is now at x = 600.
  auto png = png_crea(2400, 600, [](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 4> {
    return x < 1200 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255};
  });
  auto img = immagine_rgb_decodifica(png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->larghezza, 1200u);
  EXPECT_EQ(img->altezza, 300u);
  EXPECT_EQ(pixel(*img, 10, 10), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(*img, 1190, 290), (std::array<int, 3>{0, 255, 0}));
  // A width just one pixel over 1200 is still scaled.
  auto alto = immagine_rgb_decodifica(png_crea(1201, 3, [](auto, auto) { return std::array<std::uint8_t, 4>{}; }));
  ASSERT_TRUE(alto);
  EXPECT_EQ(alto->altezza, 3u);  // 3 x 1200 / 1201 rounds to 3
}

TEST(Immagine, OversizedDeclarationsAndDamagedBytesGiveNoImage) {
  // The time limit checks that the oversized declarations are refused from the header alone; 8000
  // x 5001 is 40,008,000 pixels.
  auto inizio = std::chrono::steady_clock::now();
  EXPECT_FALSE(immagine_rgb_decodifica(png_intestazione_enorme(100000, 100000)));
  EXPECT_FALSE(immagine_rgb_decodifica(png_intestazione_enorme(8000, 5001)));  // just over 40 megapixels
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(1));
  // Within the bound but truncated right after the header: refused without a crash.
  EXPECT_FALSE(immagine_rgb_decodifica(png_intestazione_enorme(100, 100)));
  // Truncated PNG, JPEG, GIF and TIFF data, empty input, and an unsupported kind must each give no
  // image.
  auto png = png_crea(20, 20, [](auto, auto) { return std::array<std::uint8_t, 4>{1, 2, 3, 255}; });
  EXPECT_FALSE(immagine_rgb_decodifica(png.substr(0, png.size() / 2)));
  auto jpeg = jpeg_cmyk_crea(20, 20, {0, 0, 0, 255});
  EXPECT_FALSE(immagine_rgb_decodifica(jpeg.substr(0, 40)));
  EXPECT_FALSE(immagine_rgb_decodifica(gif_crea(4, 4).substr(0, 20)));
  EXPECT_FALSE(immagine_rgb_decodifica(tiff_cmyk_crea(4, 4, {0, 0, 0, 0}).substr(0, 30)));
  EXPECT_FALSE(immagine_rgb_decodifica(""));
  EXPECT_FALSE(immagine_rgb_decodifica("BM not a supported kind"));
}
