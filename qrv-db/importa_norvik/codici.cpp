// Unique codes, hazard code numbers and voting checks of the Norvik import.
#include "qrv-db/importa_norvik/codici.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "qrv-base/testo.h"
#include "qrv-db/importa_norvik/schema.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/regole/codici.h"

namespace qrv::db {

namespace {

// Returns the code set cached in s.codici for the key (table, column, scope column, scope value).
// On first use it fills the set with every non-null code in the column, filtered by scope column =
// value when a scope is given. Later calls return the cached entry without querying again.
Esito<CodiciColonna*> codici_colonna(ImportazioneNorvik& s, const ChiaveCodici& chiave) {
  if (auto it = s.codici.find(chiave); it != s.codici.end()) return &it->second;
  const auto& [tabella, colonna, ambito, valore] = chiave;
  std::string sql = "SELECT " + nome_sql_norvik(colonna) + " FROM " + nome_sql_norvik(tabella);
  std::vector<ValoreSql> valori;
  if (!ambito.empty()) {
    sql += " WHERE " + nome_sql_norvik(ambito) + " = ?1";
    valori.push_back(valore);
  }
  auto st = s.connessione.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  CodiciColonna cc;
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    if (!st->nullo(0)) cc.codici.insert(st->testo(0));
  }
  return &s.codici.emplace(chiave, std::move(cc)).first->second;
}

// "<base>-<n>" split into base and n, when the code ends so.
std::optional<std::pair<std::string, std::int64_t>> suffisso_leggi(const std::string& codice) {
  // Splits at the last '-' and needs only digits after it: "HAZ-2-7" gives ("HAZ-2", 7), while
  // "N1-", "N1-x" and "N1-3b" give none.
  auto trattino = codice.rfind('-');
  if (trattino == std::string::npos || trattino + 1 == codice.size()) return std::nullopt;
  std::int64_t n = 0;
  const char* fine = codice.data() + codice.size();
  auto [p, ec] = std::from_chars(codice.data() + trattino + 1, fine, n);
  if (ec != std::errc() || p != fine) return std::nullopt;
  return std::make_pair(codice.substr(0, trattino), n);
}

}  // namespace

// The trimmed code, or "IMPORTED" when blank, is returned unchanged while the set does not hold
// it. Otherwise a "-n" suffix is added, with n starting at 2 and skipping taken values. For
// example, with "N1" and "N1-2" taken the result is "N1-3". The returned code is not added to the
// set here; codici_riga_registra adds codes it reads back from written rows. Unscoped keys use an
// empty scope column and value 0.
Esito<std::string> codice_norvik_unico(ImportazioneNorvik& s, std::string_view tabella, std::string_view colonna,
                                       std::string_view codice, const std::optional<AmbitoCodice>& ambito) {
  ChiaveCodici chiave{std::string(tabella), std::string(colonna), ambito ? ambito->first : std::string(),
                      ambito ? ambito->second : 0};
  auto cc = codici_colonna(s, chiave);
  if (!cc) return fallisce(cc.error());
  std::string base(testo_trim(codice));
  if (base.empty()) base = "IMPORTED";
  if (!(*cc)->codici.contains(base)) return base;
  // The counter is kept per base across calls, so the next search starts where the last one
  // stopped.
  std::int64_t& n = (*cc)->prossimo.try_emplace(base, 2).first->second;
  while ((*cc)->codici.contains(base + "-" + std::to_string(n))) ++n;
  return base + "-" + std::to_string(n);
}

// After a row is written, reads back every cached code column of its table by rowid, together with
// the row's scope value. The code joins the cached set for that scope value. Only codes new to the
// set are logged in codici_voce, so codici_voce_annulla removes nothing that was there before.
// Scope values that have no cached set are skipped.
EsitoVuoto codici_riga_registra(ImportazioneNorvik& s, std::string_view tabella, std::int64_t rowid) {
  // One read per code column of the table, however many scope values have their own set.
  std::set<std::pair<std::string, std::string>> colonne;
  for (const auto& [chiave, cc] : s.codici) {
    if (std::get<0>(chiave) == tabella) colonne.emplace(std::get<1>(chiave), std::get<2>(chiave));
  }
  for (const auto& [colonna, ambito] : colonne) {
    // An unscoped column selects the constant 0, which matches the 0 that unscoped keys carry.
    std::string sql = "SELECT " + nome_sql_norvik(colonna) + ", " +
                      (ambito.empty() ? std::string("0") : nome_sql_norvik(ambito)) + " FROM " +
                      nome_sql_norvik(tabella) + " WHERE rowid = ?1";
    auto st = s.connessione.prepara(sql);
    if (!st) return fallisce(st.error());
    if (auto r = st->lega(1, rowid); !r) return fallisce(r.error());
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga || st->nullo(0) || st->nullo(1)) continue;
    ChiaveCodici chiave{std::string(tabella), colonna, ambito, st->intero(1)};
    auto it = s.codici.find(chiave);
    if (it == s.codici.end()) continue;
    std::string codice = st->testo(0);
    if (it->second.codici.insert(codice).second) s.codici_voce.emplace_back(std::move(chiave), std::move(codice));
  }
  return {};
}

