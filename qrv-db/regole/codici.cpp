// Code patterns, uniqueness of codes, voting texts and proposed document numbers.
#include "qrv-db/regole/codici.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/libreria/campi.h"

namespace qrv::db {

// Function-local static, built on first call. The pattern matches, for example, "HZ012" or
// "HZ012-A1": three digits and an optional suffix of up to three uppercase letters or digits.
const Regex& codice_hazard_regex() {
  static const Regex r(R"(^HZ(\d{3})(?:-[A-Z0-9]{1,3})?$)");
  return r;
}

// Matches, for example, "SIF001" or "U1-P20-SIF003": two optional dash-ended parts of 1 to 10
// uppercase letters or digits, then "SIF" and three digits.
const Regex& codice_sif_regex() {
  static const Regex r(R"(^(?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?SIF\d{3}$)");
  return r;
}

// Whitespace is allowed around and inside the text, so " 2 oo 3 " captures "2" and "3".
const Regex& voting_regex() {
  static const Regex r(R"(^\s*(\d+)\s*oo\s*(\d+)\s*$)");
  return r;
}

bool testo_regex_verifica(const Regex& pattern, std::string_view testo) { return pattern.corrisponde_tutto(testo); }

ErroreApp errore_codice_duplicato_crea(std::string_view campo, std::string_view valore) {
  return errore_crea("validation.duplicate_code").con("field", std::string(campo)).con("value", std::string(valore));
}

namespace {

// A missing or non-string value reads as empty, so a numeric code counts as blank.
std::string testo_stringa(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(std::string(campo));
  if (it == riga.end() || !it->is_string()) return {};
  return std::string(testo_trim(it->get_ref<const std::string&>()));
}

// An absent or non-integer field binds NULL.
ValoreSql intero_o_nullo(const RigaJson& riga, std::string_view campo) {
  auto v = campo_intero_leggi(riga, campo);
  return v ? ValoreSql{*v} : ValoreSql{nullptr};
}

// Absence is passed as nullptr to the tolerant comparison rather than as a JSON value.
const RigaJson* valore(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(std::string(campo));
  return it == riga.end() ? nullptr : &*it;
}

}  // namespace

// On an insert the check always runs. On an update, " HZ001" versus "HZ001" counts as unchanged,
// because codes are compared after trimming.
bool codice_da_verificare(const RigaJson* precedente, const RigaJson& riga,
                          std::initializer_list<std::string_view> campi_codice,
                          std::initializer_list<std::string_view> altri_campi) {
  if (!precedente) return true;
  for (auto campo : campi_codice) {
    if (testo_stringa(*precedente, campo) != testo_stringa(riga, campo)) return true;
  }
  for (auto campo : altri_campi) {
    if (!valori_json_confronta(valore(*precedente, campo), valore(riga, campo))) return true;
  }
  return false;
}

EsitoVuoto codice_univoco_verifica(Connessione& c, std::string_view tabella, std::string_view colonna,
                                   const RigaJson& riga, std::optional<std::string_view> ambito,
                                   const RigaJson* precedente) {
  // The scope field joins the change test, so moving an unchanged code into another scope is still
  // checked.
  if (ambito ? !codice_da_verificare(precedente, riga, {colonna}, {*ambito})
             : !codice_da_verificare(precedente, riga, {colonna})) {
    return {};
  }
  const std::string codice = testo_stringa(riga, colonna);
  // `rowid IS NOT ?2` excludes the row itself. With no id, every row with the code counts.
  std::string sql = "SELECT COUNT(*) FROM " + std::string(tabella) + " WHERE \"" + std::string(colonna) +
                    "\" = ?1 AND rowid IS NOT ?2";
  std::vector<ValoreSql> valori{codice, intero_o_nullo(riga, "id")};
  if (ambito) {
    // `IS` rather than `=` makes a NULL scope match rows whose scope is also NULL.
    sql += " AND \"" + std::string(*ambito) + "\" IS ?3";
    valori.push_back(intero_o_nullo(riga, *ambito));
  }
  auto n = c.intero(sql, valori);
  if (!n) return fallisce(n.error());
  if (*n > 0) return fallisce(errore_codice_duplicato_crea(colonna, codice));
  return {};
}

ErroreApp errore_voting_crea(std::string_view campo, std::string_view valore) {
  return errore_crea("validation.voting").con("field", std::string(campo)).con("value", std::string(valore));
}

namespace {
// The whole text must be digits fitting 32 bits; for example, "99999999999" gives none.
std::optional<std::uint32_t> u32_ascii(std::string_view s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}
}  // namespace

// Only a blank value is written back. Other text is checked but stored as given, inner spaces
// included. For example, "2oo3" passes, while "0oo2" (M below 1) and "3oo2" (M above N) fail.
EsitoVuoto voting_verifica(RigaJson& riga, std::string_view campo) {
  if (testo_stringa(riga, campo).empty()) riga[std::string(campo)] = "1oo1";
  const std::string valore = testo_stringa(riga, campo);
  auto gruppi = voting_regex().cattura(valore);
  if (!gruppi || gruppi->size() < 3) return fallisce(errore_voting_crea(campo, valore));
  auto m = u32_ascii((*gruppi)[1]);
  auto n = u32_ascii((*gruppi)[2]);
  if (!m || !n || *m < 1 || *m > *n) return fallisce(errore_voting_crea(campo, valore));
  return {};
}

// Exact, case-sensitive lookup. For example, "p_id" gives "PID", and any unlisted type gives
// "OTHER".
std::string_view documento_prefisso(std::string_view tipo) {
  static constexpr std::pair<std::string_view, std::string_view> PREFISSI[] = {
      {"procedure", "PROCE"}, {"fsmp", "FSMP"},       {"io_list", "IOLST"},   {"certificate", "CERT"},
      {"manual", "MANSF"},    {"drawing", "DRAWG"},   {"p_id", "PID"},        {"photo", "PHOTO"},
      {"specification", "SPECS"}, {"datasheet", "DATAS"}, {"calculation", "CALC"}, {"report", "REPRT"},
      {"standard", "STAND"},
  };
  for (const auto& [t, p] : PREFISSI) {
    if (t == tipo) return p;
  }
  return "OTHER";
}

std::string codice_casuale_genera() {
  static constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The 16 bytes of a version-4 UUID, read back from its text form.
  const std::string u = uuid_v4_genera();
  unsigned char byte[16];
  std::size_t k = 0;
  auto cifra = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
  // The extra ++i consumes the second hex digit of each pair. Dashes are skipped one at a time,
  // and lowercase hex is expected by `cifra`.
  for (std::size_t i = 0; i + 1 < u.size() && k < 16; ++i) {
    if (u[i] == '-') continue;
    byte[k++] = static_cast<unsigned char>(cifra(u[i]) * 16 + cifra(u[i + 1]));
    ++i;
  }
  std::string codice;
  codice.reserve(15);
  // Only the first 15 of the 16 bytes are used, each reduced modulo the 36 symbols.
  for (int i = 0; i < 15; ++i) codice.push_back(ALFABETO[byte[i] % 36]);
  return codice;
}

// Each attempt draws a new code, and the loop returns the first one no document holds. A database
// error ends the loop with that error.
Esito<std::string> documento_numero_genera(Connessione& c, std::string_view tipo_documento) {
  const std::string prefisso(documento_prefisso(tipo_documento));
  for (;;) {
    std::string numero = prefisso + "-" + codice_casuale_genera();
    auto n = c.intero("SELECT COUNT(*) FROM document WHERE document_number = ?1", {numero});
    if (!n) return fallisce(n.error());
    if (*n == 0) return numero;
  }
}

}  // namespace qrv::db
