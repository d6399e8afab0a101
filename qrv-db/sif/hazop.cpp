// HAZOP promotion.
#include "qrv-db/sif/hazop.h"

#include <string>

#include "qrv-db/entita/entita.h"
#include "qrv-db/regole/ricerche.h"
#include "qrv-db/sif/codici.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

Esito<std::int64_t> hazard_da_hazop_crea(Connessione& c, const Attore& attore, std::int64_t entry_id) {
  // Permission is checked outside the transaction, before the entry is read.
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER});
      !r) {
    return fallisce(r.error());
  }
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    auto voce = entita_carica(c, "hazop_entry", entry_id);
    if (!voce) return fallisce(voce.error());
    const auto severita = riga_intero(*voce, "severity");
    const auto probabilita = riga_intero(*voce, "likelihood");
    // Both ranking values must be present as integers. Only then is the promotion allowed, whether
    // it creates a hazard or updates one.
    if (!severita || !probabilita) return fallisce(errore_crea("hazop.promote_requires_risk"));

    const std::string cause = riga_testo(*voce, "possible_causes");
    const std::string conseguenze = riga_testo(*voce, "consequences");
    // With causes, the description reads "Causes: <causes>" then a blank line, then "Consequences:
    // <consequences>". Without causes, it is the consequences text alone, which may be empty.
    const std::string descrizione =
        cause.empty() ? conseguenze : "Causes: " + cause + "\n\nConsequences: " + conseguenze;
    std::string titolo = riga_testo(*voce, "deviation");
    // An entry with no stored deviation gets its title composed from its guide word and parameter.
    if (titolo.empty()) {
      titolo = hazop_deviazione_componi(riga_testo(*voce, "guide_word"), riga_testo(*voce, "parameter"));
    }
    const std::string salvaguardie = riga_testo(*voce, "existing_safeguards");

    // A previously promoted entry only refreshes the linked hazard's title, description, ranking
    // and safeguards. Its code, location, risk level, SIL target and status stay as they are, and
    // no new code is drawn.
    if (auto collegato = riga_intero(*voce, "hazard_record_id")) {
      RigaJson aggiornamento = RigaJson::object();
      aggiornamento["title"] = titolo;
      aggiornamento["description"] = descrizione;
      aggiornamento["severity"] = *severita;
      aggiornamento["likelihood"] = *probabilita;
      aggiornamento["existing_safeguards"] = salvaguardie;
      if (auto r = entita_modifica(c, attore, "hazard", *collegato, std::move(aggiornamento)); !r) {
        return fallisce(r.error());
      }
      return *collegato;
    }

    // A NULL node_id or study_id is looked up as id 0. The loader's failure for that lookup is
    // returned unchanged.
    auto nodo = entita_carica(c, "hazop_node", riga_intero(*voce, "node_id").value_or(0));
    if (!nodo) return fallisce(nodo.error());
    auto studio = entita_carica(c, "hazop_study", riga_intero(*nodo, "study_id").value_or(0));
    if (!studio) return fallisce(studio.error());
    // The next code is taken inside the same transaction as the insert that uses it.
    auto codice = hazard_codice_prossimo(c);
    if (!codice) return fallisce(codice.error());

    RigaJson hazard = RigaJson::object();
    hazard["hazard_id"] = *codice;
    hazard["title"] = titolo;
    hazard["description"] = descrizione;
    // For example, study "Unit 100", node number "3" and node name "Feed line" give "Unit 100 / 3
    // - Feed line".
    hazard["location"] = riga_testo(*studio, "title") + " / " + riga_testo(*nodo, "node_number") + " - " +
                         riga_testo(*nodo, "name");
    hazard["severity"] = *severita;
    hazard["likelihood"] = *probabilita;
    const std::string livello = riga_testo(*voce, "risk_level");
    // An empty risk level is stored as "low", and a missing SIL target is stored as 0.
    hazard["risk_level"] = livello.empty() ? "low" : livello;
    hazard["sil_target"] = riga_intero(*voce, "sil_target").value_or(0);
    hazard["existing_safeguards"] = salvaguardie;
    hazard["status"] = "draft";
    auto nuovo = entita_inserisci(c, attore, "hazard", std::move(hazard));
    if (!nuovo) return fallisce(nuovo.error());
    // Linking the entry to the new hazard sends any later promotion of the same entry down the
    // update branch above.
    if (auto r = entita_modifica(c, attore, "hazop_entry", entry_id, RigaJson{{"hazard_record_id", *nuovo}}); !r) {
      return fallisce(r.error());
    }
    return *nuovo;
  });
}

}  // namespace qrv::db
