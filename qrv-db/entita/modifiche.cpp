// Change marks in dirty_entity.
#include "qrv-db/entita/modifiche.h"

#include <string>

namespace qrv {

// OR IGNORE turns a clash with an existing mark into a no-op, so marking a row again never fails
// the caller's transaction.
EsitoVuoto entita_segna_modificata(Connessione& c, std::string_view tabella, std::int64_t id) {
  auto r = c.esegui_con("INSERT OR IGNORE INTO dirty_entity (entity, entity_id) VALUES (?1, ?2)",
                        {std::string(tabella), id});
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace qrv