// Undoes the codes logged since the last clear: each leaves its set. When it has a "-n" suffix
// below the base's counter, the counter goes back to n so the number can be given again. For
// example, counter 5 and removed "N1-3" give counter 3. The log is then emptied.
void codici_voce_annulla(ImportazioneNorvik& s) {
  for (const auto& [chiave, codice] : s.codici_voce) {
    auto it = s.codici.find(chiave);
    if (it == s.codici.end()) continue;
    it->second.codici.erase(codice);
    if (auto suf = suffisso_leggi(codice)) {
      auto h = it->second.prossimo.find(suf->first);
      if (h != it->second.prossimo.end() && h->second > suf->second) h->second = suf->second;
    }
  }
  s.codici_voce.clear();
}

// Collects the number in the first capture group of every code matching the hazard code pattern.
// The numbers follow the unordered set's order, not sorted. Values too large for unsigned are left
// out.
std::vector<unsigned> numeri_hz_raccogli(const std::unordered_set<std::string>& codici) {
  std::vector<unsigned> out;
  for (const auto& c : codici) {
    auto g = codice_hazard_regex().cattura(c);
    if (!g || g->size() < 2) continue;
    unsigned n = 0;
    const std::string& cifre = (*g)[1];
    auto [p, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), n);
    // \d also takes digits of other scripts; those codes stay valid but carry no number.
    if (ec == std::errc() && p == cifre.data() + cifre.size()) out.push_back(n);
  }
  return out;
}

// Pads to at least three digits: 7 gives "HZ007", 1234 gives "HZ1234".
std::string codice_hz(unsigned numero) {
  std::string cifre = std::to_string(numero);
  if (cifre.size() < 3) cifre.insert(0, 3 - cifre.size(), '0');
  return "HZ" + cifre;
}

bool codice_hz_libero(const std::unordered_set<std::string>& codici, unsigned numero) {
  return !codici.contains(codice_hz(numero));
}

// Searches m+1 to 999 first, then wraps around to 1 to min(m, 999). For example, with m = 998 and
// 999 taken, it tries 1 onward. It never returns 0, and returns none when the predicate is false
// for 1 to 999.
std::optional<unsigned> numero_libero_cerca(unsigned m, const std::function<bool(unsigned)>& libero) {
  for (unsigned n = m + 1; n <= 999; ++n) {
    if (libero(n)) return n;
  }
  for (unsigned n = 1; n <= std::min(m, 999u); ++n) {
    if (libero(n)) return n;
  }
  return std::nullopt;
}

// Each listed field holding a non-blank string is checked alone on a one-field copy. An invalid
// value gets an "invalid_voting" warning with code, entity, field and value, and becomes "1oo1".
// Missing, non-string and blank fields are left as they are.
void voting_norvik_normalizza(ImportazioneNorvik& s, std::string_view entita, std::string_view codice,
                              RigaJson& riga, std::initializer_list<std::string_view> campi) {
  for (auto campo : campi) {
    auto it = riga.find(campo);
    if (it == riga.end() || !it->is_string() || testo_vuoto(it->get_ref<const std::string&>())) continue;
    RigaJson copia = RigaJson::object();
    copia[std::string(campo)] = *it;
    if (voting_verifica(copia, campo)) continue;
    avviso_aggiungi(s, "invalid_voting",
                    {{"code", std::string(codice)}, {"entity", std::string(entita)}, {"field", std::string(campo)},
                     {"value", valore_norvik_testo(*it)}});
    *it = "1oo1";
  }
}

}  // namespace qrv::db
