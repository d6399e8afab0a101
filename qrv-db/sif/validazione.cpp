// Status moves of a SIF validation.
#include "qrv-db/sif/validazione.h"

#include <string>

#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// Each stage name also prefixes its own columns, such as "proof_testing_date" and
// "proof_testing_notes".
constexpr std::string_view FASI[] = {"design_review", "installation_review", "commissioning_review", "proof_testing",
                                     "functional_testing"};

// A stage counts as done only for JSON true or a number equal to exactly 1 (1 or 1.0). Text "1",
// 2, null or a missing key count as not done.
bool fase_svolta(const RigaJson& riga, std::string_view fase) {
  auto it = riga.find(std::string(fase));
  if (it == riga.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() == 1.0;
}

// Every stage needs both its flag and a non-blank date. The date text is checked only for
// presence, never parsed.
bool fasi_complete(const RigaJson& riga) {
  for (auto fase : FASI) {
    if (!fase_svolta(riga, fase) || riga_testo(riga, std::string(fase) + "_date").empty()) return false;
  }
  return true;
}

// One non-blank stage note is enough, and so is a non-blank comment.
bool qualche_nota(const RigaJson& riga) {
  for (auto fase : FASI) {
    if (!riga_testo(riga, std::string(fase) + "_notes").empty()) return true;
  }
  return !riga_testo(riga, "comments").empty();
}

}  // namespace

EsitoVuoto validazione_stato_cambia(Connessione& c, const Attore& attore, std::int64_t validazione_id,
                                    std::string_view nuovo) {
  // The role and the requested status are both checked before anything is read. An unknown status
  // fails and carries the value.
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) return r;
  if (nuovo != "pending" && nuovo != "in_progress" && nuovo != "completed" && nuovo != "failed") {
    return fallisce(errore_crea("sif.invalid_validation_status").con("value", std::string(nuovo)));
  }
  return in_transazione(c, [&]() -> EsitoVuoto {
    auto riga = entita_carica(c, "sil_validation", validazione_id);
    if (!riga) return fallisce(riga.error());
    const std::string attuale = riga_testo(*riga, "status");
    // Asking for the current status succeeds without writing, even for a final status, because
    // this runs before the transition table.
    if (attuale == nuovo) return {};
    RigaJson modifiche = RigaJson::object();
    if (attuale == "pending" && nuovo == "in_progress") {
      modifiche["status"] = "in_progress";
    } else if (attuale == "in_progress" && nuovo == "completed") {
      if (!fasi_complete(*riga)) return fallisce(errore_crea("sif.validation_incomplete"));
      modifiche["status"] = "completed";
      modifiche["validation_result"] = 1;
      modifiche["validation_date"] = adesso_rfc3339();
      modifiche["validated_by"] = attore.id;
    } else if (attuale == "in_progress" && nuovo == "failed") {
      if (!qualche_nota(*riga)) return fallisce(errore_crea("sif.validation_note_required"));
      modifiche["status"] = "failed";
      modifiche["validation_result"] = 0;
      modifiche["validation_date"] = adesso_rfc3339();
      modifiche["validated_by"] = attore.id;
    } else {
      return fallisce(errore_crea("sif.validation_transition_not_allowed")
                          .con("from", attuale)
                          .con("to", std::string(nuovo)));
    }
    if (auto r = entita_modifica(c, attore, "sil_validation", validazione_id, std::move(modifiche)); !r) return r;
    // Only completion touches the SIF, in the same transaction. A row without sif_id passes 0 to
    // entita_modifica.
    if (nuovo != "completed") return {};
    return entita_modifica(c, attore, "sif", riga_intero(*riga, "sif_id").value_or(0),
                           RigaJson{{"status", "operational"}});
  });
}

}  // namespace qrv::db
