// Library devices, SIFs and SIF devices of the Norvik import, and the SIF code assignment.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "qrv-base/regex.h"
#include "qrv-db/importa_norvik/codici.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"
#include "qrv-db/regole/codici.h"

namespace qrv::db {

namespace {

// Keys copied from the matching device_library entry into the device row. Only keys the entry
// holds are copied. device_type is overwritten afterwards with the subsystem the device is used
// in.
constexpr std::string_view CAMPI_DISPOSITIVO[] = {
    "device_type",      "manufacturer",      "model",          "description",        "part_number",
    "firmware_version", "is_composite",      "arch_type",      "route",              "hft",
    "lambda_sd",        "lambda_su",         "lambda_dd",      "lambda_du",          "sff_hft0",
    "sff_sil",          "sff_sil_manual",    "operational_years", "operational_hours", "confidence_level",
    "proven_in_use_standard", "pfd_value",   "lambda_d",       "test_interval",      "mtbf_hours",
    "lambda_du_hdm",    "diagnostic_test_interval_hours_hdm", "pfh_value_hdm", "sil_capable", "certification",
    "certificate_number", "certification_body", "certificate_expiry", "systematic_capability",
    "proof_test_coverage"};

// Keys copied from each SIF entry. sif_id is not among them: it is set from the assigned code,
// never from the export.
constexpr std::string_view CAMPI_SIF[] = {
    "title",        "description",   "sil_target",       "sil_achieved",      "demand_mode",
    "input_voting", "logic_voting",  "output_voting",    "pfd_total",         "rrf_required",
    "rrf_achieved", "proof_test_interval", "input_beta_factor", "logic_beta_factor", "output_beta_factor",
    "status"};

// Per-entry keys copied into each sif_device row. The link columns and sort_order are added by the
// importer.
constexpr std::string_view CAMPI_SIF_DISPOSITIVO[] = {"quantity",          "tag_numbers", "trip_value",
                                                      "trip_condition",    "logic_description", "safe_state"};

// tipo is the subsystem name written to device_type and subsystem. chiave is the array key under a
// SIF that lists its devices for that subsystem.
struct SottosistemaSif {
  const char* tipo;
  const char* chiave;
};
// This order (input, logic, output) fixes the order in which device and sif_device rows are
// written.
constexpr SottosistemaSif SOTTOSISTEMI_SIF[] = {
    {"input", "input_devices"}, {"logic", "logic_devices"}, {"output", "output_devices"}};

const Regex& sif_codice_numerato_regex() {
  // Group 1 is an optional two-part prefix, group 2 exactly three digits. "P1-U2-SIF007" gives
  // "P1-U2-" and "007". "SIF012" gives "" and "012". "SIF1000" does not match.
  static const Regex r(R"(^((?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?)SIF(\d{3})$)");
  return r;
}

const Regex& sif_prefisso_regex() {
  // Anchored only at the start, so "P1-U2-anything" still yields the prefix "P1-U2-". A text
  // without such a start gives no prefix.
  static const Regex r(R"(^([A-Z0-9]{1,10}-[A-Z0-9]{1,10}-))");
  return r;
}

}  // namespace

// A repeated code returns here, so its number is never recorded twice. A code not of the numbered
// shape stays in codici only: it blocks reuse of that exact text but adds no number.
void CodiciSifPresi::aggiungi(const std::string& codice) {
  if (!codici.insert(codice).second) return;
  auto g = sif_codice_numerato_regex().cattura(codice);
  if (!g || g->size() < 3) return;
  const std::string& cifre = (*g)[2];
  unsigned n = 0;
  auto [p, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), n);
  // \d also takes digits of other scripts: such a code is kept but carries no number.
  if (ec == std::errc() && p == cifre.data() + cifre.size()) numeri[(*g)[1]].insert(n);
}

// An unknown prefix gets a shared static empty set, so the caller always receives a valid
// reference.
const std::set<unsigned>& numeri_sif_prefisso(const CodiciSifPresi& presi, const std::string& prefisso) {
  static const std::set<unsigned> nessuno;
  auto it = presi.numeri.find(prefisso);
  return it == presi.numeri.end() ? nessuno : it->second;
}

// Pads to at least three digits: ("P1-U2-", 7) gives "P1-U2-SIF007". 1234 gives "SIF1234", which
// the numbered pattern does not match, so aggiungi keeps it without a number.
std::string codice_sif(const std::string& prefisso, unsigned numero) {
  std::string cifre = std::to_string(numero);
  if (cifre.size() < 3) cifre.insert(0, 3 - cifre.size(), '0');
  return prefisso + "SIF" + cifre;
}

