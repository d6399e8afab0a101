// Image decoding over libpng, libjpeg, giflib and libtiff (see immagine.h). Each decoder reads from memory,
// checks the declared size against the bound before it allocates pixels, and yields 8-bit RGBA; the
// common tail scales and flattens. Decoder errors never escape: libpng and libjpeg report through longjmp
// into the decoder's own frame, giflib and libtiff through return codes.
#include "qrv-pdf/render/immagine.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace qrv::pdf {

namespace {

// A decoded image as rows of w pixels, top to bottom, each pixel R, G, B, A with 8 bits per
// channel.
struct Rgba {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> px;  // 4 bytes per pixel
};

// Set by a decoder that refused an image for its declared size, so callers can tell it from a bad file.
struct Motivo {
  bool troppo_grande = false;
};

// A zero width or height is refused without marking the image too large, so the caller reports it
// as a bad format. Both values are at most 32 bits wide, so their product cannot overflow 64 bits.
bool dimensioni_ammesse(std::uint64_t w, std::uint64_t h, Motivo& m) {
  if (w > 0 && h > 0 && w * h > kPixelMassimiImmagine) m.troppo_grande = true;
  return w > 0 && h > 0 && w * h <= kPixelMassimiImmagine;
}

// ---- PNG ----
struct LetturaMemoria {
  const unsigned char* dati;
  std::size_t n, pos;
};

void png_leggi(png_structp p, png_bytep out, png_size_t n) {
  auto* m = static_cast<LetturaMemoria*>(png_get_io_ptr(p));
  // The test is written as n - pos < n so that it cannot wrap, since pos never exceeds n.
  // png_error does not return.
  if (m->n - m->pos < n) png_error(p, "truncated");
  std::memcpy(out, m->dati + m->pos, n);
  m->pos += n;
}
// Jumps back to the setjmp in the function that created the struct; warnings are dropped.
void png_errore(png_structp p, png_const_charp) { png_longjmp(p, 1); }
void png_avviso(png_structp, png_const_charp) {}

std::optional<Rgba> png_decodifica(std::string_view dati, Motivo& motivo) {
  // The size that IHDR declares is judged before libpng reads on, so a file that is only a header declaring
  // a huge image is told as too large rather than as damaged.
  if (dati.size() >= 24 && dati.substr(12, 4) == "IHDR") {
    auto be32 = [&](std::size_t i) {
      return (std::uint64_t(std::uint8_t(dati[i])) << 24) | (std::uint64_t(std::uint8_t(dati[i + 1])) << 16) |
             (std::uint64_t(std::uint8_t(dati[i + 2])) << 8) | std::uint64_t(std::uint8_t(dati[i + 3]));
    };
    if (!dimensioni_ammesse(be32(16), be32(20), motivo)) return std::nullopt;
  }
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_errore, png_avviso);
  if (!p) return std::nullopt;
  png_infop info = png_create_info_struct(p);
  if (!info) {
    png_destroy_read_struct(&p, nullptr, nullptr);
    return std::nullopt;
  }
  LetturaMemoria m{reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), 0};
  // Declared here so the longjmp target sees the same objects; only destroyed after the jump.
  auto* risultato = new Rgba();
  std::vector<png_bytep>* righe = new std::vector<png_bytep>();
  // A nonzero return means libpng reported an error through png_errore, possibly from deep inside
  // any of the calls below.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    delete risultato;
    delete righe;
    return std::nullopt;
  }
  png_set_read_fn(p, &m, png_leggi);
  // Raises libpng's own width and height limits; the bound that counts is checked just after, by
  // dimensioni_ammesse.
  png_set_user_limits(p, 0x7fffffff, 0x7fffffff);
  png_read_info(p, info);
  png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  // The size is checked again from the parsed header, which also covers files where IHDR was not
  // where the quick check looked.
  if (!dimensioni_ammesse(w, h, motivo)) png_error(p, "too large");
  // These transforms bring every PNG kind to 8-bit RGBA. Palette, low-bit gray and tRNS are
  // expanded, 16-bit is stripped, gray becomes RGB, and an opaque alpha is added when none exists.
  // Interlaced passes are merged.
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  // The transforms should give exactly 4 bytes per pixel; any other layout would overrun the rows
  // set up below.
  if (png_get_rowbytes(p, info) != static_cast<png_size_t>(w) * 4) png_error(p, "unexpected layout");
  risultato->w = w;
  risultato->h = h;
  risultato->px.resize(static_cast<std::size_t>(w) * h * 4);
  righe->resize(h);
  // Each row pointer aims into the final pixel buffer, so libpng decodes in place without a copy.
  for (png_uint_32 y = 0; y < h; ++y) (*righe)[y] = risultato->px.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(p, righe->data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  Rgba out = std::move(*risultato);
  delete risultato;
  delete righe;
  return out;
}

