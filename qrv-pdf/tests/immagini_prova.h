// Test fixtures: small images encoded in memory with the same libraries the renderer decodes with
// (PNG with alpha, CMYK JPEG, GIF with transparency, CMYK TIFF), and a PNG header that declares a huge size.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qrv::pdf::prova {

// Colour of pixel (x, y) as RGBA.
using Pittore = std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>;

// A PNG whose rows `riga` fills, `byte_per_pixel` bytes per pixel.
inline std::string png_scrivi(std::uint32_t w, std::uint32_t h, int profondita, int tipo_colore, std::uint32_t byte_per_pixel,
                              const std::function<void(std::uint32_t, std::vector<std::uint8_t>&)>& riga_di) {
  std::string out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(pp))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(p, info, w, h, profondita, tipo_colore, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<std::uint8_t> riga(w * byte_per_pixel);
  for (std::uint32_t y = 0; y < h; ++y) {
    riga_di(y, riga);
    png_write_row(p, riga.data());
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

inline std::string png_crea(std::uint32_t w, std::uint32_t h, const Pittore& colore) {
  return png_scrivi(w, h, 8, PNG_COLOR_TYPE_RGBA, 4, [&](std::uint32_t y, std::vector<std::uint8_t>& riga) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto c = colore(x, y);
      std::copy(c.begin(), c.end(), riga.begin() + x * 4);
    }
  });
}

// A JPEG of `componenti` samples per pixel in `spazio`, every row equal to `riga`.
inline std::string jpeg_crea(std::uint32_t w, std::uint32_t h, int componenti, J_COLOR_SPACE spazio,
                             std::vector<std::uint8_t> riga, bool adobe) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  jpeg_mem_dest(&c, &buf, &n);
  c.image_width = w;
  c.image_height = h;
  c.input_components = componenti;
  c.in_color_space = spazio;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, spazio == JCS_CMYK ? JCS_CMYK : JCS_YCbCr);
  c.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < h) {
    JSAMPROW r = riga.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), n);
  free(buf);
  return out;
}

// A CMYK JPEG as Adobe applications write it (inverted values, Adobe marker).
inline std::string jpeg_cmyk_crea(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> cmyk) {
  std::vector<std::uint8_t> riga(w * 4);
  for (std::uint32_t x = 0; x < w; ++x) {
    for (int k = 0; k < 4; ++k) riga[x * 4 + k] = static_cast<std::uint8_t>(255 - cmyk[k]);
  }
  return jpeg_crea(w, h, 4, JCS_CMYK, std::move(riga), true);
}

// An 8-bit RGB JPEG of a horizontal grey ramp.
inline std::string jpeg_rgb_crea(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> riga(w * 3);
  for (std::uint32_t x = 0; x < w; ++x) riga[x * 3] = riga[x * 3 + 1] = riga[x * 3 + 2] = static_cast<std::uint8_t>(x * 255 / w);
  return jpeg_crea(w, h, 3, JCS_RGB, std::move(riga), false);
}

// A 16-bit RGB PNG of one colour.
inline std::string png16_crea(std::uint32_t w, std::uint32_t h) {
  return png_scrivi(w, h, 16, PNG_COLOR_TYPE_RGB, 6,
                    [](std::uint32_t, std::vector<std::uint8_t>& riga) { std::fill(riga.begin(), riga.end(), 0x80); });
}

// A two-colour GIF: left half red, right half transparent.
inline std::string gif_crea(int w, int h) {
  std::string out;
  int errore = 0;
  GifFileType* g = EGifOpen(
      &out,
      [](GifFileType* gg, const GifByteType* d, int n) {
        static_cast<std::string*>(gg->UserData)->append(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n));
        return n;
      },
      &errore);
  GifColorType colori[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* mappa = GifMakeMapObject(2, colori);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 1, 0, mappa);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 1;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  GifByteType ext[4];
  std::size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> riga(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) riga[static_cast<std::size_t>(x)] = x < w / 2 ? 0 : 1;
  for (int y = 0; y < h; ++y) EGifPutLine(g, riga.data(), w);
  EGifCloseFile(g, &errore);
  GifFreeMapObject(mappa);
  return out;
}

// A CMYK (separated) TIFF of one colour.
inline std::string tiff_cmyk_crea(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> cmyk) {
  auto percorso = std::filesystem::temp_directory_path() / ("qrv-pdf-prova-" + std::to_string(::getpid()) + ".tif");
  TIFF* t = TIFFOpen(percorso.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<std::uint8_t> riga(w * 4);
  for (std::uint32_t x = 0; x < w; ++x) std::copy(cmyk.begin(), cmyk.end(), riga.begin() + x * 4);
  for (std::uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, riga.data(), y, 0);
  TIFFClose(t);
  std::ifstream i(percorso, std::ios::binary);
  std::stringstream ss;
  ss << i.rdbuf();
  std::filesystem::remove(percorso);
  return ss.str();
}

// Only a PNG signature and a valid IHDR chunk declaring w x h pixels: a decoder that trusted the header
// would try to allocate the whole image.
inline std::string png_intestazione_enorme(std::uint32_t w, std::uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n";
  auto be32 = [](std::string& o, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) o.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  std::string chunk = "IHDR";
  be32(chunk, w);
  be32(chunk, h);
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  be32(s, 13);
  s += chunk;
  be32(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()))));
  return s;
}

}  // namespace qrv::pdf::prova