// Free means no code with exactly this text has been taken, whether kept from the export or
// assigned.
bool codice_sif_libero(const CodiciSifPresi& presi, const std::string& prefisso, unsigned numero) {
  return !presi.codici.contains(codice_sif(prefisso, numero));
}

// Returns one slot per input, in input order; nullopt where no free number was found. Every export
// code is kept or refused in the first pass before any number is chosen, so a new number never
// takes a code a later entry already carries.
std::vector<std::optional<std::string>> codici_sif_assegna(const std::vector<std::string>& codici_export) {
  std::vector<std::optional<std::string>> finali(codici_export.size());
  CodiciSifPresi presi;
  for (std::size_t i = 0; i < codici_export.size(); ++i) {
    const std::string& c = codici_export[i];
    // Only the first entry with a given accepted code keeps it. A later duplicate, and any code
    // the pattern refuses, is renumbered in the second pass.
    if (codice_sif_regex().corrisponde_tutto(c) && !presi.codici.contains(c)) {
      presi.aggiungi(c);
      finali[i] = c;
    }
  }
  for (std::size_t i = 0; i < codici_export.size(); ++i) {
    if (finali[i]) continue;
    std::string prefisso;
    // The renumbered code keeps the prefix the export code started with. Without one it becomes a
    // plain "SIF" code.
    if (auto g = sif_prefisso_regex().cattura(codici_export[i]); g && g->size() > 1) prefisso = (*g)[1];
    const auto& numeri = numeri_sif_prefisso(presi, prefisso);
    // m is the highest number already taken under this prefix, or 0 when none is, and is given to
    // the search as its start.
    const unsigned m = numeri.empty() ? 0 : *numeri.rbegin();
    auto scelto = numero_libero_cerca(m, [&](unsigned n) { return codice_sif_libero(presi, prefisso, n); });
    if (!scelto) continue;
    finali[i] = codice_sif(prefisso, *scelto);
    // Recording the new code raises this prefix's highest number for the next entry, and blocks
    // the exact text.
    presi.aggiungi(*finali[i]);
  }
  return finali;
}

// Writes one device row per (manufacturer, model, subsystem) that a SIF refers to and the library
// describes. It fills s.mappa_dispositivi, which sif_norvik_importa reads, so it must run first.
EsitoVuoto dispositivi_norvik_importa(ImportazioneNorvik& s) {
  // emplace keeps the first library entry for a repeated (manufacturer, model) pair.
  std::map<std::pair<std::string, std::string>, const Json*> libreria;
  for (const Json* d : oggetti_norvik_elenca(campo_norvik(s.dati, "device_library"))) {
    libreria.emplace(std::make_pair(campo_norvik_testo(*d, "manufacturer"), campo_norvik_testo(*d, "model")), d);
  }
  // The composite warning is raised once per model, even when the model is written for several
  // subsystems.
  std::set<std::pair<std::string, std::string>> compositi_segnalati;
  for (const Json* sif : oggetti_norvik_elenca(campo_norvik(s.dati, "sifs"))) {
    for (const auto& sotto : SOTTOSISTEMI_SIF) {
      for (const Json* voce : oggetti_norvik_elenca(campo_norvik(*sif, sotto.chiave))) {
        std::string produttore = campo_norvik_testo(*voce, "device_manufacturer");
        std::string modello = campo_norvik_testo(*voce, "device_model");
        // The subsystem is part of the key: a model used as both input and output becomes two rows
        // with different device_type.
        auto chiave = std::make_tuple(produttore, modello, std::string(sotto.tipo));
        // Only written devices are in the map. A triple whose item was skipped is tried again at
        // its next reference.
        if (s.mappa_dispositivi.contains(chiave)) continue;
        auto trovato = libreria.find({produttore, modello});
        // A device missing from the library is not written. The SIF step later warns
        // device_not_found for it.
        if (trovato == libreria.end()) continue;
        const Json& d = *trovato->second;

        RigaJson riga = campi_norvik_copia(d, CAMPI_DISPOSITIVO);
        const std::string tipo_libreria = campo_norvik_testo(d, "device_type");
        if (tipo_libreria != sotto.tipo) {
          avviso_aggiungi(s, "device_type_changed",
                          {{"from", tipo_libreria}, {"manufacturer", produttore}, {"model", modello}, {"to", sotto.tipo}});
        }
        riga["device_type"] = sotto.tipo;
        const Json* composito = campo_norvik(d, "is_composite");
        // Only a JSON true counts. A text "true" raises no warning.
        if (composito && composito->is_boolean() && composito->get<bool>() &&
            compositi_segnalati.emplace(produttore, modello).second) {
          avviso_aggiungi(s, "composite_without_components", {{"manufacturer", produttore}, {"model", modello}});
        }
        auto id = voce_norvik_importa(s, "device", std::move(riga), RigaJson::object(), produttore + " " + modello);
        // A refused item comes back as an empty id and is skipped. An error here stops the whole
        // step.
        if (!id) return fallisce(id.error());
        if (*id) s.mappa_dispositivi.emplace(std::move(chiave), **id);
      }
    }
  }
  return {};
}

