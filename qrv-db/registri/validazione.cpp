// Register dates, sequential codes and program status.
#include "qrv-db/registri/validazione.h"

#include <charconv>
#include <limits>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/ricerche.h"

namespace qrv::db {

// Trims the text and reads a date from its start, so any trailing time part is ignored; on failure
// the error names the field, not the text.
Esito<Data> data_campo_interpreta(std::string_view campo, std::string_view testo) {
  auto d = data_iso_prefisso_leggi(testo_trim(testo));
  if (!d) return fallisce(errore_crea("validation.date").con("field", std::string(campo)));
  return *d;
}

// Counts months from year 0 as base = year*12 + (month-1). For example, 2024-01-31 plus 1 gives
// base 24288 and total 24289, so year 2024 and month 2; the 31st is lowered to 29, giving
// 2024-02-29. 2024-03-15 minus 3 gives total 24287, so year 2023 and month 12, giving 2023-12-15.
std::optional<Data> mesi_aggiungi(Data data, std::int64_t mesi) {
  using namespace std::chrono;
  const year_month_day ymd{data};
  const std::int64_t base = static_cast<std::int64_t>(static_cast<int>(ymd.year())) * 12 +
                            (static_cast<unsigned>(ymd.month()) - 1);
  // Rejects a positive `mesi` large enough that base + mesi would pass the int64 maximum. The
  // check comes before the addition.
  if (mesi > std::numeric_limits<std::int64_t>::max() - base) return std::nullopt;
  const std::int64_t totale = base + mesi;
  // A negative total is refused here, before / and % (which truncate toward zero) could produce a
  // wrong year and month.
  if (totale < 0) return std::nullopt;
  const std::int64_t anno = totale / 12;
  if (anno < 0 || anno > 9999) return std::nullopt;
  const year_month ym{year{static_cast<int>(anno)}, month{static_cast<unsigned>(totale % 12 + 1)}};
  // This is the last day of the target month. A day past it is lowered, so Jan 31 lands on Feb 28
  // or 29.
  const day ultimo = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
  const day giorno = ymd.day() > ultimo ? ultimo : ymd.day();
  return sys_days{year_month_day{ym.year(), ym.month(), giorno}};
}

// The year is padded to four digits with the sign placed before the padding, so year -5 prints as
// "-0005". Month and day are always two digits, as in "2024-02-09".
std::string data_iso_formatta(Data d) {
  // Formatted from the calendar fields: a time point of the system clock cannot hold every date.
  const std::chrono::year_month_day ymd{d};
  const int anno = static_cast<int>(ymd.year());
  const unsigned mese = static_cast<unsigned>(ymd.month());
  const unsigned giorno = static_cast<unsigned>(ymd.day());
  std::string out = std::to_string(anno < 0 ? -anno : anno);
  if (out.size() < 4) out.insert(0, 4 - out.size(), '0');
  if (anno < 0) out.insert(0, "-");
  out += mese < 10 ? "-0" : "-";
  out += std::to_string(mese);
  out += giorno < 10 ? "-0" : "-";
  out += std::to_string(giorno);
  return out;
}

RigaJson oggetto_json_mappa(RigaJson valore) {
  if (valore.is_object()) return valore;
  return RigaJson::object();
}

// The audit date is read first, so a malformed audit_date is reported before a malformed field.
// Order is compared only when both dates are present, and equal dates pass.
EsitoVuoto data_ordine_audit_verifica(const RigaJson& riga, std::string_view campo) {
  auto audit = campo_data_verifica(riga, "audit_date");
  if (!audit) return fallisce(audit.error());
  auto d = campo_data_verifica(riga, campo);
  if (!d) return fallisce(d.error());
  if (*audit && *d && **d < **audit) {
    return fallisce(errore_crea("validation.date_order").con("field", std::string(campo)).con("after", "audit_date"));
  }
  return {};
}

// For example, {"AUD-007", " AUD-012 ", "AUD-x", "CR-050"} with prefix "AUD" gives "AUD-013". An
// empty list gives "AUD-001". Numbers above 999 are not cut, so the result after "AUD-999" is
// "AUD-1000".
std::string numero_sequenziale_prossimo(const std::vector<std::string>& codici, std::string_view prefisso) {
  std::uint64_t massimo = 0;
  for (const auto& grezzo : codici) {
    std::string_view t = testo_trim(grezzo);
    // The prefix must match exactly (case-sensitive) and be followed by "-" and at least one more
    // character.
    if (t.size() <= prefisso.size() + 1 || t.substr(0, prefisso.size()) != prefisso || t[prefisso.size()] != '-') {
      continue;
    }
    std::string_view cifre = t.substr(prefisso.size() + 1);
    bool ascii = true;
    // Only ASCII digits count; a sign, space or letter anywhere after the dash skips the code.
    for (char ch : cifre) ascii = ascii && ch >= '0' && ch <= '9';
    if (!ascii) continue;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), n);
    // A value too large for 64 bits makes from_chars fail, and that code is skipped.
    if (ec != std::errc() || p != cifre.data() + cifre.size()) continue;
    if (n == std::numeric_limits<std::uint64_t>::max()) continue;
    if (n > massimo) massimo = n;
  }
  std::string numero = std::to_string(massimo + 1);
  // Padded to at least three digits: 7 becomes "007".
  if (numero.size() < 3) numero.insert(0, 3 - numero.size(), '0');
  return std::string(prefisso) + "-" + numero;
}