// ---- JPEG ----
struct ErroreJpeg {
  // base must be the first member so the jpeg_error_mgr pointer libjpeg keeps can be cast back to
  // ErroreJpeg in jpeg_esci.
  jpeg_error_mgr base;
  std::jmp_buf salto;
};
// Replaces libjpeg's default exit on a fatal error with a jump back into jpeg_decodifica; messages
// are silenced.
void jpeg_esci(j_common_ptr c) { std::longjmp(reinterpret_cast<ErroreJpeg*>(c->err)->salto, 1); }
void jpeg_messaggio(j_common_ptr) {}

std::optional<Rgba> jpeg_decodifica(std::string_view dati, Motivo& motivo) {
  jpeg_decompress_struct d;
  ErroreJpeg err;
  d.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_esci;
  err.base.output_message = jpeg_messaggio;
  auto* risultato = new Rgba();
  auto* riga = new std::vector<std::uint8_t>();
  if (setjmp(err.salto)) {
    jpeg_destroy_decompress(&d);
    delete risultato;
    delete riga;
    return std::nullopt;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(dati.data()), static_cast<unsigned long>(dati.size()));
  jpeg_read_header(&d, TRUE);
  // Calling jpeg_esci directly sends a refused size through the same cleanup path as a library
  // error.
  if (!dimensioni_ammesse(d.image_width, d.image_height, motivo)) jpeg_esci(reinterpret_cast<j_common_ptr>(&d));
  bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  // CMYK and YCCK are decoded to raw CMYK and converted below. Every other colour space is asked
  // for as RGB.
  d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d);
  const std::uint32_t w = d.output_width, h = d.output_height;
  const int comp = d.output_components;
  // Any other component count would misread the row buffer, so it is treated as a decoding error.
  if ((cmyk && comp != 4) || (!cmyk && comp != 3)) jpeg_esci(reinterpret_cast<j_common_ptr>(&d));
  // Adobe's CMYK JPEGs store inverted ink values.
  const bool invertito = cmyk && d.saw_Adobe_marker;
  risultato->w = w;
  risultato->h = h;
  risultato->px.resize(static_cast<std::size_t>(w) * h * 4);
  riga->resize(static_cast<std::size_t>(w) * comp);
  // output_scanline is advanced by jpeg_read_scanlines, one row per call here.
  while (d.output_scanline < h) {
    std::uint32_t y = d.output_scanline;
    JSAMPROW r = riga->data();
    jpeg_read_scanlines(&d, &r, 1);
    std::uint8_t* out = risultato->px.data() + static_cast<std::size_t>(y) * w * 4;
    const std::uint8_t* in = riga->data();
    for (std::uint32_t x = 0; x < w; ++x) {
      if (cmyk) {
        unsigned c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
        if (!invertito) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        // Now c, m, y, k hold 255 minus the ink: the remaining light of each channel.
        out[4 * x] = static_cast<std::uint8_t>(c * k / 255);
        out[4 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        out[4 * x + 2] = static_cast<std::uint8_t>(yy * k / 255);
      } else {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
      }
      out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  Rgba out = std::move(*risultato);
  delete risultato;
  delete riga;
  return out;
}

// ---- GIF (first frame, composed on the logical screen) ----
int gif_leggi(GifFileType* g, GifByteType* out, int n) {
  auto* m = static_cast<LetturaMemoria*>(g->UserData);
  // Returns fewer bytes than asked for at the end of the data, and 0 once it is used up.
  std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), m->n - m->pos);
  std::memcpy(out, m->dati + m->pos, k);
  m->pos += k;
  return static_cast<int>(k);
}