// Writes SIFs in export order under the codes from codici_sif_assegna, links at most one matrix to
// each, then writes their sif_device rows. It reads mappa_matrici and mappa_dispositivi, so it
// runs after those steps.
EsitoVuoto sif_norvik_importa(ImportazioneNorvik& s) {
  auto voci = oggetti_norvik_elenca(campo_norvik(s.dati, "sifs"));
  std::vector<std::string> codici_export;
  codici_export.reserve(voci.size());
  for (const Json* v : voci) codici_export.push_back(campo_norvik_testo(*v, "sif_id"));
  auto finali = codici_sif_assegna(codici_export);

  for (std::size_t i = 0; i < voci.size(); ++i) {
    const Json& v = *voci[i];
    const std::string& da = codici_export[i];
    if (!finali[i]) {
      avviso_aggiungi(s, "skipped", {{"code", da}, {"entity", "sif"}, {"error", "norvik.no_free_code"}});
      continue;
    }
    const std::string& codice = *finali[i];
    codice_cambiato_segnala(s, "sif", da, codice);
    RigaJson riga = campi_norvik_copia(v, CAMPI_SIF);
    riga["sif_id"] = codice;

    std::optional<std::int64_t> matrice;
    // Each matrix is linked to at most one SIF. A later SIF naming an already linked matrix gets a
    // warning and no link.
    if (std::string rif = campo_norvik_testo(v, "cause_effect_matrix_id"); !rif.empty()) {
      auto it = s.mappa_matrici.find(rif);
      if (it == s.mappa_matrici.end()) {
        riferimento_mancante_segnala(s, "sif", codice, "ce_matrix", rif);
      } else if (s.matrici_collegate.contains(it->second)) {
        avviso_aggiungi(s, "matrix_already_linked", {{"code", codice}, {"matrix", rif}});
      } else {
        matrice = it->second;
        riga["ce_matrix_id"] = it->second;
      }
    }
    voting_norvik_normalizza(s, "sif", codice, riga, {"input_voting", "logic_voting", "output_voting"});
    // created_by is passed as an after-insert value. An unresolved user leaves it out.
    auto id = voce_norvik_importa(s, "sif", std::move(riga), utenti_colonne_norvik(s, v, {{"created_by", "created_by"}}),
                                  codice);
    if (!id) return fallisce(id.error());
    if (!*id) continue;
    // Keyed by the export code, not the assigned one. With duplicate export codes, emplace keeps
    // the first SIF.
    s.mappa_sif.emplace(da, **id);
    // Marked only after the SIF row exists, so a skipped SIF never claims the matrix.
    if (matrice) s.matrici_collegate.insert(*matrice);

    for (const auto& sotto : SOTTOSISTEMI_SIF) {
      // posizione counts every listed entry, found or not, so sort_order keeps export positions
      // with gaps. With entries 0, 1 and 2 where 1 is missing, the rows get 0 and 2.
      std::int64_t posizione = 0;
      for (const Json* voce : oggetti_norvik_elenca(campo_norvik(v, sotto.chiave))) {
        const std::int64_t ordine = posizione++;
        std::string produttore = campo_norvik_testo(*voce, "device_manufacturer");
        std::string modello = campo_norvik_testo(*voce, "device_model");
        auto d = s.mappa_dispositivi.find(std::make_tuple(produttore, modello, std::string(sotto.tipo)));
        if (d == s.mappa_dispositivi.end()) {
          avviso_aggiungi(s, "device_not_found", {{"code", codice}, {"manufacturer", produttore}, {"model", modello}});
          continue;
        }
        RigaJson rd = campi_norvik_copia(*voce, CAMPI_SIF_DISPOSITIVO);
        rd["sif_id"] = **id;
        rd["device_id"] = d->second;
        rd["subsystem"] = sotto.tipo;
        rd["sort_order"] = ordine;
        // A refused sif_device row is skipped on its own; the SIF and its other devices stay.
        auto r = voce_norvik_importa(s, "sif_device", std::move(rd), RigaJson::object(), codice);
        if (!r) return fallisce(r.error());
      }
    }
  }
  return {};
}

}  // namespace qrv::db