namespace {

// Collects column 0 of each row, keeping only TEXT values; NULLs and numbers are skipped. A failed
// step ends the read with its error.
Esito<std::vector<std::string>> codici_leggi(Connessione& c, const std::string& sql) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  std::vector<std::string> codici;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    if (st->tipo(0) == SQLITE_TEXT) codici.push_back(st->testo(0));
  }
  return codici;
}

}  // namespace

// A blank code triggers a read of every code in the column to number the next one. The uniqueness
// count then runs only on an insert or when the code changed. Table and column are pasted into the
// SQL, with the column in double quotes.
EsitoVuoto codice_duplicato_verifica(Connessione& c, RigaJson& riga, std::string_view tabella,
                                     std::string_view colonna, std::string_view prefisso, const RigaJson* precedente) {
  const std::string col(colonna);
  if (campo_testo_leggi(riga, colonna).empty()) {
    auto codici = codici_leggi(c, "SELECT \"" + col + "\" FROM " + std::string(tabella));
    if (!codici) return fallisce(codici.error());
    riga[col] = numero_sequenziale_prossimo(*codici, prefisso);
  }
  const std::string codice = campo_testo_leggi(riga, colonna);
  riga[col] = codice;
  if (!codice_da_verificare(precedente, riga, {colonna})) return {};
  auto id = campo_intero_leggi(riga, "id");
  // `id IS NOT ?2` excludes the row itself. With no id (an insert) NULL is bound, and every row
  // holding the code is counted.
  auto n = c.intero("SELECT COUNT(*) FROM " + std::string(tabella) + " WHERE \"" + col + "\" = ?1 AND id IS NOT ?2",
                    {codice, id ? ValoreSql{*id} : ValoreSql{nullptr}});
  if (!n) return fallisce(n.error());
  if (*n > 0) return fallisce(errore_codice_duplicato_crea(colonna, codice));
  return {};
}

// Only proposes the number; its uniqueness is not checked here.
Esito<std::string> moc_numero_prossimo(Connessione& c) {
  auto codici = codici_leggi(c, "SELECT request_number FROM modification_request");
  if (!codici) return fallisce(codici.error());
  return numero_sequenziale_prossimo(*codici, "MOC");
}

// With no id, NULL is bound and `id = NULL` matches nothing, so the result is none. A row whose
// status is NULL yields an empty string, which keeps "no row" distinct from "row without status".
Esito<std::optional<std::string>> programma_stato_leggi(Connessione& c, std::optional<std::int64_t> programma) {
  auto r = c.testo_opzionale("SELECT status FROM application_program WHERE id = ?1",
                             {programma ? ValoreSql{*programma} : ValoreSql{nullptr}});
  if (!r) return fallisce(r.error());
  if (!*r) return std::optional<std::string>{};
  return std::optional<std::string>{(*r)->value_or(std::string())};
}

}  // namespace qrv::db