std::optional<Rgba> gif_decodifica(std::string_view dati, Motivo& motivo) {
  LetturaMemoria m{reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), 0};
  int errore = 0;
  GifFileType* g = DGifOpen(&m, gif_leggi, &errore);
  if (!g) return std::nullopt;
  // Closes the GIF file on every return path below.
  struct Chiudi {
    GifFileType* g;
    ~Chiudi() {
      int e;
      DGifCloseFile(g, &e);
    }
  } chiudi{g};
  // -1 means no transparent index. The value is set by the last graphics control extension seen
  // before the image.
  int trasparente = -1;
  while (true) {
    GifRecordType tipo;
    if (DGifGetRecordType(g, &tipo) == GIF_ERROR) return std::nullopt;
    if (tipo == TERMINATE_RECORD_TYPE) return std::nullopt;
    if (tipo == EXTENSION_RECORD_TYPE) {
      int codice;
      GifByteType* ext;
      if (DGifGetExtension(g, &codice, &ext) == GIF_ERROR) return std::nullopt;
      // The control block holds 4 data bytes; shorter blocks are skipped rather than parsed.
      if (codice == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) trasparente = gcb.TransparentColor;
      }
      // The remaining sub-blocks of the extension must be consumed before the next record can be
      // read.
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return std::nullopt;
      }
      continue;
    }
    // Only the first image descriptor is decoded. A stream that ends before any image gives no
    // result.
    if (tipo != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
    if (DGifGetImageDesc(g) == GIF_ERROR) return std::nullopt;
    const GifImageDesc& desc = g->Image;
    std::uint64_t fw = static_cast<std::uint64_t>(std::max(0, desc.Width));
    std::uint64_t fh = static_cast<std::uint64_t>(std::max(0, desc.Height));
    // A zero logical screen size is replaced by the frame's extent plus its offset, so the frame
    // still fits.
    std::uint64_t sw = g->SWidth > 0 ? static_cast<std::uint64_t>(g->SWidth) : fw + std::max(0, desc.Left);
    std::uint64_t sh = g->SHeight > 0 ? static_cast<std::uint64_t>(g->SHeight) : fh + std::max(0, desc.Top);
    // Both the frame and the screen it is drawn on are bounded, since both get allocated.
    if (!dimensioni_ammesse(fw, fh, motivo) || !dimensioni_ammesse(sw, sh, motivo)) return std::nullopt;
    // The frame's local colour map takes precedence over the global one.
    const ColorMapObject* mappa = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    if (!mappa) return std::nullopt;
    std::vector<GifPixelType> indici(static_cast<std::size_t>(fw * fh));
    if (desc.Interlace) {
      // GIF interlacing stores rows in four passes. Rows 0, 8, 16 and so on come first, then 4, 12
      // and so on, then every fourth row from 2, then every odd row. For fh = 5 that reads rows 0,
      // 4, 2, 1, 3.
      static const int inizio[] = {0, 4, 2, 1}, passo[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint64_t y = static_cast<std::uint64_t>(inizio[pass]); y < fh; y += static_cast<std::uint64_t>(passo[pass])) {
          if (DGifGetLine(g, indici.data() + y * fw, static_cast<int>(fw)) == GIF_ERROR) return std::nullopt;
        }
      }
    } else {
      for (std::uint64_t y = 0; y < fh; ++y) {
        if (DGifGetLine(g, indici.data() + y * fw, static_cast<int>(fw)) == GIF_ERROR) return std::nullopt;
      }
    }
    Rgba out;
    out.w = static_cast<std::uint32_t>(sw);
    out.h = static_cast<std::uint32_t>(sh);
    out.px.assign(static_cast<std::size_t>(sw * sh * 4), 0);  // transparent screen
    for (std::uint64_t y = 0; y < fh; ++y) {
      std::uint64_t ty = y + static_cast<std::uint64_t>(std::max(0, desc.Top));
      // Parts of the frame that fall outside the screen are clipped.
      if (ty >= sh) break;
      for (std::uint64_t x = 0; x < fw; ++x) {
        std::uint64_t tx = x + static_cast<std::uint64_t>(std::max(0, desc.Left));
        if (tx >= sw) break;
        int i = indici[y * fw + x];
        // Transparent pixels and indices past the colour map leave the screen pixel at zero, which
        // is black with alpha 0.
        if (i == trasparente || i >= mappa->ColorCount) continue;
        std::uint8_t* p = out.px.data() + (ty * sw + tx) * 4;
        p[0] = mappa->Colors[i].Red;
        p[1] = mappa->Colors[i].Green;
        p[2] = mappa->Colors[i].Blue;
        p[3] = 255;
      }
    }
    return out;
  }
}

