// The per-SIF records of the Norvik import: SIL verifications with the current-revision pass, validations,
// proof tests and SRS, each attached to a SIF the SIF step imported.
#include <algorithm>

#include "qrv-base/tempo.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"

namespace qrv::db {

namespace {

constexpr std::string_view CAMPI_VERIFICA[] = {
    "is_current",          "revision_number",     "pfd_calculated",           "sil_achieved",
    "verification_method", "pfd_input",           "pfd_logic",                "pfd_output",
    "demand_mode",         "probability_metric_value", "sil_by_probability",   "sil_architecture",
    "governing_constraint", "probabilistic_constraint_confirmed", "probabilistic_constraint_notes",
    "architecture_constraint_confirmed", "architecture_constraint_notes", "device_data_confirmed",
    "device_data_notes",   "assumptions",         "limitations",              "recommendations",
    "approved",            "approved_date"};

constexpr std::string_view CAMPI_VALIDAZIONE[] = {
    "status",                    "validation_date",        "design_review",          "design_review_date",
    "design_review_notes",       "installation_review",    "installation_review_date", "installation_review_notes",
    "commissioning_review",      "commissioning_review_date", "commissioning_review_notes", "proof_testing",
    "proof_testing_date",        "proof_testing_notes",    "functional_testing",     "functional_testing_date",
    "functional_testing_notes",  "validation_result",      "comments"};

constexpr std::string_view CAMPI_PROVA[] = {"test_date",      "next_test_date",         "test_notes",
                                            "sensor_trigger_test_ok", "final_element_trigger_test_ok",
                                            "loop_sicurezza_test_ok", "failures_found", "corrective_actions"};

constexpr std::string_view CAMPI_SRS[] = {
    "revision",                 "title",                      "safety_function_description",
    "functional_requirement",   "process_description",        "process_conditions",
    "process_hazards",          "sil_requirement",            "pfd_target",
    "response_time_requirement", "input_description",         "input_range",
    "trip_settings",            "input_accuracy_required",    "output_description",
    "output_actions",           "fail_safe_state",            "proof_test_interval",
    "partial_stroke_testing",   "diagnostic_testing",         "maintenance_procedure",
    "spare_parts_requirements", "calibration_requirements",   "temperature_range",
    "humidity_range",           "vibration_requirements",     "emc_requirements",
    "systematic_capability",    "hardware_fault_tolerance",   "safe_failure_fraction",
    "operator_interface_requirements", "alarm_requirements",  "bypass_requirements",
    "design_documentation_required", "operational_procedures_required", "training_requirements",
    "verification_requirements", "validation_requirements",  "acceptance_criteria",
    "status"};

// The snapshot as stored: compact, keys sorted at every depth; "{}" for none.
std::string istantanea_norvik(const Json* v) {
  // A missing or null snapshot is stored as "{}". Sorting keys at every depth gives equal content
  // the same text.
  if (!v || v->is_null()) return "{}";
  return json_scrivi(JsonOrdinato(*v));
}

// One current verification per SIF: the highest revision the export marked current, else the highest.
EsitoVuoto revisioni_correnti_imposta(ImportazioneNorvik& s) {
  // SIFs are copied and sorted by export code, so updates and warnings come in a fixed order.
  std::vector<std::pair<std::string, std::int64_t>> sif(s.mappa_sif.begin(), s.mappa_sif.end());
  std::sort(sif.begin(), sif.end());
  // Prepared once and reused for each SIF through azzera and lega. Rows come highest revision
  // first, and among equal revisions the highest id first.
  auto st = s.connessione.prepara(
      "SELECT id, is_current, revision_number FROM sil_verification WHERE sif_id = ?1"
      " ORDER BY revision_number DESC, id DESC");
  if (!st) return fallisce(st.error());
  struct RevisioneLetta {
    std::int64_t id;
    bool corrente;
    std::int64_t revisione;
  };
  for (const auto& [testo, id_sif] : sif) {
    std::vector<RevisioneLetta> righe;
    st->azzera();
    if (auto r = st->lega(1, id_sif); !r) return fallisce(r.error());
    while (true) {
      auto passo = st->passo();
      if (!passo) return fallisce(passo.error());
      if (!*passo) break;
      righe.push_back({st->intero(0), st->intero(1) != 0, st->intero(2)});
    }
    // A SIF with no verification is left alone and gets no warning.
    if (righe.empty()) continue;
    // The first row marked current in this order is the highest revision the export marked
    // current.
    auto scelta = std::find_if(righe.begin(), righe.end(), [](const RevisioneLetta& r) { return r.corrente; });
    if (scelta == righe.end()) {
      // Nothing was marked current: the highest revision is chosen and the choice is reported with
      // its revision number.
      scelta = righe.begin();
      avviso_aggiungi(s, "verification_current_set", {{"code", testo}, {"revision", scelta->revisione}});
    }
    const std::int64_t scelto = scelta->id;
    for (const RevisioneLetta& r : righe) {
      // Only rows whose flag disagrees with the choice are written. With revisions 3 (not
      // current), 2 (current) and 1 (current), revision 2 is chosen, revision 1 is cleared and
      // revision 3 is left unchanged.
      if (r.corrente == (r.id == scelto)) continue;
      RigaJson dopo = RigaJson::object();
      dopo["is_current"] = r.id == scelto;
      if (auto u = voce_norvik_aggiorna(s, "sil_verification", r.id, std::move(dopo), testo); !u) return u;
    }
  }
  return {};
}

// The shared shape of validations and proof tests: copied keys, the SIF, one user column.
struct RecordPerSif {
  // The export array that is read.
  const char* chiave;
  // The target table, also used as the entity in warnings.
  const char* tabella;
  std::span<const std::string_view> campi;
  // A column that is both read from the item as a user name and written as that user's id.
  const char* utente;
  // Set for proof tests: the label gains the test date and a recorded test_result is kept.
  bool esito_prova;
};

EsitoVuoto registro_sif_importa(ImportazioneNorvik& s, const RecordPerSif& r) {
  for (const Json* v : oggetti_norvik_elenca(campo_norvik(s.dati, r.chiave))) {
    std::string etichetta = campo_norvik_testo(*v, "sif_id");
    // Proof tests of one SIF differ by date, so the date is added to tell their warnings apart.
    if (r.esito_prova) etichetta += " " + campo_norvik_testo(*v, "test_date");
    auto sif = sif_riferita_risolvi(s, *v, r.tabella, etichetta);
    // An unresolved SIF has already been reported by sif_riferita_risolvi; the item is skipped.
    if (!sif) continue;
    RigaJson riga = campi_norvik_copia(*v, r.campi);
    riga["sif_id"] = *sif;
    riga[r.utente] = utente_norvik_id(s, campo_norvik(*v, r.utente));
    RigaJson dopo = utenti_colonne_norvik(s, *v, {{"created_by", "created_by"}});
    if (r.esito_prova) {
      // A recorded result prevails over the one the insert derives from the three checks.
      const Json* esito = campo_norvik(*v, "test_result");
      // A missing or null test_result leaves the value the insert derives.
      if (esito && !esito->is_null()) dopo["test_result"] = RigaJson(*esito);
    }
    auto id = voce_norvik_importa(s, r.tabella, std::move(riga), std::move(dopo), etichetta);
    if (!id) return fallisce(id.error());
  }
  return {};
}

}  // namespace

std::optional<std::string> data_verifica_norvik(const Json* valore) {
  // Only strings are read; a number or any other JSON value gives none.
  if (!valore || !valore->is_string()) return std::nullopt;
  const std::string t = valore_norvik_testo(valore);
  // A full timestamp is tried first, so a text that reads as both is taken as an instant.
  if (auto istante = rfc3339_leggi(t)) return rfc3339_utc(*istante);
  if (auto giorno = data_iso_leggi(t)) return rfc3339_utc(Istante(*giorno));
  return std::nullopt;
}

std::optional<std::int64_t> sif_riferita_risolvi(ImportazioneNorvik& s, const Json& voce, std::string_view tabella,
                                                 std::string_view etichetta) {
  const std::string testo = campo_norvik_testo(voce, "sif_id");
  // mappa_sif is keyed by the export's SIF code, so items name SIFs as the export did, not by
  // their final codes.
  if (auto it = s.mappa_sif.find(testo); it != s.mappa_sif.end()) return it->second;
  riferimento_mancante_segnala(s, tabella, etichetta, "sif", testo);
  return std::nullopt;
}

EsitoVuoto verifiche_sil_norvik_importa(ImportazioneNorvik& s) {
  for (const Json* v : oggetti_norvik_elenca(campo_norvik(s.dati, "sil_verifications"))) {
    // The label is the SIF code and revision, as in "SIF001 rev. 2", so warnings point to the
    // exact revision.
    const std::string etichetta = campo_norvik_testo(*v, "sif_id") + " rev. " + campo_norvik_testo(*v, "revision_number");
    auto sif = sif_riferita_risolvi(s, *v, "sil_verification", etichetta);
    if (!sif) continue;
    RigaJson riga = campi_norvik_copia(*v, CAMPI_VERIFICA);
    riga["sif_id"] = *sif;
    riga["calculation_breakdown_snapshot"] = istantanea_norvik(campo_norvik(*v, "calculation_breakdown_snapshot"));
    // A missing or unreadable date falls back to the run's own time, s.adesso.
    riga["verification_date"] = data_verifica_norvik(campo_norvik(*v, "verification_date")).value_or(s.adesso);
    riga["verified_by"] = utente_norvik_id(s, campo_norvik(*v, "verified_by"));
    riga["approved_by"] = utente_norvik_id(s, campo_norvik(*v, "approved_by"));
    auto id = voce_norvik_importa(s, "sil_verification", std::move(riga),
                                  utenti_colonne_norvik(s, *v, {{"created_by", "created_by"}}), etichetta);
    if (!id) return fallisce(id.error());
  }
  // Runs only after every verification is inserted, so it sees all revisions of each SIF at once.
  return revisioni_correnti_imposta(s);
}

EsitoVuoto validazioni_sil_norvik_importa(ImportazioneNorvik& s) {
  return registro_sif_importa(s, {"sil_validations", "sil_validation", CAMPI_VALIDAZIONE, "validated_by", false});
}

EsitoVuoto prove_periodiche_norvik_importa(ImportazioneNorvik& s) {
  return registro_sif_importa(s, {"proof_tests", "proof_test", CAMPI_PROVA, "performed_by", true});
}

EsitoVuoto srs_norvik_importa(ImportazioneNorvik& s) {
  for (const Json* v : oggetti_norvik_elenca(campo_norvik(s.dati, "srs"))) {
    const std::string da = campo_norvik_testo(*v, "document_number");
    auto sif = sif_riferita_risolvi(s, *v, "srs", da);
    if (!sif) continue;
    // A second SRS for the same SIF is reported and skipped before it takes a document number.
    if (s.sif_con_srs.contains(*sif)) {
      avviso_aggiungi(s, "duplicate_srs", {{"code", da}, {"sif", campo_norvik_testo(*v, "sif_id")}});
      continue;
    }
    auto numero = codice_norvik_unico(s, "srs", "document_number", da);
    if (!numero) return fallisce(numero.error());
    codice_cambiato_segnala(s, "srs", da, *numero);
    RigaJson riga = campi_norvik_copia(*v, CAMPI_SRS);
    riga["sif_id"] = *sif;
    riga["document_number"] = *numero;
    auto id = voce_norvik_importa(s, "srs", std::move(riga), utenti_colonne_norvik(s, *v, {{"created_by", "created_by"}}),
                                  *numero);
    if (!id) return fallisce(id.error());
    // The SIF is marked only when the insert happened, so a skipped SRS leaves the SIF free for a
    // later one in the export.
    if (*id) s.sif_con_srs.insert(*sif);
  }
  return {};
}

}  // namespace qrv::db
