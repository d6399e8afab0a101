// Binding a project file to a hub folder: publishing the open project as a new hub, connecting it to an
// existing hub of the same project, cloning a new local project file from a hub's master copy, and the
// hub revision that all of them (and the commit) trust.
//
// A hub's identity is its newest baseline `sync_package` row (base revision NULL): a hub republished from
// the same project has a new one, so a project that lacks it starts counting that hub's revisions from 0.
// Everything runs on the caller's thread; the caller owns the connections it passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::sync {

// The path as the text stored in `hub_sync_state` and bound to SQL; "sync.invalid_path" when it is not UTF-8.
Esito<std::string> cartella_hub_controlla(const std::filesystem::path& percorso);

// A committed package file of `applied`: the revision (the commit writes 10 digits; any decimal integer with
// at most one sign is read), "_", the package id, ".json".
struct VoceApplied {
  std::int64_t revisione = 0;
  std::string package_uid;
  std::filesystem::path percorso;
};
// The files of `applied` by rising revision, equal revisions in listing order (other names are ignored);
// empty without the folder; "sync.hub_damaged" {path, kind: "folder"} when a link or anything but a folder is
// there.
Esito<std::vector<VoceApplied>> applied_elenca(const std::filesystem::path& hub);
// The largest revision named by a file of `applied`; 0 without any.
Esito<std::int64_t> revisione_applied_massima(const std::filesystem::path& hub);

// The hub database's own commits: its package rows after its newest baseline, by rising revision.
struct PackageCommesso {
  std::string package_uid;
  std::int64_t revisione = 0;
};
Esito<std::vector<PackageCommesso>> package_commessi_leggi(Connessione& hub_db);

// The hub's revision: the larger of the highest `applied` name and the highest `hub_revision` of the hub
// database's own package rows after its newest baseline; hub_state.json may lag it (a commit that died
// before its state write) but never run ahead of it: "sync.hub_inconsistent" {revision: the first one
// missing} then. `hub_db` is a connection to hub.quorvel (or a copy of it taken under the lock).
Esito<std::int64_t> revisione_hub_autorevole(const std::filesystem::path& hub, Connessione& hub_db);

// Turns the open project into a new hub in `cartella` (see sync_pubblica). The caller has checked the
// session and the role; `global_uid` is the publishing user's. A publish that fails leaves the project as it
// was and removes from the folder what it had created there (the folder too, when it made it). Before it
// writes anything it refuses a folder whose hub names a clone or push would refuse ("sync.hub_damaged") and
// a umask the folder's group cannot share ("sync.hub_umask"), and a journal that a killed writer left at the
// master copy's name ("file.journal_exists", file.h).
EsitoVuoto hub_pubblica(Connessione& c, const std::string& global_uid, const std::filesystem::path& cartella);

// Connects the open project to the hub in `cartella`. The hub database is opened read-only and never
// written. "sync.wrong_project" when its fingerprint differs from the project's.
EsitoVuoto hub_collega(Connessione& c, const std::filesystem::path& cartella);

// Makes `destinazione` (already carrying the project extension) a copy of the hub's master copy taken
// under the hub lock, connected to the hub with the revision read under the same lock.
// "project.file_exists" {path} when something is at the destination, "file.journal_exists" {path} when a
// journal of its name lies beside it; neither is ever touched. The new file gets the mode of any new project
// of the cloner, never the master copy's.
EsitoVuoto hub_clona(const std::filesystem::path& cartella, const std::filesystem::path& destinazione);

}  // namespace qrv::sync