// ---- TIFF (first directory; libtiff converts every photometric kind, CMYK included, to RGBA) ----
struct TiffMemoria {
  const unsigned char* dati;
  std::uint64_t n, pos;
};
tmsize_t tiff_leggi(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemoria*>(h);
  if (n < 0) return -1;
  // A seek may leave pos beyond n, so pos is clamped first and such a read yields 0 bytes.
  std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), m->n - std::min(m->pos, m->n));
  std::memcpy(buf, m->dati + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}
// Writing is refused because the file is opened read-only.
tmsize_t tiff_scrivi(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiff_cerca(thandle_t h, toff_t off, int da) {
  auto* m = static_cast<TiffMemoria*>(h);
  // Offsets are not bounded here; a position past the end only makes later reads return nothing.
  std::uint64_t base = da == SEEK_SET ? 0 : da == SEEK_CUR ? m->pos : m->n;
  m->pos = base + off;
  return m->pos;
}
int tiff_chiudi(thandle_t) { return 0; }
toff_t tiff_dimensione(thandle_t h) { return static_cast<TiffMemoria*>(h)->n; }
// Returning 0 declines memory mapping, so libtiff reads through tiff_leggi.
int tiff_mappa(thandle_t, void**, toff_t*) { return 0; }
void tiff_smappa(thandle_t, void*, toff_t) {}
int tiff_zitto(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::optional<Rgba> tiff_decodifica(std::string_view dati, Motivo& motivo) {
  TiffMemoria m{reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), 0};
  TIFFOpenOptions* opzioni = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opzioni, tiff_zitto, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opzioni, tiff_zitto, nullptr);
  // A crafted directory must not make libtiff allocate more than the largest image we accept needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opzioni, static_cast<tmsize_t>(kPixelMassimiImmagine * 4 + (1 << 20)));
  // In the mode "rm", r opens for reading and m turns off memory mapping.
  TIFF* t = TIFFClientOpenExt("immagine", "rm", &m, tiff_leggi, tiff_scrivi, tiff_cerca, tiff_chiudi,
                              tiff_dimensione, tiff_mappa, tiff_smappa, opzioni);
  TIFFOpenOptionsFree(opzioni);
  if (!t) return std::nullopt;
  struct Chiudi {
    TIFF* t;
    ~Chiudi() { TIFFClose(t); }
  } chiudi{t};
  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) return std::nullopt;
  if (!dimensioni_ammesse(w, h, motivo)) return std::nullopt;
  Rgba out;
  out.w = w;
  out.h = h;
  out.px.resize(static_cast<std::size_t>(w) * h * 4);
  // The pixels are written directly into out.px as 32-bit words, with row 0 at the top.
  if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<std::uint32_t*>(out.px.data()), ORIENTATION_TOPLEFT, 0)) {
    return std::nullopt;
  }
  // libtiff packs each pixel as ABGR in a 32-bit word; on little-endian that is R, G, B, A in memory.
  if constexpr (std::endian::native == std::endian::big) {
    // On big-endian the word's bytes sit as A, B, G, R, and reversing each group of four gives R,
    // G, B, A.
    for (std::size_t i = 0; i < out.px.size(); i += 4) {
      std::reverse(out.px.begin() + static_cast<long>(i), out.px.begin() + static_cast<long>(i) + 4);
    }
  }
  return out;
}

// ---- scaling (linear / triangle filter, separable) ----
struct Pesi {
  // For output i, conta[i] input pixels starting at inizio[i] are weighted by pesi[offset[i]]
  // onward.
  std::vector<std::uint32_t> inizio;
  std::vector<std::uint32_t> conta;
  std::vector<float> pesi;  // `conta` weights per output, concatenated
  std::vector<std::size_t> offset;
};

