// Recording, checklist, approval, revocation and normalisation of verification revisions.
#include "qrv-db/sif/verifica.h"

#include <cmath>
#include <vector>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-db/sif/righe.h"
#include "qrv-db/sif/serializza.h"

namespace qrv::db {

namespace {

// These are the roles for recording, checklist changes, approval and revocation.
const std::vector<std::string_view> RUOLI_VERIFICA = {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};

// NaN and infinities are stored as null instead of as numbers.
RigaJson reale_o_nullo(double v) { return std::isfinite(v) ? RigaJson(v) : RigaJson(nullptr); }

// The test is for exactly 1 after riga_intero's conversion, so true and 1.9 count (1.9 is cut to
// 1). Null, text and a missing key do not count.
bool uno(const RigaJson& riga, std::string_view colonna) {
  return riga_intero(riga, colonna) == std::optional<std::int64_t>{1};
}

struct RevisioneCorrente {
  std::int64_t id = 0;
  bool approvata = false;
};

// Every revision flagged current is read. The callers handle more than one, and a missing approved
// counts as not approved.
Esito<std::vector<RevisioneCorrente>> revisioni_correnti_leggi(Connessione& c, std::int64_t sif_id) {
  auto righe = righe_json_leggi(c, "SELECT id, approved FROM sil_verification WHERE sif_id = ?1 AND is_current = 1",
                                sif_id);
  if (!righe) return fallisce(righe.error());
  std::vector<RevisioneCorrente> out;
  for (const auto& r : *righe) out.push_back({riga_intero(r, "id").value_or(0), riga_intero(r, "approved").value_or(0) != 0});
  return out;
}

// A new revision is always current and unapproved. It is stamped now, with the recording user as
// verifier, and non-finite values become null. The snapshot text is stored as given.
RigaJson revisione_nuova(std::int64_t sif_id, std::int64_t numero, const calc::ValutazioneSif& v,
                         std::string istantanea, std::int64_t utente) {
  const bool alta = v.modalitaDomanda == calc::ModalitaDomanda::alta;
  RigaJson r = RigaJson::object();
  r["sif_id"] = sif_id;
  r["is_current"] = 1;
  r["revision_number"] = numero;
  r["pfd_calculated"] = reale_o_nullo(v.dettaglio.pfdTotale);
  r["sil_achieved"] = v.silLoop;
  r["verification_method"] = METODO_VERIFICA_PREDEFINITO;
  r["verification_date"] = adesso_rfc3339();
  r["pfd_input"] = reale_o_nullo(v.dettaglio.ingresso.pfdSottosistema);
  r["pfd_logic"] = reale_o_nullo(v.dettaglio.logica.pfdSottosistema);
  r["pfd_output"] = reale_o_nullo(v.dettaglio.uscita.pfdSottosistema);
  r["demand_mode"] = alta ? "high" : "low";
  r["probability_metric_value"] = reale_o_nullo(v.valoreMetrica);
  r["sil_by_probability"] = v.silProbabilistico;
  // An absent architectural SIL is stored as null.
  r["sil_architecture"] = v.silArchitetturale ? RigaJson(*v.silArchitetturale) : RigaJson(nullptr);
  r["governing_constraint"] = calc::vincolo_testo(v.vincoloDeterminante);
  r["calculation_breakdown_snapshot"] = std::move(istantanea);
  r["verified_by"] = utente;
  r["approved"] = 0;
  return r;
}

// Totals are copied onto the SIF. PFH is set only in high demand and RRF only in low demand with a
// PFD above 0 and a finite reciprocal. For example, a PFD of 0.002 gives an RRF of 500. A PFD of
// 1e-320 overflows to infinity, so RRF stays null.
RigaJson totali_sif(const calc::ValutazioneSif& v) {
  const bool alta = v.modalitaDomanda == calc::ModalitaDomanda::alta;
  const double pfd = v.dettaglio.pfdTotale;
  RigaJson r = RigaJson::object();
  r["sil_achieved"] = v.silLoop;
  r["pfd_total"] = reale_o_nullo(pfd);
  r["pfh_total"] = alta ? reale_o_nullo(v.dettaglio.pfhTotale) : RigaJson(nullptr);
  r["rrf_achieved"] = nullptr;
  if (!alta && pfd > 0 && std::isfinite(1.0 / pfd)) r["rrf_achieved"] = 1.0 / pfd;
  const auto& spurio = v.dettaglio.spurio;
  // The spurious-trip rate per year is stored only when the calculation marked it calculable.
  r["spurious_trip_rate"] = spurio && spurio->calcolabile ? reale_o_nullo(spurio->totaleAnno) : RigaJson(nullptr);
  return r;
}

}  // namespace

// Order inside one transaction: load the SIF, calculate, retire the current revisions, insert the
// new one, then update the SIF. Any failure returns its error.
Esito<VerificaRegistrata> verifica_registra(Connessione& c, const Attore& attore, std::int64_t sif_id) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_VERIFICA); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<VerificaRegistrata> {
    auto sif = entita_carica(c, "sif", sif_id);
    if (!sif) return fallisce(sif.error());
    // The calculation runs inside the transaction, so a failed calculation leaves no retired
    // revision behind.
    auto calcolo = sif_calcolo_esegui(c, sif_id);
    if (!calcolo) return fallisce(calcolo.error());
    calc::ValutazioneSif& valutazione = calcolo->valutazione;
    calc::Conformita& conformita = calcolo->conformita;

    auto correnti = revisioni_correnti_leggi(c, sif_id);
    if (!correnti) return fallisce(correnti.error());
    bool invalidata = false;
    // Superseding a revision that was approved is reported as invalidating that approval.
    for (const auto& r : *correnti) invalidata = invalidata || r.approvata;
    // The number comes from the highest revision of this SIF, current or not, so numbers keep
    // growing. Revisions 1..3 give 4, and none give 1.
    auto numero =
        c.intero("SELECT COALESCE(MAX(revision_number), 0) + 1 FROM sil_verification WHERE sif_id = ?1", {sif_id});
    if (!numero) return fallisce(numero.error());
    // All previous current revisions are cleared, so after the insert only the new one is current.
    for (const auto& r : *correnti) {
      if (auto m = entita_modifica(c, attore, "sil_verification", r.id, RigaJson{{"is_current", 0}}); !m) {
        return fallisce(m.error());
      }
    }

    // The snapshot reads valutazione and conformita by reference, so it must be written before
    // both are moved into out below.
    std::string istantanea = istantanea_verifica_serializza({valutazione, &conformita});
    auto id = entita_inserisci(c, attore, "sil_verification",
                               revisione_nuova(sif_id, *numero, valutazione, std::move(istantanea), attore.id));
    if (!id) return fallisce(id.error());

    RigaJson modifiche = totali_sif(valutazione);
    const std::string stato = riga_testo(*sif, "status");
    // design moves to verification; validation moves back to verification only when an approved
    // revision was superseded. Other statuses stay, but the totals are always written.
    if (stato == "design" || (stato == "validation" && invalidata)) modifiche["status"] = "verification";
    if (auto m = entita_modifica(c, attore, "sif", sif_id, std::move(modifiche)); !m) return fallisce(m.error());

    VerificaRegistrata out;
    out.valutazione = std::move(valutazione);
    out.conformita = std::move(conformita);
    out.verificaId = *id;
    out.revisione = *numero;
    out.approvazioneInvalidata = invalidata;
    return out;
  });
}

