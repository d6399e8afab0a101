// Verification revisions of a SIF: recording a new current revision from a fresh calculation, the
// checklist of the current revision, its approval under the four-eyes rule and the revocation of an
// approval, and the normalisation that restores one current revision per SIF after a pull.
//
// Each operation that writes checks the user's rights first and then runs in one transaction of its own
// on the caller's connection (except the checklist write and the normalisation, which run inside the
// caller's), so a failure leaves nothing behind: no revision, no totals, no status, no change mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/conformita.h"
#include "qrv-calc/risultati.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

inline constexpr std::string_view METODO_VERIFICA_PREDEFINITO = "General MooN Method IEC 61508 (Full Formula)";

struct VerificaRegistrata {
  calc::ValutazioneSif valutazione;
  calc::Conformita conformita;
  std::int64_t verificaId = 0;
  std::int64_t revisione = 0;
  bool approvazioneInvalidata = false;  // a replaced current revision was approved
};

// Roles amministratore or safety_engineer. Retires every current revision of the SIF, inserts the new
// current one with the evaluation as its snapshot, writes the SIF's totals and moves its status
// (design -> verification; validation -> verification when an approved revision was replaced).
Esito<VerificaRegistrata> verifica_registra(Connessione& c, const Attore& attore, std::int64_t sif_id);

// The reply of the recording: {"verificaId", "revisione", "valutazione", "conformita", "approvazioneInvalidata"}.
Json verifica_registrata_json(const VerificaRegistrata& v);

// The revision row when it exists and is its SIF's current revision: "db.not_found" {entity:
// "sil_verification", id} or "sif.verification_not_current". Reads only.
Esito<RigaJson> verifica_corrente_controlla(Connessione& c, std::int64_t verifica_id);

// The checklist of a revision, as the front end sends it.
struct DatiChecklist {
  bool probabilistic_constraint_confirmed = false;
  std::string probabilistic_constraint_notes;
  bool architecture_constraint_confirmed = false;
  std::string architecture_constraint_notes;
  bool device_data_confirmed = false;
  std::string device_data_notes;
  std::string assumptions, limitations, recommendations, verification_method;
};

// Writes the checklist columns that differ from the stored ones (texts trimmed; a blank method keeps the
// stored one) and makes the user the revision's verifier; writes nothing when nothing differs. Inside the
// caller's transaction.
EsitoVuoto verifica_checklist_scrivi(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                                     const DatiChecklist& dati);
// The command bodies; each owns its transaction.
EsitoVuoto verifica_checklist_aggiorna(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                                       const DatiChecklist& dati);
// Needs the three confirmations; anyone but an amministratore must have someone else as verifier.
EsitoVuoto verifica_approva(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                            const std::optional<DatiChecklist>& dati);
// Clears an approval (nothing when the revision is not approved) and moves a SIF in validation back to
// verification.
EsitoVuoto verifica_revoca(Connessione& c, const Attore& attore, std::int64_t verifica_id);

// Makes the newest revision of each SIF (by verification date as text, then revision number, then global
// uid, which every copy of the project shares, unlike the local id) its only current one, writing straight to the table and marking each changed row; returns how many rows it
// changed. Runs inside the caller's transaction.
Esito<std::int64_t> verifica_corrente_normalizza(Connessione& c);

}  // namespace qrv::db
