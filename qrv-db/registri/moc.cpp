// Modification request workflow.
#include "qrv-db/registri/moc.h"

#include <string_view>
#include <vector>

#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/registri/flusso.h"

namespace qrv::db {

namespace {

// The array is indexed by the enum value, so its entries must stay in the order of AzioneMoc's
// enumerators. `da` lists the statuses an action may start from: reject accepts both requested and
// analysis.
const PassoFlusso& passo_moc(AzioneMoc azione) {
  static const PassoFlusso passi[] = {
      {"start_analysis", {"requested"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER}},
      {"approve", {"analysis"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER}},
      {"reject", {"requested", "analysis"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER}},
      {"implement", {"approved"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER}},
      {"verify", {"implemented"}, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}},
  };
  return passi[static_cast<std::size_t>(azione)];
}

Esito<RigaJson> moc_modifiche(const RigaJson& riga, const Attore& attore, AzioneMoc azione,
                              const std::optional<std::string>& data, const std::optional<std::string>& note) {
  RigaJson m = RigaJson::object();
  switch (azione) {
    case AzioneMoc::start_analysis:
      m["status"] = "analysis";
      break;
    case AzioneMoc::approve:
      // Approval requires an impact_analysis already stored on the row, because this action does
      // not bring one.
      if (campo_testo_leggi(riga, "impact_analysis").empty()) return fallisce(errore_crea("moc.impact_analysis_required"));
      m["status"] = "approved";
      m["approved_by"] = attore.id;
      m["approval_date"] = data_oggi();
      break;
    case AzioneMoc::reject:
      // The deciding user and day of a rejection go where those of an approval go.
      m["status"] = "rejected";
      // Approve and reject both write approved_by and approval_date, so these two columns alone do
      // not tell the two outcomes apart; status does.
      m["approved_by"] = attore.id;
      m["approval_date"] = data_oggi();
      break;
    case AzioneMoc::implement: {
      // An unparsable date fails the action. A missing or blank one falls back to today.
      auto d = data_azione_leggi(data, "implementation_date");
      if (!d) return fallisce(d.error());
      m["status"] = "implemented";
      m["implementation_date"] = d->value_or(data_oggi());
      break;
    }
    case AzioneMoc::verify: {
      // Notes given with the action replace the stored ones; otherwise the stored notes are kept.
      // For example, a note of "  " with stored "ok" writes "ok", and blank in both places fails.
      std::string testo = testo_dato(note).value_or(campo_testo_leggi(riga, "verification_notes"));
      if (testo.empty()) return fallisce(errore_crea("moc.verification_notes_required"));
      m["status"] = "verified";
      m["verification_notes"] = testo;
      break;
    }
  }
  return m;
}

}  // namespace

Esito<RigaJson> moc_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id, AzioneMoc azione,
                                       const std::optional<std::string>& data, const std::optional<std::string>& note) {
  // The after-step does nothing, because a request's action changes only that request's row.
  return flusso_esegui(
      c, attore, "modification_request", id, passo_moc(azione),
      [&](const RigaJson& riga) { return moc_modifiche(riga, attore, azione, data, note); },
      [](const RigaJson&) { return EsitoVuoto{}; });
}

}  // namespace qrv::db
