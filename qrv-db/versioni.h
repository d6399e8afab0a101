// Saved versions and the audit log: saving a version turns the change marks into one audit row per net
// change of a row, grouped under a new version; the history queries read them back with a short label
// and the list of changed fields.
//
// The audit log is append-only (triggers in the schema). Every function runs on the caller's connection;
// versione_crea runs its own transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// One net change of a row between the last saved state and now.
struct ModificaEntita {
  std::string entita;
  std::int64_t entita_id = 0;
  std::string azione;  // "create", "update", "delete"
  std::optional<RigaJson> prima;
  std::optional<RigaJson> dopo;
};

// What a version is, stored in `version.kind` and carried by sync packages beside the message: a version
// a user saved, or the one a hub pull records for the sides it kept. Never told apart by the message.
inline constexpr std::string_view TIPO_VERSIONE_ORDINARIA = "ordinary";
inline constexpr std::string_view TIPO_VERSIONE_RISOLUZIONE = "conflict_resolution";
// The message that resolution versions carry; files and packages from before the kind existed tell a
// resolution by it alone.
inline constexpr std::string_view MESSAGGIO_VERSIONE_RISOLUZIONE = "Sync conflict resolution";

struct EsitoVersione {
  std::optional<std::string> version_uid;
  std::int64_t entita_versionate = 0;
  std::int64_t entita_senza_modifiche_nette = 0;
};
Json esito_versione_json(const EsitoVersione& e);

// The versioned form of a row of a synchronised table (every column; the signing secret and password
// hashes always as "<redacted>"), or none when no row has that rowid. "db.unknown_table" {table}.
Esito<std::optional<RigaJson>> riga_per_rowid_leggi(Connessione& c, std::string_view tabella, std::int64_t rowid);

Esito<EsitoVersione> versione_crea(Connessione& c, const Attore& attore, std::string_view messaggio);

// What saving a version now would record, without writing anything: one net change per marked row, in the
// order of the marks, and how many marked rows have no net change.
struct ModificheNonSalvate {
  std::vector<ModificaEntita> modifiche;
  std::int64_t entita_senza_modifiche_nette = 0;
};
Esito<ModificheNonSalvate> modifiche_non_salvate_leggi(Connessione& c);

// Appends one audit row and returns its id.
Esito<std::int64_t> audit_log_aggiungi(Connessione& c, std::string_view utente,
                                       const std::optional<std::string>& utente_global_uid,
                                       std::string_view version_uid, const ModificaEntita& modifica);

// The stored JSON text of a versioned row: compact, keys ascending.
std::string riga_versionata_testo(const RigaJson& riga);

struct VoceVersione {
  std::string version_uid;
  std::string created_at;
  std::string author;
  std::string message;
  std::string origin;
  std::string kind{TIPO_VERSIONE_ORDINARIA};
  std::int64_t modifiche = 0;
  bool inviata = false;
};
Json voce_versione_json(const VoceVersione& v);

struct CampoModificato {
  std::string campo;
  RigaJson prima;
  RigaJson dopo;
};

struct VoceStoria {
  std::int64_t id = 0;
  std::string ts;
  std::string user;
  std::optional<std::string> version_uid;
  std::string entity;
  std::int64_t entity_id = 0;
  std::optional<std::string> entity_global_uid;
  std::string action;
  std::string etichetta;
  std::vector<CampoModificato> campi;
};
Json voce_storia_json(const VoceStoria& v);

inline constexpr std::int64_t VERSIONI_LIMITE_PREDEFINITO = 500;
Esito<std::vector<VoceVersione>> versioni_leggi(Connessione& c, std::int64_t limite);
// History of one version, oldest first.
Esito<std::vector<VoceStoria>> versione_storia_leggi(Connessione& c, std::string_view version_uid);
// History of one row, newest first.
Esito<std::vector<VoceStoria>> entita_storia_leggi(Connessione& c, std::string_view tabella, std::int64_t id);
std::string riferimenti_chiave_leggi(const std::optional<RigaJson>& prima, const std::optional<RigaJson>& dopo);
std::vector<CampoModificato> campi_modificati(const std::optional<RigaJson>& prima, const std::optional<RigaJson>& dopo);
Esito<std::int64_t> modifiche_non_salvate_conta(Connessione& c);
EsitoVuoto audit_log_segna_inviati(Connessione& c, std::string_view package_uid, std::int64_t local_seq);

}  // namespace qrv::db
