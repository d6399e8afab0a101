// Opening and creating the device-library file.
#include "qrv-db/libreria/libreria_file.h"

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/libreria/ricalcolo.h"
#include "qrv-db/migrations/database.h"

namespace qrv::db {
namespace fs = std::filesystem;

Esito<Connessione> libreria_file_apri(const fs::path& percorso) {
  if (percorso_occupato(percorso, true)) {
    auto c = database_connessione_apri(percorso);
    if (!c) return c;
    if (auto r = database_apri(*c, SchemaLibreria); !r) return fallisce(r.error());
    if (auto r = dispositivi_ricalcola(*c, TABELLE_LIBRERIA); !r) return fallisce(r.error());
    return c;
  }
  // Its place is checked before any missing folder is made for it, and SQLite gets the path checked.
  auto risolto = file_nuovo_prepara(percorso);
  if (!risolto) return fallisce(risolto.error());
  if (percorso_occupato(*risolto)) return fallisce(errore_crea("library.file_exists").con("path", percorso.string()));
  if (auto r = destinazione_verifica(*risolto, SeEsiste::rifiuta); !r) return fallisce(r.error());
  // A half-made file never appears at the path: the next command creates it anew.
  auto c = database_file_nuovo(*risolto, SchemaLibreria, [](Connessione& nuova) -> EsitoVuoto {
    auto r = nuova.esegui_con("INSERT INTO library_meta (key, value) VALUES ('created_at', ?1)", {adesso_rfc3339()});
    if (!r) return fallisce(r.error());
    return {};
  });
  if (!c && percorso_occupato(*risolto) && c.error().key == "io.error") {
    return fallisce(errore_crea("library.file_exists").con("path", percorso.string()));
  }
  return c;
}

Esito<fs::path> libreria_percorso_verifica(const fs::path& percorso) { return percorso_da_conservare(percorso); }

Esito<std::int64_t> libreria_dispositivi_conta(Connessione& c) { return c.intero("SELECT COUNT(*) FROM library_device"); }

}  // namespace qrv::db