Json verifica_registrata_json(const VerificaRegistrata& v) {
  Json o = Json::object();
  o["verificaId"] = v.verificaId;
  o["revisione"] = v.revisione;
  valutazione_serializza(o, v.valutazione);
  conformita_serializza(o, v.conformita);
  o["approvazioneInvalidata"] = v.approvazioneInvalidata;
  return o;
}

// A revision that is not current refuses changes. On success the loaded row is returned.
Esito<RigaJson> verifica_corrente_controlla(Connessione& c, std::int64_t verifica_id) {
  auto riga = entita_carica(c, "sil_verification", verifica_id);
  if (!riga) return fallisce(riga.error());
  if (!uno(*riga, "is_current")) return fallisce(errore_crea("sif.verification_not_current"));
  return riga;
}

// Neither role nor currency is checked here; the callers do that. Booleans are stored as 1 or 0
// and texts trimmed. A blank method is left out, so the stored method stays.
EsitoVuoto verifica_checklist_scrivi(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                                     const DatiChecklist& d) {
  auto testo = [](const std::string& s) { return std::string(testo_trim(s)); };
  RigaJson nuovi = RigaJson::object();
  nuovi["probabilistic_constraint_confirmed"] = d.probabilistic_constraint_confirmed ? 1 : 0;
  nuovi["probabilistic_constraint_notes"] = testo(d.probabilistic_constraint_notes);
  nuovi["architecture_constraint_confirmed"] = d.architecture_constraint_confirmed ? 1 : 0;
  nuovi["architecture_constraint_notes"] = testo(d.architecture_constraint_notes);
  nuovi["device_data_confirmed"] = d.device_data_confirmed ? 1 : 0;
  nuovi["device_data_notes"] = testo(d.device_data_notes);
  nuovi["assumptions"] = testo(d.assumptions);
  nuovi["limitations"] = testo(d.limitations);
  nuovi["recommendations"] = testo(d.recommendations);
  if (std::string metodo = testo(d.verification_method); !metodo.empty()) nuovi["verification_method"] = metodo;

  auto riga = entita_carica(c, "sil_verification", verifica_id);
  if (!riga) return fallisce(riga.error());
  RigaJson cambiati = RigaJson::object();
  // Only values that valori_json_confronta finds different from the stored ones are written. A
  // missing stored column is compared as null.
  for (auto it = nuovi.begin(); it != nuovi.end(); ++it) {
    auto memorizzato = riga->find(it.key());
    if (!valori_json_confronta(&it.value(), memorizzato == riga->end() ? nullptr : &*memorizzato)) {
      cambiati[it.key()] = it.value();
    }
  }
  // With nothing changed nothing is written and verified_by stays as it was. Any real change makes
  // the caller the verifier.
  if (cambiati.empty()) return {};
  cambiati["verified_by"] = attore.id;
  return entita_modifica(c, attore, "sil_verification", verifica_id, std::move(cambiati));
}

