// HAZOP studies and LOPA scenarios of the Norvik import, each with the rows beneath it.
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"

namespace qrv::db {

namespace {

// Names of the fields copied as they are from each item of that kind. Codes, parent ids, sort
// order and references to other records are set on the row after the copy.
constexpr std::string_view CAMPI_STUDIO[] = {"title", "scope", "study_date", "status", "notes"};
constexpr std::string_view CAMPI_NODO[] = {"name", "description", "design_intent", "drawing_reference"};
constexpr std::string_view CAMPI_DEVIAZIONE[] = {
    "parameter",   "guide_word", "deviation",       "possible_causes", "consequences",    "existing_safeguards",
    "severity",    "likelihood", "action_required", "recommendation",  "action_due_date", "action_status"};
constexpr std::string_view CAMPI_SCENARIO[] = {"title",    "initiating_cause",  "initiating_event_frequency",
                                               "consequence_description", "severity", "target_frequency",
                                               "status",   "notes"};
constexpr std::string_view CAMPI_STRATO[] = {"layer_type", "description", "pfd"};

// The item's `order` as its sort order, 0 when it has none.
RigaJson ordine_norvik(const Json& voce) {
  const Json* o = campo_norvik(voce, "order");
  return o ? RigaJson(*o) : RigaJson(0);
}

// Imports every item in the node's "entries", labelled "<node label>: <deviation>". A hazard_id
// whose code is missing from mappa_hazard is reported as a missing reference. One whose record is
// already in hazard_collegati gets a "hazard_already_linked" warning and no link. Any other is
// linked, so no hazard record is linked by two imported entries. risk_level and sil_target go in
// the second object only when present and not null.
EsitoVuoto deviazioni_norvik_importa(ImportazioneNorvik& s, const Json& nodo, std::int64_t id_nodo,
                                     const std::string& etichetta_nodo) {
  for (const Json* e : oggetti_norvik_elenca(campo_norvik(nodo, "entries"))) {
    const std::string etichetta = etichetta_nodo + ": " + valore_norvik_testo(campo_norvik(*e, "deviation"));
    RigaJson riga = campi_norvik_copia(*e, CAMPI_DEVIAZIONE);
    riga["node_id"] = id_nodo;
    riga["action_owner_id"] = utente_norvik_id(s, campo_norvik(*e, "action_owner"));
    std::optional<std::int64_t> hazard;
    // An empty hazard_id means no link and no report.
    if (std::string h = valore_norvik_testo(campo_norvik(*e, "hazard_id")); !h.empty()) {
      auto it = s.mappa_hazard.find(h);
      if (it == s.mappa_hazard.end()) {
        riferimento_mancante_segnala(s, "hazop_entry", etichetta, "hazard", h);
      } else if (s.hazard_collegati.contains(it->second)) {
        avviso_aggiungi(s, "hazard_already_linked", {{"code", etichetta}, {"hazard", h}});
      } else {
        hazard = it->second;
        riga["hazard_record_id"] = it->second;
      }
    }
    RigaJson dopo = RigaJson::object();
    for (const char* k : {"risk_level", "sil_target"}) {
      const Json* v = campo_norvik(*e, k);
      if (v && !v->is_null()) dopo[k] = RigaJson(*v);
    }
    auto id = voce_norvik_importa(s, "hazop_entry", std::move(riga), std::move(dopo), etichetta);
    if (!id) return fallisce(id.error());
    // The hazard counts as linked only when voce_norvik_importa returned an id. An entry that was
    // not created leaves the hazard free for a later entry.
    if (*id && hazard) s.hazard_collegati.insert(*hazard);
  }
  return {};
}

// Imports the study's "nodes". Node numbers are made unique only within this study, through the
// study_id scope. A changed number is reported, and the label is "<study code>/<node number>".
EsitoVuoto nodi_norvik_importa(ImportazioneNorvik& s, const Json& studio, std::int64_t id_studio,
                               const std::string& codice_studio) {
  for (const Json* n : oggetti_norvik_elenca(campo_norvik(studio, "nodes"))) {
    const std::string da = valore_norvik_testo(campo_norvik(*n, "node_number"));
    auto numero = codice_norvik_unico(s, "hazop_node", "node_number", da, AmbitoCodice{"study_id", id_studio});
    if (!numero) return fallisce(numero.error());
    codice_cambiato_segnala(s, "hazop_node", da, *numero);
    RigaJson riga = campi_norvik_copia(*n, CAMPI_NODO);
    riga["study_id"] = id_studio;
    riga["node_number"] = *numero;
    riga["sort_order"] = ordine_norvik(*n);
    const std::string etichetta = codice_studio + "/" + *numero;
    auto id = voce_norvik_importa(s, "hazop_node", std::move(riga), RigaJson::object(), etichetta);
    if (!id) return fallisce(id.error());
    // No id means the node was not created, so its deviations are skipped too.
    if (!*id) continue;
    if (auto r = deviazioni_norvik_importa(s, *n, **id, etichetta); !r) return r;
  }
  return {};
}

}  // namespace

// Imports each HAZOP study, with a code unique across the whole table because no scope is given. A
// study that gets no id is skipped together with its nodes and deviations. The first error ends
// the import.
EsitoVuoto hazop_norvik_importa(ImportazioneNorvik& s) {
  for (const Json* st : oggetti_norvik_elenca(campo_norvik(s.dati, "hazop_studies"))) {
    const std::string da = valore_norvik_testo(campo_norvik(*st, "study_id"));
    auto codice = codice_norvik_unico(s, "hazop_study", "study_id", da);
    if (!codice) return fallisce(codice.error());
    codice_cambiato_segnala(s, "hazop_study", da, *codice);
    RigaJson riga = campi_norvik_copia(*st, CAMPI_STUDIO);
    riga["study_id"] = *codice;
    auto id = voce_norvik_importa(s, "hazop_study", std::move(riga), RigaJson::object(), *codice);
    if (!id) return fallisce(id.error());
    if (!*id) continue;
    if (auto r = nodi_norvik_importa(s, *st, **id, *codice); !r) return r;
  }
  return {};
}

// Imports each LOPA scenario under a unique code and links its hazard through mappa_hazard,
// reporting unknown codes. Then it imports the scenario's layers, each linked to a SIF through
// mappa_sif, with unknown SIF codes reported under the scenario code. The first error returns.
EsitoVuoto lopa_norvik_importa(ImportazioneNorvik& s) {
  for (const Json* sc : oggetti_norvik_elenca(campo_norvik(s.dati, "lopa_scenarios"))) {
    const std::string da = valore_norvik_testo(campo_norvik(*sc, "scenario_id"));
    auto codice = codice_norvik_unico(s, "lopa_scenario", "scenario_id", da);
    if (!codice) return fallisce(codice.error());
    codice_cambiato_segnala(s, "lopa_scenario", da, *codice);
    RigaJson riga = campi_norvik_copia(*sc, CAMPI_SCENARIO);
    riga["scenario_id"] = *codice;
    if (std::string h = valore_norvik_testo(campo_norvik(*sc, "hazard_id")); !h.empty()) {
      auto it = s.mappa_hazard.find(h);
      if (it != s.mappa_hazard.end()) riga["hazard_id"] = it->second;
      else riferimento_mancante_segnala(s, "lopa_scenario", *codice, "hazard", h);
    }
    auto id = voce_norvik_importa(s, "lopa_scenario", std::move(riga), RigaJson::object(), *codice);
    if (!id) return fallisce(id.error());
    // A scenario that was not created takes its layers with it.
    if (!*id) continue;

    for (const Json* l : oggetti_norvik_elenca(campo_norvik(*sc, "layers"))) {
      RigaJson strato = campi_norvik_copia(*l, CAMPI_STRATO);
      strato["scenario_id"] = **id;
      strato["sort_order"] = ordine_norvik(*l);
      if (std::string rif = valore_norvik_testo(campo_norvik(*l, "linked_sif_id")); !rif.empty()) {
        auto it = s.mappa_sif.find(rif);
        if (it != s.mappa_sif.end()) strato["linked_sif_id"] = it->second;
        else riferimento_mancante_segnala(s, "lopa_layer", *codice, "sif", rif);
      }
      // Each layer is labelled with its scenario's code. Only its error matters here, not its id.
      auto r = voce_norvik_importa(s, "lopa_layer", std::move(strato), RigaJson::object(), *codice);
      if (!r) return fallisce(r.error());
    }
  }
  return {};
}

}  // namespace qrv::db
