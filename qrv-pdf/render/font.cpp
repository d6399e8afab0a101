// The measuring faces over FreeType (see font.h).
#include "qrv-pdf/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>

#include "qrv-pdf/render/utf8.h"
#include "qrv-pdf/risorse/risorse.h"

namespace qrv::pdf {

// Owns the FreeType library and the face opened in it. The face is released before the library
// because it belongs to that library. Either pointer may still be null when apri fails part way.
struct FacciaMisura::Interno {
  FT_Library libreria = nullptr;
  FT_Face faccia = nullptr;
  ~Interno() {
    if (faccia) FT_Done_Face(faccia);
    if (libreria) FT_Done_FreeType(libreria);
  }
};

namespace {
// FreeType can be built without error strings, in which case FT_Error_String returns null and the
// numeric code is reported instead.
std::string ft_errore(FT_Error e) {
  const char* s = FT_Error_String(e);
  return s ? std::string(s) : "FreeType error " + std::to_string(e);
}
}  // namespace

FacciaMisura::~FacciaMisura() = default;

// Each step runs only if the previous one succeeded. An early return destroys f, and with it
// whatever Interno already holds.
std::expected<std::unique_ptr<FacciaMisura>, std::string> FacciaMisura::apri(std::span<const unsigned char> dati) {
  std::unique_ptr<FacciaMisura> f(new FacciaMisura());
  f->interno_ = std::make_unique<Interno>();
  f->dati_ = dati;
  if (FT_Error e = FT_Init_FreeType(&f->interno_->libreria)) return std::unexpected(ft_errore(e));
  if (FT_Error e = FT_New_Memory_Face(f->interno_->libreria, dati.data(), static_cast<FT_Long>(dati.size()), 0,
                                      &f->interno_->faccia)) {
    return std::unexpected(ft_errore(e));
  }
  FT_Face face = f->interno_->faccia;
  // Glyph indices are handed out as uint16, so a face with more than 65535 glyphs is refused. This
  // also keeps every real index below 0xFFFF, the glyph cache's not-yet-looked-up mark.
  if (!FT_IS_SFNT(face) || face->num_glyphs <= 0 || face->num_glyphs > 65535) {
    return std::unexpected(std::string("not a usable TrueType face"));
  }
  if (FT_Error e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) return std::unexpected(ft_errore(e));
  f->unita_em_ = face->units_per_EM ? face->units_per_EM : 2048;
  std::vector<FT_Fixed> av(static_cast<std::size_t>(face->num_glyphs));
  // All advances are read once, unscaled and in font units, so avanzamento is a plain table lookup
  // afterwards.
  if (FT_Error e = FT_Get_Advances(face, 0, static_cast<FT_UInt>(face->num_glyphs), FT_LOAD_NO_SCALE, av.data())) {
    return std::unexpected(ft_errore(e));
  }
  f->avanzamenti_.assign(av.begin(), av.end());
  // One entry for each Basic Multilingual Plane code point, filled lazily by glifo.
  f->cache_bmp_.assign(0x10000, 0xFFFF);
  return f;
}

std::uint16_t FacciaMisura::glifo(char32_t c) {
  // Characters above U+FFFF are not cached and go to the character map on every call.
  if (c < 0x10000) {
    std::uint16_t& g = cache_bmp_[c];
    if (g == 0xFFFF) g = static_cast<std::uint16_t>(FT_Get_Char_Index(interno_->faccia, c));
    return g;
  }
  return static_cast<std::uint16_t>(FT_Get_Char_Index(interno_->faccia, c));
}

std::int64_t FacciaMisura::avanzamento_testo(std::string_view testo) {
  std::int64_t somma = 0;
  std::size_t i = 0;
  while (i < testo.size()) {
    unsigned char b = static_cast<unsigned char>(testo[i]);
    // ASCII bytes are taken as they are and step i by one. Other lead bytes go to utf8_prossimo,
    // which the loop relies on to move i past the whole sequence.
    char32_t c = b < 0x80 ? (++i, b) : utf8_prossimo(testo, i);
    somma += avanzamento(glifo(c));
  }
  return somma;
}

FacciaMisura::Metriche FacciaMisura::metriche() const {
  FT_Face face = interno_->faccia;
  Metriche m{};
  const char* ps = FT_Get_Postscript_Name(face);
  m.nome_postscript = ps ? ps : "LiberationSans";
  m.x_min = static_cast<int>(face->bbox.xMin);
  m.y_min = static_cast<int>(face->bbox.yMin);
  m.x_max = static_cast<int>(face->bbox.xMax);
  m.y_max = static_cast<int>(face->bbox.yMax);
  m.ascendente = face->ascender;
  m.discendente = face->descender;
  m.altezza_maiuscole = face->ascender;
  // sCapHeight exists only from OS/2 table version 2 on, so older or missing tables leave the
  // ascender as the cap height.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version >= 2) {
    m.altezza_maiuscole = os2->sCapHeight;
  }
  m.angolo_corsivo = 0;
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    // The post table stores the angle as 16.16 fixed point, so -786432 becomes -12.0 degrees.
    m.angolo_corsivo = static_cast<double>(post->italicAngle) / 65536.0;
  }
  m.corsivo = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  m.grassetto = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  return m;
}

// Walks the Unicode map until FreeType reports glyph 0, the end of the map. The std::map keeps the
// pairs sorted by glyph index.
std::vector<std::pair<std::uint16_t, char32_t>> FacciaMisura::mappa_inversa() const {
  std::map<std::uint16_t, char32_t> m;
  FT_UInt g = 0;
  FT_ULong c = FT_Get_First_Char(interno_->faccia, &g);
  while (g != 0) {
    auto [it, nuovo] = m.emplace(static_cast<std::uint16_t>(g), static_cast<char32_t>(c));
    // When several characters share one glyph, the smaller code point is kept; for example, U+0020
    // and U+00A0 on the same glyph give U+0020.
    if (!nuovo && static_cast<char32_t>(c) < it->second) it->second = static_cast<char32_t>(c);
    c = FT_Get_Next_Char(interno_->faccia, c, &g);
  }
  return {m.begin(), m.end()};
}

std::expected<FacceMisura, std::string> facce_incorporate_leggi() {
  FacceMisura facce;
  // Stops at the first face that fails to open, so the array is returned only when all four faces
  // were read.
  for (int i = 0; i < 4; ++i) {
    auto f = FacciaMisura::apri(faccia_incorporata(i));
    if (!f) return std::unexpected("font: " + f.error());
    facce[static_cast<std::size_t>(i)] = std::move(*f);
  }
  return facce;
}

}  // namespace qrv::pdf
