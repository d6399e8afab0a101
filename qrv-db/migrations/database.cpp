// Connection recipe, kind and version checks, and the migration runner.
#include "qrv-db/migrations/database.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qrv-base/ambiente_file.h"
#include "qrv-base/file.h"
#include "qrv-base/uuid.h"
#include "qrv-db/migrations/schema_verifica.h"

namespace qrv {

namespace {

void uuid_v7_sql(sqlite3_context* ctx, int, sqlite3_value**) {
  const std::string id = uuid_v7_genera();
  sqlite3_result_text(ctx, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
}

ErroreApp errore_sqlite_di(const Connessione& c) { return errore_da_sqlite(c.ultimo_errore()); }

}  // namespace

EsitoVuoto foreign_keys_imposta(Connessione& c, bool attive) {
  return c.esegui(attive ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

namespace {

Esito<Connessione> ricetta_applica(Esito<Connessione> c) {
  if (!c) return fallisce(c.error());
  if (auto r = foreign_keys_imposta(*c, true); !r) return fallisce(r.error());
  if (auto r = c->esegui("PRAGMA busy_timeout = 5000"); !r) return fallisce(r.error());
  return c;
}

}  // namespace

Esito<Connessione> database_connessione_apri(const std::filesystem::path& percorso) {
  return ricetta_applica(Connessione::apri(percorso));
}

Esito<Connessione> database_connessione_crea(const std::filesystem::path& percorso) {
  return ricetta_applica(Connessione::crea(percorso));
}

Esito<Connessione> database_file_nuovo(const std::filesystem::path& percorso, const SchemaFile& schema,
                                       const std::function<EsitoVuoto(Connessione&)>& prepara) {
  std::optional<std::pair<dev_t, ino_t>> costruito;
  auto scritto = file_scrivi_atomico_con(
      percorso,
      [&](const std::filesystem::path& tmp) -> EsitoVuoto {
        {
          auto c = database_connessione_crea(tmp);
          if (!c) return fallisce(c.error());
          if (auto r = database_apri(*c, schema); !r) return r;
          if (auto r = prepara(*c); !r) return r;
        }
        struct stat st {};
        if (::lstat(tmp.c_str(), &st) != 0) return fallisce(errore_da_io_errno(errno));
        costruito = std::pair{st.st_dev, st.st_ino};
        return {};
      },
      SeEsiste::rifiuta, OpzioniScrittura{.database = true});
  if (!scritto) return fallisce(scritto.error());
  auto nostro = [&] {
    struct stat st {};
    return ::lstat(percorso.c_str(), &st) == 0 && std::pair{st.st_dev, st.st_ino} == costruito;
  };
  // A file that cannot be opened once in place goes, while the name still holds the very file built.
  auto fallita = [&](ErroreApp e) {
    if (nostro()) (void)ambiente_file().rimuovi(percorso);
    return fallisce(std::move(e));
  };
  auto c = database_connessione_apri(percorso);
  if (!c) return fallita(c.error());
  // SQLite opened what the name held when it looked: the file it holds must be the one built, and the name
  // must still hold it.
  if (!connessione_file_e(*c, costruito->first, costruito->second) || !nostro()) {
    return fallisce(errore_da_io_testo(percorso.string() + ": the file changed after it was created"));
  }
  if (auto r = database_apri(*c, schema); !r) {
    *c = Connessione();
    return fallita(r.error());
  }
  return c;
}

EsitoVuoto uuid_v7_registra(Connessione& c) {
  // Not deterministic: SQLite must call it anew for every row.
  int rc = sqlite3_create_function_v2(c.handle(), "uuid_v7", 0, SQLITE_UTF8, nullptr, uuid_v7_sql, nullptr,
                                      nullptr, nullptr);
  if (rc != SQLITE_OK) return fallisce(errore_sqlite_di(c));
  return {};
}

EsitoVuoto migrazione_esegui(Connessione& c, std::uint32_t application_id, const Migrazione& m,
                             bool controlla_fk) {
  // Every migration writes: its write lock is taken up front, so another process holding the file makes it
  // wait for the busy timeout instead of failing at its first write.
  if (auto r = c.esegui("BEGIN IMMEDIATE"); !r) return r;
  auto corpo = [&]() -> EsitoVuoto {
    if (auto r = c.esegui(m.sql); !r) return r;
    if (controlla_fk) {
      auto n = c.intero("SELECT COUNT(*) FROM pragma_foreign_key_check");
      if (!n) return fallisce(n.error());
      if (*n > 0) {
        return fallisce(errore_crea("file.migration_foreign_keys").con("version", m.versione).con("count", *n));
      }
    }
    // Both values are integers of our own constants, never outside input.
    if (auto r = c.esegui("PRAGMA user_version = " + std::to_string(m.versione)); !r) return r;
    const auto id = static_cast<std::int32_t>(application_id);
    if (auto r = c.esegui("PRAGMA application_id = " + std::to_string(id)); !r) return r;
    return c.esegui("COMMIT");
  };
  auto esito = corpo();
  if (!esito) c.annulla_se_aperta();
  return esito;
}

EsitoVuoto database_apri(Connessione& c, const SchemaFile& schema) {
  if (auto r = uuid_v7_registra(c); !r) return r;

  auto versione = c.intero("PRAGMA user_version");
  if (!versione) return fallisce(versione.error());
  auto app_id = c.intero("PRAGMA application_id");
  if (!app_id) return fallisce(app_id.error());
  auto oggetti = c.intero("SELECT COUNT(*) FROM sqlite_master");
  if (!oggetti) return fallisce(oggetti.error());

  const auto id_file = static_cast<std::uint32_t>(static_cast<std::int32_t>(*app_id));
  if (id_file != schema.application_id && !(id_file == 0 && *oggetti == 0)) {
    return fallisce(errore_crea("file.wrong_type"));
  }

  std::int64_t nota = 0;
  for (const auto& m : schema.migrazioni) nota = std::max(nota, m.versione);
  if (*versione > nota) return fallisce(errore_crea("file.newer_than_app").con("version", *versione));

  // Migrations are SQL run on the file, so the schema they start from must be the one they were written
  // for; the result is checked again, so whatever comes out of this function is exactly our schema.
  if (auto r = schema_verifica(c, schema, *versione, schema.chiave_schema_estraneo); !r) return r;
  const auto pendenti = migrazioni_pendenti(schema, *versione);
  for (const Migrazione* m : pendenti) {
    if (auto r = migrazione_applica(c, schema, *m); !r) return r;
  }
  if (pendenti.empty()) return {};
  return schema_verifica(c, schema, nota, schema.chiave_schema_estraneo);
}

std::vector<const Migrazione*> migrazioni_pendenti(const SchemaFile& schema, std::int64_t da) {
  std::vector<const Migrazione*> pendenti;
  for (const auto& m : schema.migrazioni) {
    if (m.versione > da) pendenti.push_back(&m);
  }
  std::stable_sort(pendenti.begin(), pendenti.end(),
                   [](const Migrazione* a, const Migrazione* b) { return a->versione < b->versione; });
  return pendenti;
}

EsitoVuoto migrazione_applica(Connessione& c, const SchemaFile& schema, const Migrazione& m) {
  if (!m.senza_fk) return migrazione_esegui(c, schema.application_id, m, false);
  auto erano_attive = c.intero("PRAGMA foreign_keys");
  if (!erano_attive) return fallisce(erano_attive.error());
  if (auto r = foreign_keys_imposta(c, false); !r) return r;
  auto esito = migrazione_esegui(c, schema.application_id, m, true);
  if (*erano_attive != 0) {
    if (auto r = foreign_keys_imposta(c, true); !r) return r;
  }
  return esito;
}

}  // namespace qrv
