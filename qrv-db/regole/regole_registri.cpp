// Rules of the functional safety management registers, the operation records and the cybersecurity
// registers.
#include "qrv-base/tempo.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/insiemi.h"
#include "qrv-db/regole/ricerche.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db::regole {

namespace {

// True when the field reads as empty text.
bool vuoto(const RigaJson& riga, std::string_view campo) { return campo_testo_leggi(riga, campo).empty(); }

}  // namespace

EsitoVuoto fs_assessment(Connessione&, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"stage", "title"}); !r) return r;
  // Dates are validated before the status rule, so a date filled in below comes from data_oggi and
  // is not checked here.
  if (auto r = date_valide(riga, {"planned_date", "assessment_date"}); !r) return r;
  // A completed assessment needs an outcome; a missing assessment_date is set to today.
  if (campo_testo_leggi(riga, "status") == "completed") {
    if (vuoto(riga, "outcome")) return fallisce(errore_crea("fsa.outcome_required"));
    if (vuoto(riga, "assessment_date")) riga["assessment_date"] = data_oggi();
  }
  return {};
}

EsitoVuoto fs_audit(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"title"}); !r) return r;
  if (auto r = codice_duplicato_verifica(c, riga, "fs_audit", "audit_number", "AUD", precedente); !r) return r;
  if (auto r = date_valide(riga, {"planned_date", "audit_date", "follow_up_date", "closed_date"}); !r) return r;
  const std::string stato = campo_testo_leggi(riga, "status");
  // Completed and closed audits both need an outcome and get today as audit_date when it is empty.
  if (stato == "completed" || stato == "closed") {
    if (vuoto(riga, "outcome")) return fallisce(errore_crea("audit.outcome_required"));
    if (vuoto(riga, "audit_date")) riga["audit_date"] = data_oggi();
  }
  // Closing also needs closed_date. When the outcome is minor or major findings, it also needs
  // corrective_actions. Other outcomes close without them.
  if (stato == "closed") {
    if (vuoto(riga, "closed_date")) return fallisce(errore_crea("audit.closed_date_required"));
    const std::string esito = campo_testo_leggi(riga, "outcome");
    if ((esito == "minor_findings" || esito == "major_findings") && vuoto(riga, "corrective_actions")) {
      return fallisce(errore_crea("audit.corrective_actions_required"));
    }
  }
  // These run after audit_date may have been filled in above, so they see the filled value.
  for (auto campo : {"follow_up_date", "closed_date"}) {
    if (auto r = data_ordine_audit_verifica(riga, campo); !r) return r;
  }
  return {};
}

EsitoVuoto competence_record(Connessione&, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"person_name"}); !r) return r;
  // The pair is checked with date_ordine_verifica, and the rule has no check of its own on either
  // date.
  return date_ordine_verifica(riga, "assessment_date", "next_review_date");
}

