// Typed column reads of register queries.
#include "qrv-db/registri/colonne.h"

namespace qrv::db {

namespace {

// A type mismatch becomes an SQLite SQLITE_MISMATCH error that names the column, turned into the
// application error by errore_da_sqlite.
ErroreApp colonna_tipo_inatteso(const Istruzione& st, int i) {
  return errore_da_sqlite(ErroreSqlite{SQLITE_MISMATCH, "unexpected type in column " + st.nome_colonna(i)});
}

}  // namespace

Esito<std::optional<std::string>> colonna_testo(const Istruzione& st, int i) {
  // NULL is tested first, so every reader gives an empty optional for NULL whatever the column's
  // type.
  if (st.tipo(i) == SQLITE_NULL) return std::optional<std::string>{};
  if (st.tipo(i) != SQLITE_TEXT) return fallisce(colonna_tipo_inatteso(st, i));
  return std::optional<std::string>{st.testo(i)};
}

Esito<std::optional<double>> colonna_reale(const Istruzione& st, int i) {
  if (st.tipo(i) == SQLITE_NULL) return std::optional<double>{};
  // An INTEGER value is accepted and read as a real, so 3 gives 3.0.
  if (st.tipo(i) != SQLITE_INTEGER && st.tipo(i) != SQLITE_FLOAT) return fallisce(colonna_tipo_inatteso(st, i));
  return std::optional<double>{st.reale(i)};
}

Esito<std::optional<std::int64_t>> colonna_intero(const Istruzione& st, int i) {
  if (st.tipo(i) == SQLITE_NULL) return std::optional<std::int64_t>{};
  // A REAL value is refused here rather than truncated.
  if (st.tipo(i) != SQLITE_INTEGER) return fallisce(colonna_tipo_inatteso(st, i));
  return std::optional<std::int64_t>{st.intero(i)};
}

}  // namespace qrv::db