// When enlarging, scala is 1 and the filter is linear interpolation between neighbours. When
// shrinking, the triangle widens to cover rapporto inputs. For example, 4 inputs to 2 outputs put
// output 0 at centre 1.0 over inputs 0 to 2, with raw weights 0.75, 0.75 and 0.25, normalized to
// 3/7, 3/7 and 1/7.
Pesi pesi_triangolo(std::uint32_t dentro, std::uint32_t fuori) {
  Pesi p;
  double rapporto = static_cast<double>(dentro) / fuori;
  double scala = std::max(1.0, rapporto);
  double supporto = scala;  // triangle of radius 1, stretched when shrinking
  for (std::uint32_t o = 0; o < fuori; ++o) {
    double centro = (o + 0.5) * rapporto;
    long da = std::max(0L, static_cast<long>(std::floor(centro - supporto)));
    long a = std::min(static_cast<long>(dentro), static_cast<long>(std::ceil(centro + supporto)));
    std::vector<double> w;
    double somma = 0;
    for (long i = da; i < a; ++i) {
      double v = 1.0 - std::fabs((i + 0.5 - centro) / scala);
      v = std::max(0.0, v);
      w.push_back(v);
      somma += v;
    }
    if (somma <= 0) {  // cannot happen with a positive support, but never divide by zero
      w.assign(w.size(), 0.0);
      if (!w.empty()) w[0] = 1, somma = 1;
    }
    p.inizio.push_back(static_cast<std::uint32_t>(da));
    p.conta.push_back(static_cast<std::uint32_t>(w.size()));
    p.offset.push_back(p.pesi.size());
    // Dividing by the sum makes each output's weights add up to 1, so a flat area keeps its value.
    for (double v : w) p.pesi.push_back(static_cast<float>(v / somma));
  }
  return p;
}