EsitoVuoto modification_request(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  // Only updates are restricted, and by the stored status. Once it has left requested and
  // analysis, the only changes allowed are status, approved_by, approval_date, implementation_date
  // and verification_notes. A row moved out of analysis in this same save is still fully editable
  // in that save.
  if (precedente) {
    const std::string stato = campo_testo_leggi(*precedente, "status");
    if (stato != "requested" && stato != "analysis") {
      auto modificato =
          bloccato_modificato(c, "modification_request", *precedente, riga,
                              {"status", "approved_by", "approval_date", "implementation_date", "verification_notes"});
      if (!modificato) return fallisce(modificato.error());
      if (*modificato) return fallisce(errore_stato("moc.not_editable", stato));
    }
  }
  if (auto r = obbligatori(riga, {"title"}); !r) return r;
  // An empty request_number takes the next number from moc_numero_prossimo.
  if (vuoto(riga, "request_number")) {
    auto numero = moc_numero_prossimo(c);
    if (!numero) return fallisce(numero.error());
    riga["request_number"] = *numero;
  }
  const std::string numero = campo_testo_leggi(riga, "request_number");
  // The text read is written back, so the stored row and the count query use the same value.
  riga["request_number"] = numero;
  if (codice_da_verificare(precedente, riga, {"request_number"})) {
    auto id = campo_intero_leggi(riga, "id");
    // "id IS NOT ?2" leaves the row itself out of the count. With a null id (a new row) it holds
    // for every stored row with an id, so every existing number counts.
    auto n = c.intero("SELECT COUNT(*) FROM modification_request WHERE request_number = ?1 AND id IS NOT ?2",
                      {numero, id ? ValoreSql{*id} : ValoreSql{nullptr}});
    if (!n) return fallisce(n.error());
    if (*n > 0) return fallisce(errore_codice_duplicato_crea("request_number", numero));
  }
  // request_date defaults to today only on insert; an update with an empty date keeps it empty.
  if (!precedente && vuoto(riga, "request_date")) riga["request_date"] = data_oggi();
  // Both orders are checked: request before approval, then approval before implementation.
  if (auto r = date_ordine_verifica(riga, "request_date", "approval_date"); !r) return r;
  return date_ordine_verifica(riga, "approval_date", "implementation_date");
}

namespace {

// Both statuses lock the program row and its SIF links.
bool rilasciato(const std::string& stato) { return stato == "released" || stato == "superseded"; }

}  // namespace

EsitoVuoto application_program(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (precedente) {
    const std::string stato = campo_testo_leggi(*precedente, "status");
    // A released or superseded program may change only its status; any other changed column fails
    // with application_program.not_editable.
    if (rilasciato(stato)) {
      auto modificato = bloccato_modificato(c, "application_program", *precedente, riga, {"status"});
      if (!modificato) return fallisce(modificato.error());
      if (*modificato) return fallisce(errore_stato("application_program.not_editable", stato));
    }
  }
  if (auto r = obbligatori(riga, {"code", "name"}); !r) return r;
  const std::string codice = campo_testo_leggi(riga, "code");
  const std::string versione = campo_testo_leggi(riga, "version");
  riga["code"] = codice;
  riga["version"] = versione;
  // The duplicate check runs only for a non-empty version, so rows with the same code and an empty
  // version never conflict. The error value joins code and version with a space, e.g. "AP1 2.0".
  if (!versione.empty() && codice_da_verificare(precedente, riga, {"code", "version"})) {
    auto n = programma_versione_conta(c, codice, versione, campo_intero_leggi(riga, "id"));
    if (!n) return fallisce(n.error());
    if (*n > 0) return fallisce(errore_codice_duplicato_crea("version", codice + " " + versione));
  }
  return date_valide(riga, {"verification_date", "test_date", "release_date"});
}

EsitoVuoto application_program_sif(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"application_program_id", "sif_id"}); !r) return r;
  // Fails when the program row exists and is released or superseded.
  auto verifica = [&](std::optional<std::int64_t> programma) -> EsitoVuoto {
    auto stato = programma_stato_leggi(c, programma);
    if (!stato) return fallisce(stato.error());
    if (*stato && rilasciato(**stato)) return fallisce(errore_stato("application_program.not_editable", **stato));
    return {};
  };
  const auto programma = campo_intero_leggi(riga, "application_program_id");
  // A link saved again as it was changes nothing, so it passes even on a released program, as the program
  // row itself does.
  const bool invariato = precedente && campo_intero_leggi(*precedente, "application_program_id") == programma &&
                         campo_intero_leggi(*precedente, "sif_id") == campo_intero_leggi(riga, "sif_id");
  // A changed link must pass for both the new program and the old program, so a link can be
  // neither added to a released program nor moved away from one.
  if (!invariato) {
    if (auto r = verifica(programma); !r) return r;
    if (precedente) {
      if (auto r = verifica(campo_intero_leggi(*precedente, "application_program_id")); !r) return r;
    }
  }
  // Runs even for an unchanged link. A second link of the same program and SIF fails; the link
  // itself is left out by id.
  auto n = programma_sif_collegamenti_conta(c, programma, campo_intero_leggi(riga, "sif_id"),
                                            campo_intero_leggi(riga, "id"));
  if (!n) return fallisce(n.error());
  if (*n > 0) return fallisce(errore_crea("application_program.sif_already_linked"));
  return {};
}

