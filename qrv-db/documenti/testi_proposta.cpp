// Text functions of the SRS proposal and of the placeholder tables.
#include "qrv-db/documenti/testi_proposta.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/documenti.h"

namespace qrv::db {

std::string campo_testo_esatto(const RigaJson& riga, std::string_view campo) {
  return campo_testo_copia(riga, campo);
}

// Each piece is trimmed first, so the separator goes only between kept pieces: {" a", "", "b "}
// with ", " gives "a, b".
std::string testi_unisci(const std::vector<std::string>& pezzi, std::string_view separatore) {
  std::string esito;
  bool primo = true;
  for (const std::string& pezzo : pezzi) {
    std::string_view t = testo_trim(pezzo);
    if (t.empty()) continue;
    if (!primo) esito += separatore;
    esito += t;
    primo = false;
  }
  return esito;
}

void testo_aggiungi_unico(std::vector<std::string>& elenco, std::string_view testo) {
  std::string_view t = testo_trim(testo);
  if (t.empty()) return;
  for (const std::string& presente : elenco) {
    // Entries in the list were trimmed when added, so a trimmed text is compared with them exactly
    // and case-sensitively; a linear scan keeps first-come order.
    if (presente == t) return;
  }
  elenco.emplace_back(t);
}

namespace {
// Only A-Z are folded, independent of the locale, so bytes of multibyte UTF-8 letters compare
// unchanged.
char ascii_minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool testi_equivalenti(std::string_view a, std::string_view b) {
  a = testo_trim(a);
  b = testo_trim(b);
  // Folding never changes the length, so different sizes can return at once.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_minuscola(a[i]) != ascii_minuscola(b[i])) return false;
  }
  return true;
}

std::string codice_traduci(bool italiano, std::span<const VoceCodice> tabella, std::string_view codice) {
  for (const VoceCodice& voce : tabella) {
    // The first row with a matching code wins; later duplicates are never reached.
    if (voce.codice == codice) return std::string(italiano ? voce.italiano : voce.inglese);
  }
  return std::string(codice);
}

namespace {
// "1.50e-05" -> "1.50E-5": upper-case marker, no plus sign, no leading zeros in the exponent.
std::string esponente_compatto(std::string_view scientifica) {
  // The text comes from to_chars in scientific format, which always writes an 'e'.
  const std::size_t e = scientifica.find('e');
  std::string esito(scientifica.substr(0, e));
  esito += 'E';
  std::string_view esponente = scientifica.substr(e + 1);
  if (!esponente.empty() && (esponente.front() == '+' || esponente.front() == '-')) {
    if (esponente.front() == '-') esito += '-';
    esponente.remove_prefix(1);
  }
  while (esponente.size() > 1 && esponente.front() == '0') esponente.remove_prefix(1);
  esito += esponente;
  return esito;
}
}  // namespace

std::string numero_testo_formatta(bool italiano, double valore) {
  if (std::isnan(valore)) return "NaN";
  if (std::isinf(valore)) return valore < 0 ? "-inf" : "inf";
  // Comparing -0 with 0 is true, and assigning 0 clears the sign, so to_chars cannot write
  // "-0.0000".
  if (valore == 0) valore = 0;  // -0 is written as 0
  char buffer[64];
  std::string esito;
  const double modulo = std::fabs(valore);
  if (valore == 0 || (modulo >= 0.001 && modulo < 1000000)) {
    auto [fine, ec] = std::to_chars(buffer, buffer + sizeof buffer, valore, std::chars_format::fixed, 4);
    if (ec != std::errc{}) std::abort();
    esito.assign(buffer, fine);
    while (esito.back() == '0') esito.pop_back();
    if (esito.back() == '.') esito.pop_back();
  } else {
    auto [fine, ec] = std::to_chars(buffer, buffer + sizeof buffer, valore, std::chars_format::scientific, 2);
    if (ec != std::errc{}) std::abort();
    esito = esponente_compatto(std::string_view(buffer, fine));
  }
  // The comma swap comes after formatting, so "1.50E-5" becomes "1,50E-5" with its exponent
  // untouched.
  if (italiano) {
    for (char& c : esito) {
      if (c == '.') c = ',';
    }
  }
  return esito;
}

std::string coppie_testo_unisci(const std::vector<std::pair<std::string, std::string>>& coppie) {
  std::string esito;
  for (const auto& [etichetta, testo] : coppie) {
    std::string_view t = testo_trim(testo);
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    // Trimming again removes spaces left before the stripped stops: " done . " becomes "done"; a
    // text of only "..." becomes empty and its pair is skipped.
    t = testo_trim(t);
    if (t.empty()) continue;
    if (!esito.empty()) esito += "; ";
    // The label is added as given, without trimming.
    esito += etichetta;
    esito += ": ";
    esito += t;
  }
  return esito;
}

std::string numero_titolo_unisci(std::string_view primo, std::string_view secondo, std::string_view separatore) {
  return testi_unisci({std::string(primo), std::string(secondo)}, separatore);
}

}  // namespace qrv::db
