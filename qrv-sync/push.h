// Pushing: the project's saved versions that have not reached the hub travel as one signed package, which
// the hub commit applies to the master copy under the hub lock, files under `applied` with the next hub
// revision and announces in hub_state.json.
//
// The local record of a push (its `sync_package` row, hub revision still NULL, and the audit rows marked
// with it) is committed before the hub commit, so that a crash never sends the same rows twice; a later
// push finishes that record when `applied` holds the package and drops it when neither `applied` nor
// `incoming` does. Everything runs on the caller's thread. A failure met on a damaged master copy is
// "sync.hub_damaged" {path}.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv::sync {

struct EsitoPush {
  bool inviato = false;
  std::optional<std::int64_t> nuovaRevisione;
  std::int64_t versioni = 0;
  std::int64_t righe = 0;
  std::int64_t allegati = 0;
};

// The name of a committed package in `applied`: the revision padded to 10 digits, "_", the id, ".json".
std::string nome_applied(std::int64_t revisione, std::string_view package_uid);

// Commits incoming/<package_uid>.json into the hub and gives the new revision. Under the lock it first
// repairs what a dead commit left (see hub_ripara_esegui). A failure before the hub database's COMMIT, the
// lock never taken included, removes the incoming file; after it the file stays for the repair to finish,
// whatever the error (a lock lost after the COMMIT is "sync.hub_busy"). `attesa` is the lock's wait.
Esito<std::int64_t> package_hub_registra(const std::filesystem::path& hub, std::string_view package_uid,
                                         const std::function<void(std::chrono::milliseconds)>& attesa = {});

// Takes the lock and repairs what a dead commit or writer left: its file moved into `applied`, a lagging
// state file rewritten, stale uncommitted incoming files and temporary files removed;
// "sync.hub_inconsistent" {revision} when the hub database records a revision whose file is nowhere or the
// state file runs ahead of every committed package; "sync.hub_damaged" {path} when SQLite finds the master
// copy damaged, {path, kind} when one of the hub's names is not what it must be (nomi_hub_verifica), before
// anything is moved or removed. A push with nothing to send runs it when it sees such a leftover.
EsitoVuoto hub_ripara_esegui(const std::filesystem::path& hub,
                             const std::function<void(std::chrono::milliseconds)>& attesa = {});

// Pushes the project on `c` as the user with `global_uid` (roles checked by the caller). Under a umask that
// the hub folder's group cannot share, "sync.hub_umask" before anything reaches the hub (maschera_hub_verifica).
Esito<EsitoPush> push_esegui(Connessione& c, const std::string& global_uid,
                             const std::function<void(std::chrono::milliseconds)>& attesa = {});

// Finishes or drops the project's own pushes whose hub commit ended without a local record.
EsitoVuoto push_pendenti_concludi(Connessione& c, const std::filesystem::path& hub);

}  // namespace qrv::sync
