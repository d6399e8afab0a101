// Application program workflow and new versions.
#include "qrv-db/registri/programmi.h"

#include <string_view>
#include <vector>

#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/registri/flusso.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// The array is indexed by the enum value, so it must follow the order of AzioneProgramma's
// enumerators. Supersede may start from any status except superseded itself; the others each need
// exactly one prior status.
const PassoFlusso& passo_programma(AzioneProgramma azione) {
  static const PassoFlusso passi[] = {
      {"verify", {"development"}, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}},
      {"test", {"verified"}, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}},
      {"release", {"tested"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER}},
      {"supersede", {"development", "verified", "tested", "released"}, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER}},
  };
  return passi[static_cast<std::size_t>(azione)];
}

// The date of a verification or test: the one given, else the one stored, else today.
Esito<std::string> data_scelta(const std::optional<std::string>& data, const RigaJson& riga, std::string_view campo) {
  // A given date that does not parse is an error; it does not fall back to the stored date.
  auto data_data = data_azione_leggi(data, campo);
  if (!data_data) return fallisce(data_data.error());
  if (*data_data) return **data_data;
  std::string memorizzata = campo_testo_leggi(riga, campo);
  return memorizzata.empty() ? data_oggi() : memorizzata;
}

// Both passing results allow release. "failed" is a valid test result, but it blocks release.
bool esito_superato(const std::string& esito) { return esito == "passed" || esito == "passed_with_remarks"; }

Esito<RigaJson> programma_modifiche(Connessione& c, const RigaJson& riga, const Attore& attore, AzioneProgramma azione,
                                    const DatiAzioneProgramma& dati) {
  RigaJson m = RigaJson::object();
  switch (azione) {
    case AzioneProgramma::verify: {
      // A version text must already be stored before verification; a version copied by
      // programma_versione_crea starts with an empty one.
      if (campo_testo_leggi(riga, "version").empty()) return fallisce(errore_crea("application_program.version_required"));
      std::string note = testo_dato(dati.note).value_or(campo_testo_leggi(riga, "verification_notes"));
      if (note.empty()) return fallisce(errore_crea("application_program.verification_notes_required"));
      auto data = data_scelta(dati.data, riga, "verification_date");
      if (!data) return fallisce(data.error());
      m["status"] = "verified";
      m["verified_by"] = attore.id;
      m["verification_notes"] = note;
      m["verification_date"] = *data;
      break;
    }
    case AzioneProgramma::test: {
      // The result given wins over the stored one. Any value other than passed,
      // passed_with_remarks or failed is refused, including an empty one.
      std::string esito = testo_dato(dati.esito).value_or(campo_testo_leggi(riga, "test_result"));
      if (!esito_superato(esito) && esito != "failed") {
        return fallisce(errore_crea("application_program.test_result_required"));
      }
      std::string note = testo_dato(dati.note).value_or(campo_testo_leggi(riga, "test_notes"));
      if (note.empty()) return fallisce(errore_crea("application_program.test_notes_required"));
      auto data = data_scelta(dati.data, riga, "test_date");
      if (!data) return fallisce(data.error());
      m["status"] = "tested";
      m["test_result"] = esito;
      m["test_notes"] = note;
      m["test_date"] = *data;
      break;
    }
    case AzioneProgramma::release: {
      // Release reads the test_result stored by the test step. Test runs only from verified, so a
      // version tested as failed cannot be released or tested again; it can only be superseded.
      if (!esito_superato(campo_testo_leggi(riga, "test_result"))) {
        return fallisce(errore_crea("application_program.test_not_passed"));
      }
      // Separation of duties: whoever verified a version does not release it, unless an administrator.
      const bool amministratore = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE}).has_value();
      // A row with no verified_by reads as an empty optional, which never equals the user's id, so
      // the release is not blocked.
      if (!amministratore && campo_intero_leggi(riga, "verified_by") == attore.id) {
        return fallisce(errore_crea("application_program.release_by_verifier"));
      }
      m["status"] = "released";
      m["released_by"] = attore.id;
      m["release_date"] = data_oggi();
      break;
    }
    case AzioneProgramma::supersede:
      m["status"] = "superseded";
      break;
  }
  return m;
}

// Runs inside the transaction of flusso_esegui, after the row's own status has become released.
// Every other released row with the same code is set to superseded through entita_modifica.
EsitoVuoto altri_rilasci_ritira(Connessione& c, const Attore& attore, const RigaJson& riga, std::int64_t id) {
  auto st = c.prepara("SELECT id FROM application_program WHERE code = ?1 AND status = 'released' AND id <> ?2");
  if (!st) return fallisce(st.error());
  // Excluding `id` is required: the row just released already has status released and would
  // otherwise retire itself.
  if (auto r = st->lega_tutti({campo_testo_leggi(riga, "code"), id}); !r) return fallisce(r.error());
  auto ids = id_elenco_leggi(*st);
  if (!ids) return fallisce(ids.error());
  for (std::int64_t altro : *ids) {
    if (auto r = entita_modifica(c, attore, "application_program", altro, RigaJson{{"status", "superseded"}}); !r) {
      return r;
    }
  }
  return {};
}

}  // namespace

Esito<RigaJson> programma_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             AzioneProgramma azione, const DatiAzioneProgramma& dati) {
  return flusso_esegui(
      c, attore, "application_program", id, passo_programma(azione),
      [&](const RigaJson& riga) { return programma_modifiche(c, riga, attore, azione, dati); },
      [&](const RigaJson& riga) {
        // Only release touches other rows; the other actions change nothing beyond the row itself.
        return azione == AzioneProgramma::release ? altri_rilasci_ritira(c, attore, riga, id) : EsitoVuoto{};
      });
}

Esito<RigaJson> programma_versione_crea(Connessione& c, const Attore& attore, std::int64_t id) {
  // Roles are checked before the transaction, so a refused user reads nothing. The source may be
  // in any status.
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) {
    return fallisce(r.error());
  }
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto sorgente = entita_carica(c, "application_program", id);
    if (!sorgente) return sorgente;
    // Review fields are cleared so the copy must pass verify, test and release again.
    // modification_request_id is cleared as well, so the copy is not tied to the source's request.
    RigaJson nuova = riga_copia_senza_identita(*sorgente);
    for (auto col : {"verification_date", "verified_by", "test_date", "released_by", "release_date",
                     "modification_request_id"}) {
      nuova[col] = nullptr;
    }
    for (auto col : {"version", "checksum", "verification_notes", "test_notes", "test_result"}) nuova[col] = "";
    nuova["status"] = "development";
    auto nuovo_id = entita_inserisci(c, attore, "application_program", std::move(nuova));
    if (!nuovo_id) return fallisce(nuovo_id.error());
    // Links are read in link id order and re-created one by one for the new id. A failure rolls
    // back the whole copy, including the new row.
    auto sif = elenco_interi_leggi(
        c, "SELECT sif_id FROM application_program_sif WHERE application_program_id = ?1 ORDER BY id", id);
    if (!sif) return fallisce(sif.error());
    for (std::int64_t s : *sif) {
      auto r = entita_inserisci(c, attore, "application_program_sif",
                                RigaJson{{"application_program_id", *nuovo_id}, {"sif_id", s}});
      if (!r) return fallisce(r.error());
    }
    return entita_carica(c, "application_program", *nuovo_id);
  });
}

// Carries no id, unlike the error returned by entita_carica.
ErroreApp programma_non_trovato() { return errore_crea("db.not_found").con("entity", "application_program"); }

}  // namespace qrv::db