EsitoVuoto verifica_checklist_aggiorna(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                                       const DatiChecklist& dati) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_VERIFICA); !r) return r;
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = verifica_corrente_controlla(c, verifica_id); !r) return fallisce(r.error());
    return verifica_checklist_scrivi(c, attore, verifica_id, dati);
  });
}

// Approval requires a current revision, all three confirmations equal to 1 and, for a
// non-administrator, a recorded verifier other than the approver. The SIF then moves to
// validation.
EsitoVuoto verifica_approva(Connessione& c, const Attore& attore, std::int64_t verifica_id,
                            const std::optional<DatiChecklist>& dati) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_VERIFICA); !r) return r;
  return in_transazione(c, [&]() -> EsitoVuoto {
    if (auto r = verifica_corrente_controlla(c, verifica_id); !r) return fallisce(r.error());
    if (dati) {
      // The checklist is written first, and the row is reloaded so the checks below see the new
      // values.
      if (auto r = verifica_checklist_scrivi(c, attore, verifica_id, *dati); !r) return r;
    }
    auto riga = entita_carica(c, "sil_verification", verifica_id);
    if (!riga) return fallisce(riga.error());
    for (auto conferma :
         {"probabilistic_constraint_confirmed", "architecture_constraint_confirmed", "device_data_confirmed"}) {
      if (!uno(*riga, conferma)) return fallisce(errore_crea("sif.verification_checklist_incomplete"));
    }
    // Here the permission check only serves as a yes/no test for administrator; its error is
    // discarded.
    const bool amministratore = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE}).has_value();
    if (!amministratore) {
      // A non-administrator who sends checklist data that changes anything becomes verified_by in
      // the write above, and is then refused as both verifier and approver.
      auto verificatore = riga_intero(*riga, "verified_by");
      if (!verificatore) return fallisce(errore_crea("sif.verification_not_verified"));
      if (*verificatore == attore.id) return fallisce(errore_crea("sif.verification_approver_is_verifier"));
    }
    RigaJson approvazione = RigaJson::object();
    approvazione["approved"] = 1;
    approvazione["approved_by"] = attore.id;
    approvazione["approved_date"] = adesso_rfc3339();
    if (auto r = entita_modifica(c, attore, "sil_verification", verifica_id, std::move(approvazione)); !r) return r;
    // Any SIF status other than decommissioned becomes validation, whatever it was before.
    const std::int64_t sif_id = riga_intero(*riga, "sif_id").value_or(0);
    auto sif = entita_carica(c, "sif", sif_id);
    if (!sif) return fallisce(sif.error());
    // A decommissioned SIF stays out of service whatever happens to its verification records.
    if (riga_testo(*sif, "status") == "decommissioned") return {};
    return entita_modifica(c, attore, "sif", sif_id, RigaJson{{"status", "validation"}});
  });
}