// Rounds to the nearest integer and clamps to 0..255.
std::uint8_t a_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The scaling runs as two passes: horizontal into mezzo (nw by in.h), then vertical into the final
// size. Each pass rounds to bytes. Alpha is filtered exactly like the colour channels.
Rgba ridimensiona(const Rgba& in, std::uint32_t nw, std::uint32_t nh) {
  Pesi ph = pesi_triangolo(in.w, nw);
  Rgba mezzo;
  mezzo.w = nw;
  mezzo.h = in.h;
  mezzo.px.resize(static_cast<std::size_t>(nw) * in.h * 4);
  for (std::uint32_t y = 0; y < in.h; ++y) {
    const std::uint8_t* riga = in.px.data() + static_cast<std::size_t>(y) * in.w * 4;
    std::uint8_t* out = mezzo.px.data() + static_cast<std::size_t>(y) * nw * 4;
    for (std::uint32_t x = 0; x < nw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = ph.pesi.data() + ph.offset[x];
      for (std::uint32_t k = 0; k < ph.conta[x]; ++k) {
        const std::uint8_t* s = riga + static_cast<std::size_t>(ph.inizio[x] + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = a_byte(acc[c]);
    }
  }
  Pesi pv = pesi_triangolo(in.h, nh);
  Rgba fine;
  fine.w = nw;
  fine.h = nh;
  fine.px.assign(static_cast<std::size_t>(nw) * nh * 4, 0);
  // The vertical pass accumulates whole rows at once, one float for each byte of an output row.
  std::vector<float> acc(static_cast<std::size_t>(nw) * 4);
  for (std::uint32_t y = 0; y < nh; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = pv.pesi.data() + pv.offset[y];
    for (std::uint32_t k = 0; k < pv.conta[y]; ++k) {
      const std::uint8_t* s = mezzo.px.data() + static_cast<std::size_t>(pv.inizio[y] + k) * nw * 4;
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * s[i];
    }
    std::uint8_t* out = fine.px.data() + static_cast<std::size_t>(y) * nw * 4;
    for (std::size_t i = 0; i < acc.size(); ++i) out[i] = a_byte(acc[i]);
  }
  return fine;
}

}  // namespace

// Chooses the decoder from the leading signature only. Unknown data runs no decoder, so it ends as
// a format error.
std::expected<ImmagineRgba, ErroreImmagine> immagine_rgba_decodifica(std::string_view dati) {
  auto inizia = [&](std::string_view firma) { return dati.substr(0, firma.size()) == firma; };
  std::optional<Rgba> rgba;
  Motivo motivo;
  if (inizia("\x89PNG\r\n\x1a\n")) {
    rgba = png_decodifica(dati, motivo);
  } else if (inizia("\xFF\xD8\xFF")) {
    rgba = jpeg_decodifica(dati, motivo);
  } else if (inizia("GIF87a") || inizia("GIF89a")) {
    rgba = gif_decodifica(dati, motivo);
  } else if (inizia(std::string_view("II*\0", 4)) || inizia(std::string_view("MM\0*", 4)) ||
             inizia(std::string_view("II+\0", 4)) || inizia(std::string_view("MM\0+", 4))) {
    rgba = tiff_decodifica(dati, motivo);
  }
  // motivo tells a refused size apart from every other failure, including a zero-sized result.
  if (!rgba || rgba->w == 0 || rgba->h == 0) {
    return std::unexpected(motivo.troppo_grande ? ErroreImmagine::troppo_grande : ErroreImmagine::formato);
  }
  return ImmagineRgba{rgba->w, rgba->h, std::move(rgba->px)};
}

ImmagineRgba immagine_ridimensiona(const ImmagineRgba& immagine, std::uint32_t larghezza, std::uint32_t altezza) {
  // The pixels are copied into the internal type before scaling.
  Rgba in{immagine.larghezza, immagine.altezza, immagine.pixel};
  Rgba out = ridimensiona(in, larghezza, altezza);
  return ImmagineRgba{out.w, out.h, std::move(out.px)};
}

// The new height keeps the aspect ratio and is at least 1. For example, 3000 by 2000 scaled to
// width 1000 gives 666.67, which rounds to 667; 4000 by 1 gives 0.25, which becomes 1.
std::uint32_t altezza_in_scala(std::uint32_t larghezza, std::uint32_t altezza, std::uint32_t nuova_larghezza) {
  double h = static_cast<double>(altezza) * nuova_larghezza / larghezza;
  return static_cast<std::uint32_t>(std::max(1.0, std::round(h)));
}

// True when any alpha byte is below 255; an empty image gives false.
bool ImmagineRgba::trasparente() const {
  for (std::size_t i = 3; i < pixel.size(); i += 4) {
    if (pixel[i] != 255) return true;
  }
  return false;
}

std::expected<std::string, std::string> png_codifica(const ImmagineRgba& immagine) {
  // A fully opaque image is written as RGB; only the first three bytes of each pixel are then
  // copied.
  const bool alfa = immagine.trasparente();
  const std::size_t canali = alfa ? 4 : 3;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_errore, png_avviso);
  if (!p) return std::unexpected(std::string("png: cannot create the encoder"));
  png_infop info = png_create_info_struct(p);
  auto* out = new std::string();
  auto* riga = new std::vector<std::uint8_t>(static_cast<std::size_t>(immagine.larghezza) * canali);
  // When info is null, setjmp is not reached and the cleanup runs directly. Otherwise a later
  // libpng error jumps back here through png_errore.
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, info ? &info : nullptr);
    delete out;
    delete riga;
    return std::unexpected(std::string("png: encoding failed"));
  }
  png_set_write_fn(
      p, out,
      [](png_structp pp, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(pp))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(p, info, immagine.larghezza, immagine.altezza, 8, alfa ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (std::uint32_t y = 0; y < immagine.altezza; ++y) {
    const std::uint8_t* s = immagine.pixel.data() + static_cast<std::size_t>(y) * immagine.larghezza * 4;
    for (std::uint32_t x = 0; x < immagine.larghezza; ++x) {
      for (std::size_t c = 0; c < canali; ++c) (*riga)[x * canali + c] = s[x * 4 + c];
    }
    png_write_row(p, riga->data());
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  std::string risultato = std::move(*out);
  delete out;
  delete riga;
  return risultato;
}

std::optional<ImmagineRgb> immagine_rgb_decodifica(std::string_view dati) {
  auto decodificata = immagine_rgba_decodifica(dati);
  if (!decodificata) return std::nullopt;
  ImmagineRgba rgba = std::move(*decodificata);
  // Images wider than the limit are scaled down to that width, keeping the aspect ratio.
  if (rgba.larghezza > kLarghezzaMassimaImmagine) {
    rgba = immagine_ridimensiona(rgba, kLarghezzaMassimaImmagine,
                                 altezza_in_scala(rgba.larghezza, rgba.altezza, kLarghezzaMassimaImmagine));
  }
  ImmagineRgb out;
  out.larghezza = rgba.larghezza;
  out.altezza = rgba.altezza;
  out.pixel.resize(static_cast<std::size_t>(rgba.larghezza) * rgba.altezza * 3);
  const std::uint8_t* s = rgba.pixel.data();
  std::uint8_t* d = out.pixel.data();
  for (std::size_t i = 0, n = static_cast<std::size_t>(rgba.larghezza) * rgba.altezza; i < n; ++i, s += 4, d += 3) {
    unsigned a = s[3];
    // Each pixel is flattened onto white: c * a / 255 plus white times (255 - a) / 255. For
    // example, c = 0 and a = 128 gives 127, and a = 0 gives 255.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + (255 - a) * 255) / 255);
  }
  return out;
}

}  // namespace qrv::pdf
