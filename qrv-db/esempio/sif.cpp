// The example's six SIFs made from the cause and effect matrices, their design values and devices, and the
// SIS layers that credit three of them in the LOPA scenarios.
#include <optional>
#include <vector>

#include "qrv-db/esempio/esempio.h"
#include "qrv-db/sif/matrici.h"

namespace qrv::db {

namespace {

// Creates the example's six SIFs from their cause and effect matrices and stores each id in
// ctx.riferimenti under its key. It writes each SIF's extra design values onto its sif row and
// adds one sif_device row per listed device, with sort_order starting at 0. SifEsempio holds one
// SIF and its DispositivoSif list; sif_elenco builds them and esempio_sif consumes them.
// esempio_strati_lopa then adds SIS layers to three LOPA scenarios linked to sif1 to sif3, so
// esempio_sif must run first. Matrices, devices and scenarios are found through esempio_id keys
// such as "ce1", "dev.pt" and "lopa1".
struct DispositivoSif {
  std::string_view sottosistema, dispositivo, tag, condizione;
  std::optional<double> valore;
  int quantita;
  Bilingue testo;  // logic description of the logic subsystem, safe state of the others
};

// chiave is the ctx.riferimenti key, codice is the stored sif_id, and matrice is the key of the
// source matrix. extra is applied to the sif row after creation, and each device's position in
// dispositivi becomes its sort_order.
struct SifEsempio {
  std::string_view chiave, codice, matrice;
  Bilingue titolo, descrizione;
  Json extra;
  std::vector<DispositivoSif> dispositivi;
};

constexpr Bilingue INTERVENTO{"Trip", "Intervento"};
constexpr Bilingue CHIUSA{"Closed", "Chiusa"};
constexpr Bilingue MOTORE_FERMO{"Motor stopped", "Motore fermo"};

// Returns a fresh vector, so esempio_sif may change extra in its copy. Every SIF lists exactly one
// logic device, the row requisiti.cpp reads for logic_description. sif3 and sif5 have no motor
// breaker.
std::vector<SifEsempio> sif_elenco() {
  // Shared motor breaker output for sif1, sif2, sif4 and sif6. Output and logic devices carry no
  // trip value or condition.
  const DispositivoSif motore{"output", "dev.interruttore", "K-100-M", "", std::nullopt, 1, MOTORE_FERMO};
  auto logica = [](std::string_view tag, Bilingue testo) {
    return DispositivoSif{"logic", "dev.ls", tag, "", std::nullopt, 1, testo};
  };
  return {
      {"sif1", "SIF001", "ce1",
       {"High discharge pressure — K-100 trip", "Alta pressione di mandata — blocco di K-100"},
       {"Protects the discharge piping against overpressure: two pressure transmitters in 1oo2, the safety logic "
        "solver, discharge valve SDV-1014 and motor breaker K-100-M in 1oo2.",
        "Protegge la linea di mandata dalla sovrapressione: due trasmettitori di pressione in 1oo2, il logic solver "
        "di sicurezza, la valvola di mandata SDV-1014 e l'interruttore motore K-100-M in 1oo2."},
       {{"input_beta_factor", 0.1},
        {"output_beta_factor", 0.1},
        {"proof_test_interval", 12},
        {"rrf_required", 200},
        {"pfd_formula", "iec61508_b4"},
        {"output_sc_independence", 1}},
       {{"input", "dev.pt", "PT-1012A, PT-1012B", ">", 50, 2, INTERVENTO},
        logica("SIS-LS-01", {"1oo2 of PT-1012A/B above 50 barg", "1oo2 di PT-1012A/B oltre 50 barg"}),
        {"output", "dev.valvola", "SDV-1014", "", std::nullopt, 1, CHIUSA},
        motore}},
      {"sif2", "SIF002", "ce2",
       {"High-high level suction scrubber V-100", "Altissimo livello separatore in aspirazione V-100"},
       {"Stops compressor K-100 before liquid reaches the suction.",
        "Ferma il compressore K-100 prima che il liquido raggiunga l'aspirazione."},
       {{"proof_test_interval", 12}, {"rrf_required", 33}, {"pfd_formula", "iec61508_b4"}},
       {{"input", "dev.lt", "LT-1001", ">=", 80, 1, INTERVENTO},
        logica("SIS-LS-01", {"LT-1001 above 80 %", "LT-1001 oltre l'80 %"}),
        motore}},
      {"sif3", "SIF003", "ce3",
       {"Low-low level discharge separator V-110 (gas blow-by)",
        "Bassissimo livello separatore in mandata V-110 (passaggio di gas)"},
       {"Closes the condensate outlet before the liquid seal is lost. Verified with the extended model: 20-year "
        "mission time and proof test coverage below 100 %.",
        "Chiude lo scarico condense prima che si perda la guardia idraulica. Verificata con il modello esteso: "
        "tempo di missione di 20 anni e copertura del proof test inferiore al 100 %."},
       {{"input_beta_factor", 0.1},
        {"proof_test_interval", 12},
        {"rrf_required", 200},
        {"pfd_formula", "iec61508_b4"},
        {"pfd_model", "extended"},
        {"mission_time_years", 20},
        {"mttr_hours", 8},
        {"input_beta_d", 0.05}},
       {{"input", "dev.lt", "LT-1101A, LT-1101B, LT-1101C", "<=", 10, 3, INTERVENTO},
        logica("SIS-LS-01", {"2oo3 of LT-1101A/B/C below 10 %", "2oo3 di LT-1101A/B/C sotto il 10 %"}),
        {"output", "dev.valvola", "SDV-1104", "", std::nullopt, 1, CHIUSA}}},
      {"sif4", "SIF004", "ce4",
       {"High discharge temperature — K-100 trip", "Alta temperatura di mandata — blocco di K-100"},
       {"Stops compressor K-100 on high discharge temperature after the aftercooler.",
        "Ferma il compressore K-100 per alta temperatura di mandata a valle del refrigerante."},
       {{"proof_test_interval", 24}, {"rrf_required", 20}, {"pfd_formula", "iec61508_b4"}},
       {{"input", "dev.tt", "TT-1022", ">", 165, 1, INTERVENTO},
        logica("SIS-LS-01", {"TT-1022 above 165 °C", "TT-1022 oltre 165 °C"}),
        motore}},
      {"sif5", "SIF005", "ce5",
       {"Flame failure — regeneration heater H-200", "Spegnimento di fiamma — riscaldatore H-200"},
       {"Burner management function in high demand mode: isolates fuel gas on loss of flame. Integrity expressed as "
        "PFH.",
        "Funzione di gestione bruciatore in modo ad alta domanda: intercetta il gas combustibile alla perdita di "
        "fiamma. Integrità espressa come PFH."},
       {{"demand_mode", "high"},
        {"input_beta_factor", 0.1},
        {"output_beta_factor", 0.1},
        {"proof_test_interval", 12},
        {"pfd_formula", "iec61508_b4"}},
       {{"input", "dev.fd", "BE-2001A, BE-2001B", "=", 0, 2, INTERVENTO},
        logica("BMS-LS-02", {"1oo2 loss of flame", "1oo2 perdita di fiamma"}),
        {"output", "dev.ssov", "XV-2011, XV-2012", "", std::nullopt, 2, CHIUSA}}},
      {"sif6", "SIF006", "ce6",
       {"Low lube oil pressure — K-100 trip", "Bassa pressione olio di lubrificazione — blocco di K-100"},
       {"Design to be revised: the pressure switch PS-E1 (type B, SFF below 60 %, HFT 0) is not allowed for any SIL "
        "by the architectural constraint. See MOC-002.",
        "Progetto da rivedere: il pressostato PS-E1 (tipo B, SFF inferiore al 60 %, HFT 0) non è ammesso per alcun "
        "SIL dal vincolo architetturale. Vedi MOC-002."},
       {{"proof_test_interval", 12}, {"rrf_required", 50}, {"pfd_formula", "iec61508_b4"}},
       {{"input", "dev.ps", "PS-1301", "<", 1.2, 1, INTERVENTO},
        logica("SIS-LS-01", {"PS-1301 below 1.2 barg", "PS-1301 sotto 1,2 barg"}),
        motore}},
  };
}

// Systematic capability justification, added only to SIF001's extra.
constexpr Bilingue GIUSTIFICAZIONE_SC{
    "Output subsystem 1oo2 with diverse and independent elements (pneumatic shutdown valve and electrical motor "
    "breaker): the breaker with SC 1 is combined with the valve according to IEC 61508-2 §7.4.3.",
    "Sottosistema di uscita 1oo2 con elementi diversi e indipendenti (valvola di blocco pneumatica e interruttore "
    "motore elettrico): l'interruttore con SC 1 è combinato con la valvola secondo IEC 61508-2 §7.4.3."};

}  // namespace

// For each SIF, creates it from its matrix with code, title and description, records the id,
// updates it with extra, then inserts its devices. A missing matrix or device key stops the build
// with the lookup's error.
EsitoVuoto esempio_sif(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  // The range-for binds the returned vector for the whole loop, so s is a modifiable element of
  // it.
  for (auto& s : sif_elenco()) {
    auto matrice = esempio_id(ctx, s.matrice);
    if (!matrice) return fallisce(matrice.error());
    auto id = sif_da_matrice_crea(c, io, *matrice,
                                  RigaJson{{"sif_id", s.codice},
                                           {"title", testo_lingua(ctx, s.titolo)},
                                           {"description", testo_lingua(ctx, s.descrizione)}});
    if (!id) return fallisce(id.error());
    ctx.riferimenti[std::string(s.chiave)] = *id;
    // Added here because the text depends on the context's language, which sif_elenco does not
    // see.
    if (s.codice == "SIF001") s.extra["sc_justification"] = testo_lingua(ctx, GIUSTIFICAZIONE_SC);
    if (auto r = esempio_riga_aggiorna(c, io, "sif", *id, s.extra); !r) return r;
    int ordine = 0;
    for (const auto& d : s.dispositivi) {
      auto dispositivo = esempio_id(ctx, d.dispositivo);
      if (!dispositivo) return fallisce(dispositivo.error());
      // trip_value is JSON null when valore is empty. For sif1 the sort orders are PT-1012A/B 0,
      // logic 1, SDV-1014 2 and K-100-M 3; ordine restarts at 0 for each SIF.
      Json riga = {{"sif_id", *id},
                   {"device_id", *dispositivo},
                   {"subsystem", d.sottosistema},
                   {"quantity", d.quantita},
                   {"tag_numbers", d.tag},
                   {"trip_value", d.valore ? Json(*d.valore) : Json(nullptr)},
                   {"trip_condition", d.condizione},
                   {"sort_order", ordine++}};
      // testo goes into logic_description for the logic device and into safe_state for inputs and
      // outputs.
      riga[d.sottosistema == "logic" ? "logic_description" : "safe_state"] = testo_lingua(ctx, d.testo);
      if (auto r = esempio_riga_crea(c, io, "sif_device", riga); !r) return fallisce(r.error());
    }
  }
  return {};
}

// Adds a SIS layer to LOPA scenarios lopa1 to lopa3, linked to sif1 to sif3, each with sort_order
// 9 and a fixed design PFD. A PFD of 0.003 gives a reduction of about 333, against the
// rrf_required of 200 set for sif1 and sif3. A PFD of 0.02 gives 50, against 33 for sif2.
EsitoVuoto esempio_strati_lopa(ContestoEsempio& ctx) {
  const std::tuple<std::string_view, std::string_view, double> strati[] = {
      {"lopa1", "sif1", 0.003}, {"lopa2", "sif2", 0.02}, {"lopa3", "sif3", 0.003}};
  for (const auto& [scenario, sif, pfd] : strati) {
    auto scenario_id = esempio_id(ctx, scenario);
    if (!scenario_id) return fallisce(scenario_id.error());
    auto sif_id = esempio_id(ctx, sif);
    if (!sif_id) return fallisce(sif_id.error());
    auto r = esempio_riga_crea(
        ctx.c(), ctx.ingegnere_sis, "lopa_layer",
        {{"scenario_id", *scenario_id},
         {"layer_type", "sis"},
         {"linked_sif_id", *sif_id},
         {"pfd", pfd},
         {"sort_order", 9},
         {"description", testo_lingua(ctx, {"Safety instrumented function (design PFDavg)",
                                            "Funzione strumentata di sicurezza (PFDavg di progetto)"})}});
    if (!r) return fallisce(r.error());
  }
  return {};
}

}  // namespace qrv::db
