// Building the rows of a push package from the project's unpushed audit rows, the portable form in which
// a row travels between copies of a project (no local id, references as global uids), and the
// attachments that package rows refer to.
//
// Nothing here writes; everything runs on the caller's connection (inside its transaction, if any).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

struct RigheDaInviare {
  std::vector<VersionePackage> versioni;  // in the order of their first rows
  std::vector<RigaPackage> righe;         // in local_seq order
};

// "sync.unknown_entity" {entity} for a row of another table, "json.error" {detail} for stored JSON that
// does not parse, the SQLite errors otherwise.
Esito<RigheDaInviare> package_costruisci(Connessione& c);

// The changes not yet saved as a version, as the rows that saving them now would add to the next push (no
// local_seq, no version), in the order of the change marks.
Esito<std::vector<RigaPackage>> righe_non_salvate_costruisci(Connessione& c);

// The row without `id`, each reference holding an integer replaced by the global uid of the row it points
// at; when that row is gone, by the global uid the audit log last recorded for it (ids are never reused),
// and null only when neither knows it.
Esito<RigaJson> riga_portabile(Connessione& c, std::string_view tabella, RigaJson riga);

// Digest (as found) to file name, from the `after` objects only: keys of six or more characters ending in
// "sha256" whose value is 64 hex digits of either case; a later row's file name wins.
std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe);

}  // namespace qrv::sync