// A revision that is not current fails. A current revision that is not approved succeeds without
// writing.
EsitoVuoto verifica_revoca(Connessione& c, const Attore& attore, std::int64_t verifica_id) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_VERIFICA); !r) return r;
  return in_transazione(c, [&]() -> EsitoVuoto {
    auto riga = verifica_corrente_controlla(c, verifica_id);
    if (!riga) return fallisce(riga.error());
    if (!uno(*riga, "approved")) return {};
    RigaJson revoca = RigaJson::object();
    revoca["approved"] = 0;
    revoca["approved_by"] = nullptr;
    revoca["approved_date"] = nullptr;
    if (auto r = entita_modifica(c, attore, "sil_verification", verifica_id, std::move(revoca)); !r) return r;
    const std::int64_t sif_id = riga_intero(*riga, "sif_id").value_or(0);
    auto sif = entita_carica(c, "sif", sif_id);
    if (!sif) return fallisce(sif.error());
    // Only a SIF in validation goes back to verification; any other status is kept.
    if (riga_testo(*sif, "status") != "validation") return {};
    return entita_modifica(c, attore, "sif", sif_id, RigaJson{{"status", "verification"}});
  });
}

// Across all SIFs, rows are sorted so the first of each sif_id group is the newest by
// verification_date, then revision_number, then global_uid, in SQLite's order for the stored
// values.
Esito<std::int64_t> verifica_corrente_normalizza(Connessione& c) {
  auto st = c.prepara(
      "SELECT id, sif_id, is_current FROM sil_verification\n"
      "             ORDER BY sif_id, verification_date DESC, revision_number DESC, global_uid DESC");
  if (!st) return fallisce(st.error());
  struct Riga {
    std::int64_t id, sif_id;
    bool corrente;
  };
  // All rows are read before any update, so no update runs while the statement is still stepping
  // over the table.
  std::vector<Riga> righe;
  for (;;) {
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (!*p) break;
    if (st->tipo(0) != SQLITE_INTEGER || st->tipo(1) != SQLITE_INTEGER) {
      return fallisce(errore_da_sqlite(ErroreSqlite{0, "sil_verification row with a non-integer id"}));
    }
    righe.push_back({st->intero(0), st->intero(1), st->intero(2) != 0});
  }
  std::int64_t cambiate = 0;
  for (std::size_t i = 0; i < righe.size(); ++i) {
    // Example: SIF 7 with revisions sorted r3, r2, r1 gets r3 current and r2, r1 cleared. Only
    // rows whose flag differs are updated and counted, and that count is returned.
    const bool piu_recente = i == 0 || righe[i].sif_id != righe[i - 1].sif_id;
    if (righe[i].corrente == piu_recente) continue;
    if (auto r = c.esegui_con("UPDATE sil_verification SET is_current = ?1 WHERE id = ?2",
                              {std::int64_t{piu_recente ? 1 : 0}, righe[i].id});
        !r) {
      return fallisce(r.error());
    }
    // Each changed row is also marked modified through the entity layer, since the UPDATE above
    // bypasses it.
    if (auto r = entita_segna_modificata(c, "sil_verification", righe[i].id); !r) return fallisce(r.error());
    ++cambiate;
  }
  return cambiate;
}

}  // namespace qrv::db
