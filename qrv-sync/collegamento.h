// The project's hub connection record (its row of `hub_sync_state`, keyed by the project's sync
// fingerprint), the synchronisation status that the front end shows, and the guard that refuses
// synchronisation while the project has unsaved changes.
//
// Every operation runs on the caller's connection and begins no transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::sync {

struct CollegamentoHub {
  std::string project_fingerprint;
  std::optional<std::string> hub_folder;
  std::int64_t last_known_hub_revision = 0;
  std::optional<std::string> last_push_at;
  std::optional<std::string> last_pull_at;
};

struct StatoSync {
  bool collegato = false;
  std::optional<std::string> cartella;
  std::optional<std::int64_t> revisioneHub;  // none when not connected or the hub cannot be read
  std::int64_t revisioneNota = 0;
  std::int64_t versioniInAttesa = 0;
  std::int64_t commitInAttesa = 0;
  std::int64_t modificheNonSalvate = 0;
  std::int64_t allegatiMancanti = 0;
  std::optional<std::string> ultimoPush;
  std::optional<std::string> ultimoPull;
};

enum class MomentoSync { push, pull };

Esito<std::optional<CollegamentoHub>> collegamento_hub_leggi(Connessione& c);
// The hub folder of a connected project; "sync.not_connected" otherwise.
Esito<std::string> collegamento_hub_richiedi(Connessione& c);
// Sets folder and revision; the push and pull times stay.
EsitoVuoto collegamento_hub_registra(Connessione& c, std::string_view cartella, std::int64_t revisione);
// Puts the record back as it was read before (none: no record at all).
EsitoVuoto collegamento_hub_ripristina(Connessione& c, const std::optional<CollegamentoHub>& prima);
// Sets the folder and keeps the revision already known (0 without a row).
EsitoVuoto cartella_hub_registra(Connessione& c, std::string_view cartella);
// Records a finished push or pull with its revision and the current UTC time; the folder stays.
EsitoVuoto sync_ora_registra(Connessione& c, std::int64_t revisione, MomentoSync momento);
// "sync.unsaved_changes" {count} while `dirty_entity` holds rows.
EsitoVuoto modifiche_non_salvate_controlla(Connessione& c);
// Never fails because of the hub folder: an unreadable hub only leaves `revisioneHub` empty.
Esito<StatoSync> stato_sync_leggi(Connessione& c);

}  // namespace qrv::sync
