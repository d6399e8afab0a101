// Number texts, names and the error texts of the engine.
#include "qrv-calc/compat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qrv::calc {

namespace {

const char* non_finito(double x) {
  if (std::isnan(x)) return "NaN";
  return x > 0 ? "inf" : "-inf";
}

}  // namespace

// Requires i < s.size(): the first byte is read unchecked, while each longer sequence is tested
// only after resto shows enough bytes remain, so a sequence cut off at the end gives 0 instead of
// reading past the view.
std::size_t spazio_lunghezza(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  std::size_t resto = s.size() - i;
  unsigned char c = b(0);
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && resto >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (resto >= 3) {
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF) &&
        b(2) >= 0x80)
      return 3;                                                         // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;            // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;            // U+3000
  }
  // Any other byte, including the lead byte of a multibyte character not listed above, gives 0,
  // which callers read as the end of a blank run.
  return 0;
}

namespace {

// Length of the White_Space character that ends just before s[fine] (0 when there is none).
std::size_t spazio_in_coda(std::string_view s, std::size_t fine) {
  // Tries lengths 1 to 3 on a view cut at fine, so no match can reach past it; e.g. for "a"
  // followed by the three bytes of U+3000 and fine = 4, lengths 1 and 2 start on continuation
  // bytes and give 0, and length 3 starts on the lead byte and returns 3.
  for (std::size_t l = 1; l <= 3 && l <= fine; ++l)
    if (spazio_lunghezza(s.substr(0, fine), fine - l) == l) return l;
  return 0;
}

}  // namespace

std::string numero_esponenziale_formatta(double x, int cifre) {
  // Non-finite values are handled before to_chars, so they get the spellings of non_finito rather
  // than those of to_chars.
  if (!std::isfinite(x)) return non_finito(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, cifre);
  return std::string(buf, r.ptr);  // to_chars writes the sign and at least two exponent digits
}

std::string numero_fisso_formatta(double x, int decimali) {
  if (!std::isfinite(x)) return non_finito(x);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimali);
  return std::string(buf, r.ptr);
}

