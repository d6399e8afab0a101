// Pulling: the packages that the hub committed above the known revision are applied to the project file in
// one transaction, once the user has chosen a side for every conflict with the local unpushed rows (or left
// its row out). What the choices keep of the local side is then recorded as a local version "Sync conflict
// resolution", so that the next push makes the hub's rows end as the pull left the project's.
//
// A choice about a row that one side deleted decides whether it lives on both sides: rows that need a
// row kept out are kept out with it, local rows that need a row the hub deleted go with it, and a local
// delete that the hub's side undoes is undone with what it took along. Everything runs on the caller's
// connection; only pull_applica begins a transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"
#include "qrv-db/versioni.h"
#include "qrv-sync/conflitti.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

// One choice of side: `campo` names the column of a campoDiverso conflict and is absent for the others.
struct Risoluzione {
  std::string entity, entity_global_uid;
  std::optional<std::string> campo;
  LatoConflitto lato = LatoConflitto::mio;
};

// A row left out of the pull.
struct EntitaEsclusa {
  std::string entity, entity_global_uid;
};

// The message of the local version that records the sides a pull kept; the other workstations see it
// among the versions they pull. What the version is, is its kind (db::TIPO_VERSIONE_RISOLUZIONE), not
// this text, which a user may give a version of their own too.
inline constexpr std::string_view MESSAGGIO_RISOLUZIONE = db::MESSAGGIO_VERSIONE_RISOLUZIONE;

struct EsitoPull {
  std::uint64_t pacchettiApplicati = 0;
  std::optional<std::int64_t> nuovaRevisione;
  std::uint64_t righeApplicate = 0;
  std::uint64_t versioniRisoluzione = 0;
  // Rows the pull did not apply (left out, kept whole, or kept out with one of those) whose version here the
  // resolution records, so that the next push puts it on the hub in place of the incoming one.
  std::uint64_t righeTenute = 0;
  std::uint64_t verificheNormalizzate = 0;
  std::uint64_t allegatiCopiati = 0;
  std::vector<ConflittoSync> conflitti;  // the ones left without a choice; nothing was applied then
};

// The local state of one row before the pull: its rowid and its portable form, none when absent.
struct IstantaneaRiga {
  std::optional<std::int64_t> rowid;
  std::optional<RigaJson> riga;
};
using Istantanee = std::map<ChiaveRiga, IstantaneaRiga>;

Esito<IstantaneaRiga> istantanea_locale_leggi(Connessione& c, std::string_view tabella, std::string_view global_uid);

// The state that the rows leave behind, starting from `stato`: a delete leaves none, a row with a state
// after it sets the columns it changed (or the whole state when there was none).
std::optional<RigaJson> stato_riproduci(std::optional<RigaJson> stato, const std::vector<const RigaPackage*>& righe);

// For every snapshotted row whose current state differs (updated_at and updated_by aside) from what the
// hub will hold once the local unpushed rows reach it, one audit row from that expected state to the
// current one, all in one new local version of the conflict-resolution kind. The expected state carries
// what the local deletes do on the hub to rows that reference the deleted ones (CASCADE removes, SET NULL
// empties). A row of `tenute` (kept out of the pull) that exists is recorded even when the states agree.
// Gives 0 or 1; the rows recorded go into `registrate` when it is given.
Esito<std::uint64_t> risoluzioni_applica(Connessione& c, const db::Attore& attore, const Istantanee& istantanee,
                                         const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo,
                                         std::set<ChiaveRiga>* registrate = nullptr,
                                         const std::set<ChiaveRiga>* tenute = nullptr);

// Stores content under its digest ("file.hash_mismatch" {sha256} when it hashes otherwise); a digest
// already stored stays as it is.
EsitoVuoto allegato_blob_inserisci(Connessione& c, std::string_view digest, std::string_view mime, std::string_view contenuto);
// Copies the attachments the project refers to and lacks, from the hub's `blobs` folder or else from its
// master copy opened read-only; gives how many. `riferiti` names the file of each digest, for its MIME type.
Esito<std::uint64_t> allegati_hub_copia(Connessione& c, const std::filesystem::path& hub,
                                        const std::map<std::string, std::string>& riferiti);

// The whole pull as the signed-in `attore` (roles checked by the caller).
Esito<EsitoPull> pull_applica(Connessione& c, const db::Attore& attore, const std::vector<Risoluzione>& risoluzioni,
                              const std::vector<EntitaEsclusa>& escludi);

}  // namespace qrv::sync
