// Typed reads of the columns of a register query, where a value of another type than the column's is a
// database fault ("db.error" through errore_da_sqlite), and the loop that hands each result row over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// NULL as none; TEXT as text; anything else fails.
Esito<std::optional<std::string>> colonna_testo(const Istruzione& st, int i);
// NULL as none; INTEGER or REAL as a real; anything else fails.
Esito<std::optional<double>> colonna_reale(const Istruzione& st, int i);
// NULL as none; INTEGER; anything else fails.
Esito<std::optional<std::int64_t>> colonna_intero(const Istruzione& st, int i);

// Prepares `sql`, binds `valori` and hands each row to `riga` (which returns EsitoVuoto); the first
// failure ends it.
template <typename F>
EsitoVuoto righe_interroga(Connessione& c, std::string_view sql, const std::vector<ValoreSql>& valori, F riga) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti(valori); !r) return fallisce(r.error());
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) return {};
    if (auto r = riga(static_cast<const Istruzione&>(*st)); !r) return r;
  }
}

}  // namespace qrv::db

// Reads one column into `var`, or returns its failure from the enclosing function.
#define QRV_COLONNA(var, espr)                              \
  auto var##_colonna = (espr);                              \
  if (!var##_colonna) return fallisce(var##_colonna.error()); \
  auto& var = *var##_colonna