std::string numero_formatta(double x) {
  if (!std::isfinite(x)) return non_finito(x);
  double a = std::fabs(x);
  // Zero is kept out of the exponential branch and prints as "0"; 123456 gives "1.23e+05", 0.0005
  // gives "5.00e-04", and 99999.99 stays fixed as "99999.99".
  if (x != 0 && (a < 0.001 || a >= 100000)) return numero_esponenziale_formatta(x, 2);
  // Fixed output with four decimals always has a point, so the zero loop stops there at the latest
  // and the integer part is never cut: 12.5 gives "12.5000" then "12.5", and 1000 gives
  // "1000.0000", "1000." then "1000".
  std::string s = numero_fisso_formatta(x, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string intero_con_segno_testo(std::int64_t n) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string sil_testo(unsigned n) { return "SIL " + std::to_string(n); }

std::string_view testo_rifila(std::string_view s) {
  auto visibile = [](char c) { return c > 0x20 && c < 0x7f; };
  // A non-empty text whose first and last bytes are visible ASCII has nothing to trim, so the view
  // is returned as is.
  if (s.empty() || (visibile(s.front()) && visibile(s.back()))) return s;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t l = spazio_lunghezza(s, i);
    if (l == 0) break;
    i += l;
  }
  std::size_t fine = s.size();
  // The backward scan stops at i, so a text made only of blanks gives an empty view and the two
  // scans never overlap.
  while (fine > i) {
    std::size_t l = spazio_in_coda(s, fine);
    if (l == 0) break;
    fine -= l;
  }
  return s.substr(i, fine - i);
}

std::string dispositivo_nome(const IngressoDispositivo& d) {
  // When both parts are empty the result is empty; blanks inside a part are kept.
  if (d.model.empty()) return std::string(testo_rifila(d.manufacturer));
  if (d.manufacturer.empty()) return std::string(testo_rifila(d.model));
  // The whole name is trimmed, not each part: blanks beside the joining one are part of the name.
  std::string s;
  s.reserve(d.manufacturer.size() + 1 + d.model.size());
  s.append(d.manufacturer).append(" ").append(d.model);
  std::string_view t = testo_rifila(s);
  // Nothing was trimmed, so the joined string is returned without a second copy.
  if (t.size() == s.size()) return s;
  return std::string(t);
}

// ---- records of ingresso.h ----

std::uint64_t canali_elemento(const std::optional<std::int64_t>& quantita) {
  // Absent, zero, negative and 1 all give one channel; 5 gives 5.
  return quantita && *quantita >= 2 ? static_cast<std::uint64_t>(*quantita) : 1;
}

double mttr_sif(const IngressoSif& sif) {
  // A NaN, infinite or negative repair time is treated like a missing one, and 8.0 hours is used.
  if (sif.mttr_hours && std::isfinite(*sif.mttr_hours) && *sif.mttr_hours >= 0) return *sif.mttr_hours;
  return 8.0;
}

const char* sottosistema_nome(int indice) {
  // Any index other than 0 and 1, not only 2, names the output subsystem.
  return indice == 0 ? "input" : indice == 1 ? "logic" : "output";
}

ErroreCalcolo errore_calcolo_crea(TipoErroreCalcolo tipo, std::optional<std::uint8_t> sottosistema,
                                  std::vector<std::string> dispositivi) {
  // Sorting then unique drops duplicate names, so the error text lists each device once, in byte
  // order.
  std::sort(dispositivi.begin(), dispositivi.end());
  dispositivi.erase(std::unique(dispositivi.begin(), dispositivi.end()), dispositivi.end());
  ErroreCalcolo e;
  e.tipo = tipo;
  e.sottosistema = sottosistema;
  e.dispositivi = std::move(dispositivi);
  return e;
}

std::string errore_calcolo_testo(const ErroreCalcolo& e) {
  // sub is empty when the error has no subsystem; nel then stays empty too, so the general
  // messages drop the "in ... subsystem" phrase.
  std::string sub = e.sottosistema ? sottosistema_nome(*e.sottosistema) : "";
  std::string nomi;
  for (const auto& n : e.dispositivi) nomi += (nomi.empty() ? "" : ", ") + n;
  std::string nel = e.sottosistema ? " in " + sub + " subsystem" : "";
  switch (e.tipo) {
    case TipoErroreCalcolo::DatiPfhMancanti:
      return "Missing PFH data for High Demand calculation in " + sub +
             " subsystem. Configure PFH Value (HDM) for: " + nomi;
    case TipoErroreCalcolo::IntervalloDiagnosticoMancante:
      return "Missing diagnostic interval (HDM) for High Demand calculation in " + sub +
             " subsystem. Configure Diagnostic Test Interval (h) for: " + nomi;
    case TipoErroreCalcolo::LambdaNegativo:
      return "λ values cannot be negative.";
    case TipoErroreCalcolo::LambdaDuHdmNegativo:
      return "The λDU HDM value cannot be negative.";
    case TipoErroreCalcolo::IntervalloDiagnosticoNegativo:
      return "The HDM diagnostic test interval cannot be negative.";
    case TipoErroreCalcolo::DatiPfdMancanti:
      return "Missing failure data for Low Demand calculation in " + sub +
             " subsystem. Configure λDU or PFD Value for: " + nomi;
    case TipoErroreCalcolo::VotingNonValido:
      return "Invalid voting \"" + e.dettaglio + "\"" + nel + ".";
    case TipoErroreCalcolo::RisultatoNonValido:
      return "The calculation" + nel + " gives a value that is not a finite non-negative number.";
    case TipoErroreCalcolo::GruppoTroppoGrande:
      return "The voting group" + nel + " has " + std::to_string(e.valore) +
             " channels; the extended model accepts at most " + std::to_string(e.limite) + ".";
    case TipoErroreCalcolo::TempoMissioneEccessivo:
      return "The mission time" + nel + " needs " + std::to_string(e.valore) +
             " proof-test intervals; the extended model accepts at most " + std::to_string(e.limite) +
             " for this group.";
  }
  // Reached only for a tipo outside the enumerators handled above.
  return "";
}

}  // namespace qrv::calc
