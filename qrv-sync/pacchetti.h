// Reading the packages that the hub committed after the revision this workstation knows: found in
// `applied` by their file names, taken in unbroken revision order, read, verified with the local project's
// identity, and handed over with the local rows not yet pushed. Nothing is written anywhere and the hub
// lock is not taken: a commit places its file whole by rename.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

struct PacchettiHub {
  std::string cartella;
  std::vector<std::pair<std::int64_t, PackageFirmato>> pacchetti;  // by rising revision
  std::vector<VersionePackage> versioni;                           // package by package
  std::vector<RigaPackage> righe;                                  // package by package
  std::vector<RigaPackage> righeLocali;                            // unpushed local rows, local_seq order
  std::int64_t revisioneLetta = 0;  // the highest revision taken, own packages included; 0 without any
};

// Takes known+1, known+2, ... while `applied` has them. A gap below a later revision that a second listing
// still shows, two files of one revision, or a hub_state.json above the last of them, is
// "sync.hub_inconsistent" {revision: the first one missing}; packages that the
// project's `sync_package` already holds (its own pushes) are skipped. The first failure ends the read.
Esito<PacchettiHub> pacchetti_hub_leggi(Connessione& c);

}  // namespace qrv::sync
