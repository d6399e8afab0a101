// The example's six cause and effect matrices with their inputs and outputs, and the review and approval
// of the first five.
#include <cmath>
#include <optional>
#include <vector>

#include "qrv-db/esempio/esempio.h"

namespace qrv::db {

namespace {

// One input or output of a matrix: inputs carry a trip condition, value, unit and range, outputs
// only an action. Built through ingresso and uscita.
struct IoEsempio {
  std::string_view tipo, tag, modello, condizione;
  std::optional<double> valore;
  std::string_view unita, campo, azione;
};

// One cause and effect matrix: chiave is the registry key that receives its row id, and pericolo
// the registry key of its hazard. The times may be absent. approvata decides both the status and
// whether review and approval are written.
struct MatriceEsempio {
  std::string_view chiave, codice, pericolo;
  std::optional<double> tempo_risposta, tempo_sicurezza;
  std::string_view voto_ingressi, voto_logica, voto_uscite;
  int intervallo_prova;
  bool approvata;
  Bilingue causa, ingressi, logica, effetto, conseguenza, uscite, stato_sicuro;
  std::vector<IoEsempio> io;
};

// An input leaves the action empty; its value always exists.
constexpr IoEsempio ingresso(std::string_view tag, std::string_view modello, std::string_view condizione, double valore,
                             std::string_view unita, std::string_view campo) {
  return {"input", tag, modello, condizione, valore, unita, campo, ""};
}
// An output has no trip value (stored as JSON null) and empty condition, unit and range fields.
constexpr IoEsempio uscita(std::string_view tag, std::string_view modello, std::string_view azione) {
  return {"output", tag, modello, "", std::nullopt, "", "", azione};
}
// The shutdown valve model shared by SDV-1014 and SDV-1104.
constexpr std::string_view VALVOLA = "BV-T/SRA-P/SOV-32";
constexpr Bilingue UNO_SU_UNO{"1oo1", "1oo1"};
constexpr Bilingue MOTORE{"K-100-M", "K-100-M"};
constexpr Bilingue FERMA_MOTORE{"Trip motor K-100-M", "Fermare il motore K-100-M"};
constexpr Bilingue COMPRESSORE_FERMO{"Compressor stopped", "Compressore fermo"};

// Six matrices, each linked to hazard keys hz1 to hz6. These keys must already be registered,
// which esempio_popola ensures by running esempio_analisi_rischi first. CE-006 is the only draft
// and the only one without a process safety time.
const MatriceEsempio MATRICI[] = {
    {"ce1", "CE-001", "hz1", 3, 10, "1oo2", "1oo1", "1oo2", 12, true,
     {"High discharge pressure of K-100", "Alta pressione di mandata di K-100"},
     {"PT-1012A/B, trip at 50 barg", "PT-1012A/B, intervento a 50 barg"},
     {"1oo2: either transmitter above the setpoint trips the function",
      "1oo2: un trasmettitore oltre la soglia fa intervenire la funzione"},
     {"Close SDV-1014 and trip motor K-100-M", "Chiudere SDV-1014 e fermare il motore K-100-M"},
     {"Discharge piping overpressure, loss of containment", "Sovrapressione della linea di mandata, perdita di contenimento"},
     {"SDV-1014 closed or K-100-M stopped (1oo2)", "SDV-1014 chiusa oppure K-100-M fermo (1oo2)"},
     {"Compressor stopped, discharge isolated", "Compressore fermo, mandata isolata"},
     {ingresso("PT-1012A", "PT-S2", ">", 50, "barg", "0-70 barg"), ingresso("PT-1012B", "PT-S2", ">", 50, "barg", "0-70 barg"),
      uscita("SDV-1014", VALVOLA, "CLOSE"), uscita("K-100-M", "MCB-UV", "TRIP")}},
    {"ce2", "CE-002", "hz2", 10, 120, "1oo1", "1oo1", "1oo1", 12, true,
     {"High-high level in suction scrubber V-100", "Altissimo livello nel separatore in aspirazione V-100"},
     {"LT-1001, trip at 80 %", "LT-1001, intervento all'80 %"}, UNO_SU_UNO, FERMA_MOTORE,
     {"Liquid carry-over into the compressor", "Trascinamento di liquido nel compressore"}, MOTORE, COMPRESSORE_FERMO,
     {ingresso("LT-1001", "LT-R2", ">=", 80, "%", "0-100 %"), uscita("K-100-M", "MCB-UV", "TRIP")}},
    {"ce3", "CE-003", "hz3", 15, 60, "2oo3", "1oo1", "1oo1", 12, true,
     {"Low-low level in discharge separator V-110", "Bassissimo livello nel separatore in mandata V-110"},
     {"LT-1101A/B/C, trip at 10 %", "LT-1101A/B/C, intervento al 10 %"}, {"2oo3", "2oo3"},
     {"Close condensate outlet SDV-1104", "Chiudere lo scarico condense SDV-1104"},
     {"Gas blow-by into V-120", "Passaggio di gas in V-120"}, {"SDV-1104", "SDV-1104"},
     {"Condensate outlet closed", "Scarico condense chiuso"},
     {ingresso("LT-1101A", "LT-R2", "<=", 10, "%", "0-100 %"), ingresso("LT-1101B", "LT-R2", "<=", 10, "%", "0-100 %"),
      ingresso("LT-1101C", "LT-R2", "<=", 10, "%", "0-100 %"), uscita("SDV-1104", VALVOLA, "CLOSE")}},
    {"ce4", "CE-004", "hz4", 30, 300, "1oo1", "1oo1", "1oo1", 24, true,
     {"High discharge temperature of K-100", "Alta temperatura di mandata di K-100"},
     {"TT-1022, trip at 165 °C", "TT-1022, intervento a 165 °C"}, UNO_SU_UNO, FERMA_MOTORE,
     {"Damage to valves and seals, gas leak", "Danni a valvole e tenute, perdita di gas"}, MOTORE, COMPRESSORE_FERMO,
     {ingresso("TT-1022", "TT-S2", ">", 165, "°C", "0-250 °C"), uscita("K-100-M", "MCB-UV", "TRIP")}},
    {"ce5", "CE-005", "hz5", 1, 4, "1oo2", "1oo1", "1oo2", 12, true,
     {"Flame failure in regeneration heater H-200", "Spegnimento di fiamma nel riscaldatore H-200"},
     {"BE-2001A/B flame detectors", "Rilevatori di fiamma BE-2001A/B"},
     {"1oo2: loss of flame on either detector", "1oo2: perdita di fiamma su un rilevatore"},
     {"Close fuel gas valves XV-2011 and XV-2012", "Chiudere le valvole del gas combustibile XV-2011 e XV-2012"},
     {"Fuel accumulation in the firebox, explosion", "Accumulo di combustibile nel focolare, esplosione"},
     {"XV-2011 / XV-2012 closed (1oo2)", "XV-2011 / XV-2012 chiuse (1oo2)"},
     {"Fuel gas isolated", "Gas combustibile intercettato"},
     {ingresso("BE-2001A", "FD-UVIR", "=", 0, "", ""), ingresso("BE-2001B", "FD-UVIR", "=", 0, "", ""),
      uscita("XV-2011", "SSOV-A", "CLOSE"), uscita("XV-2012", "SSOV-A", "CLOSE")}},
    {"ce6", "CE-006", "hz6", 5, std::nullopt, "1oo1", "1oo1", "1oo1", 12, false,
     {"Low lube oil pressure of K-100", "Bassa pressione dell'olio di lubrificazione di K-100"},
     {"PS-1301, trip at 1.2 barg", "PS-1301, intervento a 1,2 barg"}, UNO_SU_UNO, FERMA_MOTORE,
     {"Bearing seizure and seal damage", "Grippaggio dei cuscinetti e danni alle tenute"}, MOTORE, COMPRESSORE_FERMO,
     {ingresso("PS-1301", "PS-E1", "<", 1.2, "barg", "0-6 barg"), uscita("K-100-M", "MCB-UV", "TRIP")}},
};

// A missing or non-finite number becomes JSON null. CE-006's absent process safety time is stored
// as null. The flame detectors' trip value 0 is finite and stays 0.
Json reale_o_null(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? Json(*v) : Json(nullptr);
}

}  // namespace

// Creates each matrix as the SIS engineer, registers its id, writes review and approval for
// approved ones, then adds its input and output rows.
EsitoVuoto esempio_matrici_ce(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  for (const auto& m : MATRICI) {
    // A hazard key missing from the registry stops the step with that lookup's error.
    auto pericolo = esempio_id(ctx, m.pericolo);
    if (!pericolo) return fallisce(pericolo.error());
    // The safe state text is computed once because it fills both the matrix row and each output
    // row's action description.
    const std::string stato_sicuro = testo_lingua(ctx, m.stato_sicuro);
    auto id = esempio_riga_crea(
        c, io, "ce_matrix",
        {{"matrix_id", m.codice},
         {"hazard_id", *pericolo},
         {"cause_description", testo_lingua(ctx, m.causa)},
         {"cause_type", testo_lingua(ctx, {"Process deviation", "Deviazione di processo"})},
         {"input_description", testo_lingua(ctx, m.ingressi)},
         {"input_logic_description", testo_lingua(ctx, m.logica)},
         {"effect_description", testo_lingua(ctx, m.effetto)},
         {"consequence_if_no_action", testo_lingua(ctx, m.conseguenza)},
         {"output_description", testo_lingua(ctx, m.uscite)},
         {"safe_state_description", stato_sicuro},
         {"sif_required", 1},
         {"response_time_required", reale_o_null(m.tempo_risposta)},
         {"process_safety_time", reale_o_null(m.tempo_sicurezza)},
         {"input_voting_required", m.voto_ingressi},
         {"logic_voting_required", m.voto_logica},
         {"output_voting_required", m.voto_uscite},
         {"proof_test_interval", m.intervallo_prova},
         {"maintenance_requirements", testo_lingua(ctx, {"Proof test at the stated interval; bypass only under U100-PRO-002.",
                                                         "Proof test all'intervallo indicato; bypass solo secondo U100-PRO-002."})},
         {"status", m.approvata ? "approved" : "draft"},
         {"related_drawings", "U100-PID-001, U100-PID-002, U100-PID-003"},
         {"related_procedures", "U100-PRO-001, U100-PRO-002"}});
    if (!id) return fallisce(id.error());
    // Later steps find this matrix through its key, e.g. "ce1".
    ctx.riferimenti[std::string(m.chiave)] = *id;
    if (m.approvata) {
      // Approved matrices get the verifier as reviewer and the project manager as approver,
      // written as the project manager. The row was already created with status "approved". CE-006
      // skips this.
      if (auto r = esempio_protetti_scrivi(c, ctx.responsabile_progetto, "ce_matrix", *id,
                                           {{"reviewed_by", ctx.verificatore.id},
                                            {"approved_by", ctx.responsabile_progetto.id},
                                            {"approval_date", esempio_data(ctx.oggi, -27, 0)}});
          !r) {
        return r;
      }
    }
    // Each input or output row points to its matrix by the id just created.
    for (const auto& p : m.io) {
      // Every entry is built by ingresso or uscita, so exactly one of these flags is true. Inputs
      // take the matrix's input text, outputs its effect text.
      const bool ingresso = p.tipo == "input";
      const bool uscita = p.tipo == "output";
      auto r = esempio_riga_crea(
          c, io, "ce_io",
          {{"matrix_id", *id},
           {"io_type", p.tipo},
           {"tag_number", p.tag},
           {"model", p.modello},
           {"trip_condition", p.condizione},
           {"trip_value", reale_o_null(p.valore)},
           {"units", p.unita},
           {"input_range", p.campo},
           {"action_type", p.azione},
           {"manufacturer", "Generic"},
           {"description", testo_lingua(ctx, ingresso ? m.ingressi : m.effetto)},
           {"device_type", testo_lingua(ctx, ingresso ? Bilingue{"Transmitter", "Trasmettitore"}
                                                      : Bilingue{"Final element", "Elemento finale"})},
           {"signal_type", ingresso ? "4-20 mA HART" : "24 VDC DO"},
           {"normal_position", ingresso ? "" : testo_lingua(ctx, {"Open / running", "Aperta / in marcia"})},
           {"fail_safe_position", ingresso ? "" : testo_lingua(ctx, {"Closed / stopped", "Chiusa / fermo"})},
           {"accuracy", ingresso ? "±0.5 %" : ""},
           {"action_description", uscita ? stato_sicuro : ""},
           {"is_safety_related", 1}});
      // A failed input or output row stops the step, leaving the rows created so far in the file.
      if (!r) return fallisce(r.error());
    }
  }
  return {};
}

}  // namespace qrv::db
