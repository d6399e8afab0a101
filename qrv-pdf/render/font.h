// The four embedded faces read for measurement: character map, glyph advances and the metrics that the
// PDF font descriptor needs. One `FacciaMisura` lives for one rendering; it only reads the face's bytes,
// which must outlive it (the built-in faces live for the whole process). Not thread-safe (glyph cache).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrv::pdf {

class FacciaMisura {
 public:
  // Reads a TrueType face from memory; the error is FreeType's description of the failure.
  static std::expected<std::unique_ptr<FacciaMisura>, std::string> apri(std::span<const unsigned char> dati);
  ~FacciaMisura();
  FacciaMisura(const FacciaMisura&) = delete;
  FacciaMisura& operator=(const FacciaMisura&) = delete;

  // Glyph of a character; 0 (the missing-glyph mark) when the face has none.
  std::uint16_t glifo(char32_t c);
  // Horizontal advance of a glyph in font units.
  std::int32_t avanzamento(std::uint16_t g) const { return g < avanzamenti_.size() ? avanzamenti_[g] : 0; }
  // Sum of the advances of the characters of a UTF-8 text, in font units.
  std::int64_t avanzamento_testo(std::string_view testo);

  int unita_em() const { return unita_em_; }
  std::size_t numero_glifi() const { return avanzamenti_.size(); }
  std::span<const unsigned char> dati() const { return dati_; }

  // Metrics for the font descriptor, in font units.
  struct Metriche {
    std::string nome_postscript;
    int x_min, y_min, x_max, y_max;
    int ascendente, discendente, altezza_maiuscole;
    double angolo_corsivo;
    bool corsivo, grassetto;
  };
  Metriche metriche() const;
  // For each glyph reached from the character map, the lowest character that maps to it.
  std::vector<std::pair<std::uint16_t, char32_t>> mappa_inversa() const;

 private:
  FacciaMisura() = default;
  struct Interno;
  std::unique_ptr<Interno> interno_;
  std::span<const unsigned char> dati_;
  std::vector<std::int32_t> avanzamenti_;
  std::vector<std::uint16_t> cache_bmp_;  // 0xFFFF = not looked up yet
  int unita_em_ = 2048;
};

// The four faces, index bold + 2 x italic.
using FacceMisura = std::array<std::unique_ptr<FacciaMisura>, 4>;
// Reads the four built-in faces; the error is "font: " followed by the reader's description.
std::expected<FacceMisura, std::string> facce_incorporate_leggi();

}  // namespace qrv::pdf
