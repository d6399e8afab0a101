// Number texts built on std::to_chars / std::from_chars, never on printf, strtod or the locale.
#include "qrv-base/numero.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qrv {

namespace {

// Plain notation while the point sits at `kk` with kk_minimo < kk <= kk_massimo (kk: position of the
// point relative to the first digit), an exponent otherwise.
std::string numero_formatta(double valore, bool segno_esponente, int kk_minimo = -5, int kk_massimo = 16) {

  // Shortest round-trip digits in scientific form: "d.ddde[+-]XX".
  char buf[64];
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, valore, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(fine - buf));

  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string cifre;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') cifre.push_back(c);
  }
  int esponente = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  // Drop trailing zeros of the mantissa (to_chars already gives the shortest, "0e+00" for zero).
  while (cifre.size() > 1 && cifre.back() == '0') cifre.pop_back();

  const int n = static_cast<int>(cifre.size());
  const int kk = esponente + 1;  // position of the decimal point relative to the first digit
  if (n <= kk && kk <= kk_massimo) {
    out += cifre;
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (0 < kk && kk <= kk_massimo) {
    out += cifre.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += cifre.substr(static_cast<std::size_t>(kk));
  } else if (kk_minimo < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += cifre;
  } else {
    out.push_back(cifre[0]);
    if (n > 1) {
      out.push_back('.');
      out += cifre.substr(1);
    }
    out.push_back('e');
    if (segno_esponente && kk - 1 >= 0) out.push_back('+');
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

std::string numero_testo(double valore) {
  if (std::isnan(valore)) return "NaN";
  if (std::isinf(valore)) return valore < 0 ? "-inf" : "inf";
  return numero_formatta(valore, false);
}

std::string numero_testo_csv(double valore) {
  if (!std::isfinite(valore)) return numero_testo(valore);
  return numero_formatta(valore, false, -4);
}

std::string numero_testo_decimale(double valore) {
  if (!std::isfinite(valore)) return numero_testo(valore);
  // A double's decimal point lies within about 330 places of its first digit either way.
  std::string out = numero_formatta(valore, false, -400, 400);
  if (out.ends_with(".0")) out.resize(out.size() - 2);
  return out;
}

std::string numero_testo_canonico(double valore) {
  if (!std::isfinite(valore)) return "null";
  return numero_formatta(valore, true);
}

std::optional<double> numero_reale_leggi(std::string_view testo) {
  if (!testo.empty() && testo.front() == '+') testo.remove_prefix(1);
  if (testo.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(testo.data(), testo.data() + testo.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity, underflow as zero, like any decimal reader.
    bool negativo = testo.front() == '-';
    auto e = testo.find_first_of("eE");
    bool esponente_negativo = e != std::string_view::npos && e + 1 < testo.size() && testo[e + 1] == '-';
    if (p != testo.data() + testo.size()) return std::nullopt;
    if (esponente_negativo) return negativo ? -0.0 : 0.0;
    return negativo ? -HUGE_VAL : HUGE_VAL;
  }
  if (ec != std::errc() || p != testo.data() + testo.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> numero_intero_leggi(std::string_view testo) {
  if (!testo.empty() && testo.front() == '+') {
    testo.remove_prefix(1);
    if (!testo.empty() && testo.front() == '-') return std::nullopt;
  }
  if (testo.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(testo.data(), testo.data() + testo.size(), v);
  if (ec != std::errc() || p != testo.data() + testo.size()) return std::nullopt;
  return v;
}

}  // namespace qrv
