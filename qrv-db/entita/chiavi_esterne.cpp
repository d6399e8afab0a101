// Reading the foreign keys of the synchronised tables once per process and schema.
#include "qrv-db/entita/chiavi_esterne.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "qrv-db/entita/registro.h"

namespace qrv::db {

namespace {

std::mutex chiavi_esterne_mutex;
// Keyed by (application_id, user_version), so each file kind and schema version gets its own list.
// The lists are const and held by shared_ptr, so a list already handed out stays alive and
// unchanged for its readers.
std::map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<const std::vector<ChiaveEsterna>>> chiavi_esterne_lette;

bool sincronizzata(std::string_view tabella) {
  return std::find(TABELLE_SINCRONIZZATE.begin(), TABELLE_SINCRONIZZATE.end(), tabella) != TABELLE_SINCRONIZZATE.end();
}

}  // namespace

// The key is read before the lock is taken, and the lock is released while the list is built, so
// two threads can build the same list at once.
Esito<std::shared_ptr<const std::vector<ChiaveEsterna>>> chiavi_esterne_leggi(Connessione& c) {
  auto tipo = c.intero("PRAGMA application_id");
  if (!tipo) return fallisce(tipo.error());
  auto versione = c.intero("PRAGMA user_version");
  if (!versione) return fallisce(versione.error());
  const std::pair chiave{*tipo, *versione};
  {
    std::lock_guard lock(chiavi_esterne_mutex);
    if (auto it = chiavi_esterne_lette.find(chiave); it != chiavi_esterne_lette.end()) return it->second;
  }
  auto lista = std::make_shared<std::vector<ChiaveEsterna>>();
  for (auto tabella : TABELLE_SINCRONIZZATE) {
    auto st = c.prepara(
        R"(SELECT "table", "from", COALESCE("to", 'rowid'), on_delete FROM pragma_foreign_key_list(?1))");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({std::string(tabella)}); !r) return fallisce(r.error());
    for (;;) {
      auto p = st->passo();
      if (!p) return fallisce(p.error());
      if (!*p) break;
      ChiaveEsterna k{std::string(tabella), st->testo(1), st->testo(0), st->testo(2), st->testo(3)};
      if (!sincronizzata(k.tabella_riferita)) continue;
      // A later declaration for the same column replaces an earlier one.
      auto uguale = std::find_if(lista->begin(), lista->end(),
                                 [&](const ChiaveEsterna& e) { return e.tabella == k.tabella && e.colonna == k.colonna; });
      if (uguale != lista->end()) *uguale = std::move(k);
      else lista->push_back(std::move(k));
    }
  }
  std::lock_guard lock(chiavi_esterne_mutex);
  // try_emplace keeps an entry that another thread stored in the meantime and returns that one,
  // dropping the list just built.
  return chiavi_esterne_lette.try_emplace(chiave, std::move(lista)).first->second;
}

Esito<std::optional<ChiaveEsterna>> chiave_esterna_cerca(Connessione& c, std::string_view tabella,
                                                         std::string_view colonna) {
  // For a table that is not synchronised the answer comes without reading the schema or the cache.
  if (!sincronizzata(tabella)) return std::optional<ChiaveEsterna>();
  auto mappa = chiavi_esterne_leggi(c);
  if (!mappa) return fallisce(mappa.error());
  // A linear scan, so the first entry for the pair wins; the build keeps one entry per pair.
  for (const auto& k : **mappa) {
    if (k.tabella == tabella && k.colonna == colonna) return std::optional<ChiaveEsterna>(k);
  }
  return std::optional<ChiaveEsterna>();
}

}  // namespace qrv::db