EsitoVuoto sif_demand(Connessione&, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"sif_id", "event_date", "event_type"}); !r) return r;
  return date_valide(riga, {"event_date"});
}

EsitoVuoto sif_bypass(Connessione&, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"sif_id", "start_date"}); !r) return r;
  if (auto r = date_ordine_verifica(riga, "start_date", "planned_end_date"); !r) return r;
  if (auto r = date_ordine_verifica(riga, "start_date", "end_date"); !r) return r;
  // The status is derived on every save and replaces any status sent: no end_date means active,
  // otherwise closed.
  riga["status"] = vuoto(riga, "end_date") ? "active" : "closed";
  return {};
}

EsitoVuoto sif_failure(Connessione& c, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"sif_id", "detected_date", "failure_mode", "detected_by"}); !r) return r;
  if (auto r = date_ordine_verifica(riga, "detected_date", "closed_date"); !r) return r;
  // A tag_number given by the user is kept. Otherwise it is looked up only when both sif_id and
  // device_id are present. If no tag is found, the field stays as it was.
  if (!vuoto(riga, "tag_number")) return {};
  auto sif = campo_intero_leggi(riga, "sif_id");
  auto dispositivo = campo_intero_leggi(riga, "device_id");
  if (!sif || !dispositivo) return {};
  auto tag = sif_dispositivo_tag_leggi(c, sif, dispositivo);
  if (!tag) return fallisce(tag.error());
  if (*tag) riga["tag_number"] = **tag;
  return {};
}

EsitoVuoto cyber_zone(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"code", "name"}); !r) return r;
  const std::string codice = campo_testo_leggi(riga, "code");
  riga["code"] = codice;
  // An unchanged code, as codice_da_verificare judges it, skips the count.
  if (!codice_da_verificare(precedente, riga, {"code"})) return {};
  auto n = zona_cyber_codice_conta(c, codice, campo_intero_leggi(riga, "id"));
  if (!n) return fallisce(n.error());
  if (*n > 0) return fallisce(errore_codice_duplicato_crea("code", codice));
  return {};
}

EsitoVuoto cyber_risk(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"threat"}); !r) return r;
  if (auto r = codice_duplicato_verifica(c, riga, "cyber_risk", "risk_number", "CR", precedente); !r) return r;
  if (auto r = date_valide(riga, {"review_date"}); !r) return r;
  // Missing likelihood or severity default to 3, so the reads on the next line always find a
  // value.
  if (!campo_intero_leggi(riga, "likelihood")) riga["likelihood"] = 3;
  if (!campo_intero_leggi(riga, "severity")) riga["severity"] = 3;
  // The argument order is severity first, then likelihood, as livello_rischio_da_matrice expects.
  auto livello = livello_rischio_da_matrice(c, *campo_intero_leggi(riga, "severity"), *campo_intero_leggi(riga, "likelihood"));
  if (!livello) return fallisce(livello.error());
  riga["risk_level"] = *livello;
  auto rp = campo_intero_leggi(riga, "residual_likelihood");
  auto rs = campo_intero_leggi(riga, "residual_severity");
  // The residual level is computed only when both residual values are present; there are no
  // defaults for them, and otherwise the level is empty text.
  if (rp && rs) {
    auto residuo = livello_rischio_da_matrice(c, *rs, *rp);
    if (!residuo) return fallisce(residuo.error());
    riga["residual_risk_level"] = *residuo;
  } else {
    riga["residual_risk_level"] = "";
  }
  return {};
}

}  // namespace qrv::db::regole
