// Numbering of SIF and hazard codes.
#include "qrv-db/sif/codici.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "qrv-base/testo.h"
#include "qrv-db/blob.h"

namespace qrv::db {

namespace {

// Every code of one column; a code that is not a text (NULL included) is a failure.
Esito<std::vector<std::string>> codici_leggi(Connessione& c, std::string_view sql) {
  // Only the first column of each result row is collected, so each query here selects just the
  // code column.
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  return colonna_testi_raccogli(*st);
}

// The number group as an ASCII decimal number; \d also matches other scripts' digits, which count as
// nothing.
std::optional<std::uint32_t> numero_leggi(const std::string& cifre) {
  std::uint32_t n = 0;
  // from_chars reads ASCII digits only, so a non-ASCII digit matched by \d stops the parse early
  // and fails the end check below. For example, "007" gives 7.
  auto [fine, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), n);
  if (ec != std::errc() || fine != cifre.data() + cifre.size()) return std::nullopt;
  return n;
}

std::string numero_formatta(std::uint64_t n) {
  std::string s = std::to_string(n);
  // Numbers are padded to three digits only: 7 becomes "007" and 42 becomes "042", while 1000
  // stays "1000".
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

}  // namespace

const Regex& codice_sif_numerazione_regex() {
  // Group 1 is the prefix, either empty or two upper-case alphanumeric parts each ending in "-"
  // (for example "A1-B2-"). Group 2 is exactly three digits after "SIF".
  static const Regex r(R"(^((?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?)SIF(\d{3})$)");
  return r;
}

const Regex& codice_hazard_numerazione_regex() {
  // The optional suffix of one to three characters after "-" is outside the capture, so "HZ012-B"
  // counts as number 12.
  static const Regex r(R"(^HZ(\d{3})(?:-[A-Z0-9]{1,3})?$)");
  return r;
}

std::string sif_codice_prefisso(std::string_view codice) {
  // The code is upper-cased before matching, so "a1-b2-sif007" gives the prefix "A1-B2-".
  auto gruppi = codice_sif_numerazione_regex().cattura(testo_maiuscolo(codice));
  return gruppi ? (*gruppi)[1] : std::string();
}

Esito<std::string> sif_codice_prossimo(Connessione& c, std::string_view prefisso) {
  auto codici = codici_leggi(c, "SELECT sif_id FROM sif");
  if (!codici) return fallisce(codici.error());
  std::uint64_t massimo = 0;
  for (const auto& codice : *codici) {
    auto gruppi = codice_sif_numerazione_regex().cattura(testo_maiuscolo(codice));
    // Codes that do not match, or that belong to another prefix family, never raise the maximum.
    if (!gruppi || (*gruppi)[1] != prefisso) continue;
    if (auto n = numero_leggi((*gruppi)[2]); n && *n > massimo) massimo = *n;
  }
  // For example, with "SIF001" and "SIF004" stored and an empty prefix, the maximum is 4 and the
  // result is "SIF005". With no code in the family, the result is "SIF001".
  return std::string(prefisso) + "SIF" + numero_formatta(massimo + 1);
}

Esito<std::string> hazard_codice_prossimo(Connessione& c) {
  auto codici = codici_leggi(c, "SELECT hazard_id FROM hazard");
  if (!codici) return fallisce(codici.error());
  std::uint64_t massimo = 0;
  for (const auto& codice : *codici) {
    auto gruppi = codice_hazard_numerazione_regex().cattura(testo_maiuscolo(codice));
    if (!gruppi) continue;
    if (auto n = numero_leggi((*gruppi)[1]); n && *n > massimo) massimo = *n;
  }
  return "HZ" + numero_formatta(massimo + 1);
}

}  // namespace qrv::db
