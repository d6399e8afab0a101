// The example's hazard analysis: the HAZOP study of Unit 100 with its team, nodes and deviations, the
// eight hazards with their review and approval, and the four LOPA scenarios with one layer each.
#include <optional>

#include "qrv-db/esempio/esempio.h"
#include "qrv-db/sif/hazop.h"

namespace qrv::db {

namespace {

// One HAZOP node. `numero` is written as node_number and also forms the registry key
// "nodo.<numero>", which each VoceHazop uses through its `nodo` field to find the node id.
struct NodoEsempio {
  std::string_view numero;
  Bilingue nome;
  std::string_view disegno;
  Bilingue intento;
};

// The array order sets sort_order: N1 gets 0, N2 gets 1 and N3 gets 2.
constexpr NodoEsempio NODI[] = {
    {"N1", {"Suction scrubber V-100", "Separatore in aspirazione V-100"}, "U100-PID-002",
     {"Separate liquids from the feed gas at 8 barg; level controlled by LIC-1001.",
      "Separare i liquidi dal gas di alimentazione a 8 barg; livello regolato da LIC-1001."}},
    {"N2", {"Compressor K-100 and discharge line", "Compressore K-100 e linea di mandata"}, "U100-PID-001",
     {"Compress gas from 8 to 45 barg; discharge temperature below 150 °C after aftercooler E-101.",
      "Comprimere il gas da 8 a 45 barg; temperatura di mandata sotto 150 °C a valle del refrigerante E-101."}},
    {"N3", {"Discharge separator V-110 and condensate outlet", "Separatore in mandata V-110 e scarico condense"},
     "U100-PID-003",
     {"Remove condensate to drum V-120 (design 10 barg) through LV-1101 without gas carry-under.",
      "Scaricare le condense nel serbatoio V-120 (progetto 10 barg) attraverso LV-1101 senza trascinamento di gas."}},
};

// One deviation row of the worksheet. `chiave` is registered in the context so that PROMOSSI and
// SCENARI can refer to the entry. `nodo` must match a NODI number, otherwise the lookup fails with
// internal.error.
struct VoceHazop {
  std::string_view chiave, nodo, parametro, parola_guida;
  int gravita, probabilita;
  std::string_view stato_azione;
  // Months from today for the action due date, where a negative value lies in the past. It is used
  // only when the recommendation is not empty, and nullopt writes no due date.
  std::optional<int> mesi_scadenza;
  Bilingue cause, conseguenze, salvaguardie, raccomandazione;
  std::string_view deviazione;  // written only in Italian; English lets the entity layer compose it
};

// e.pressione_bassa has an empty recommendation in both languages, so it is written with
// action_required 0 and with no owner or due date. Every other entry gets the SIS engineer as
// owner, and all of them except that one carry a month offset.
const VoceHazop VOCI[] = {
    {"e.livello_alto", "N1", "level", "more", 3, 2, "closed", -26,
     {"LV-1001 fails closed; liquid slug from the inlet line.",
      "LV-1001 si blocca chiusa; tappo di liquido dalla linea di ingresso."},
     {"Liquid carry-over into the compressor suction, mechanical damage of K-100 and possible gas release.",
      "Trascinamento di liquido nell'aspirazione del compressore, danni meccanici a K-100 e possibile rilascio di "
      "gas."},
     {"High level alarm LAH-1002 with operator response.",
      "Allarme di alto livello LAH-1002 con intervento dell'operatore."},
     {"Provide an independent high-high level trip of K-100 (SIF002).",
      "Prevedere un blocco indipendente di altissimo livello di K-100 (SIF002)."},
     "Livello alto"},
    {"e.pressione_bassa", "N1", "pressure", "less", 2, 2, "closed", std::nullopt,
     {"Upstream block valve closed.", "Valvola di blocco a monte chiusa."},
     {"Low suction pressure, compressor surge.", "Bassa pressione in aspirazione, pompaggio del compressore."},
     {"Anti-surge control UIC-1005, low suction pressure alarm.",
      "Controllo anti-pompaggio UIC-1005, allarme di bassa pressione in aspirazione."},
     {"", ""},
     "Pressione bassa"},
    {"e.pressione_alta", "N2", "pressure", "more", 4, 3, "closed", -27,
     {"Discharge block valve closed inadvertently; downstream blockage.",
      "Chiusura accidentale della valvola di blocco in mandata; ostruzione a valle."},
     {"Overpressure of the discharge piping above the design pressure of 55 barg, loss of containment and fire.",
      "Sovrapressione della linea di mandata oltre la pressione di progetto di 55 barg, perdita di contenimento e "
      "incendio."},
     {"High pressure alarm PAH-1011; PSV-1015 sized for the fire case only.",
      "Allarme di alta pressione PAH-1011; PSV-1015 dimensionata solo per il caso incendio."},
     {"Confirm the SIL of the high pressure trip by LOPA.", "Confermare con la LOPA il SIL del blocco di alta pressione."},
     "Pressione alta"},
    {"e.temperatura_alta", "N2", "temperature", "more", 2, 3, "in_progress", 1,
     {"Aftercooler E-101 fan failure; recycle valve open for a long time.",
      "Guasto del ventilatore del refrigerante E-101; valvola di riciclo aperta a lungo."},
     {"Damage to compressor valves and seals, gas leak.", "Danni a valvole e tenute del compressore, perdita di gas."},
     {"High temperature alarm TAH-1021.", "Allarme di alta temperatura TAH-1021."},
     {"Provide a high discharge temperature trip (SIF004) and complete its SIL verification.",
      "Prevedere un blocco di alta temperatura di mandata (SIF004) e completarne la verifica SIL."},
     "Temperatura alta"},
    {"e.flusso_inverso", "N2", "flow", "reverse", 2, 2, "open", -1,
     {"Compressor trip with failure of the discharge check valve.",
      "Blocco del compressore con guasto della valvola di non ritorno in mandata."},
     {"Reverse rotation of K-100, mechanical damage.", "Rotazione inversa di K-100, danni meccanici."},
     {"Two check valves in series.", "Due valvole di non ritorno in serie."},
     {"Add the check valves to the inspection plan.", "Inserire le valvole di non ritorno nel piano di ispezione."},
     "Flusso inverso"},
    {"e.livello_basso", "N3", "level", "less", 4, 2, "closed", -27,
     {"LV-1101 fails open.", "LV-1101 si blocca aperta."},
     {"Gas blow-by into condensate drum V-120 (design 10 barg), overpressure and rupture.",
      "Passaggio di gas nel serbatoio condense V-120 (progetto 10 barg), sovrapressione e rottura."},
     {"Low level alarm LAL-1102.", "Allarme di basso livello LAL-1102."},
     {"Provide a low-low level trip closing the condensate outlet (SIF003).",
      "Prevedere un blocco di bassissimo livello che chiuda lo scarico condense (SIF003)."},
     "Livello basso"},
    {"e.composizione", "N3", "composition", "other_than", 3, 1, "closed", -25,
     {"H2S content above design.", "Contenuto di H2S oltre il valore di progetto."},
     {"Toxic exposure during sampling and maintenance.",
      "Esposizione a sostanze tossiche durante campionamenti e manutenzione."},
     {"Fixed gas detection, personal monitors.", "Rilevazione gas fissa, rilevatori personali."},
     {"Review the closed sampling procedure.", "Rivedere la procedura di campionamento a circuito chiuso."},
     "Composizione diversa da quella di progetto"},
};

// A hazard promoted from an existing HAZOP entry. `voce` must name a VOCI key. The row is created
// from the entry, and afterwards its title, description and category are overwritten with the
// values given here.
struct PericoloPromosso {
  std::string_view chiave, voce, categoria;
  Bilingue titolo, descrizione;
};

// Keys hz1 to hz4. The common pass in pericoli_scrivi sets these four hazards to approved by their
// number, so their position in this sequence of keys matters.
constexpr PericoloPromosso PROMOSSI[] = {
    {"hz1", "e.pressione_alta", "Fire & Explosion",
     {"Overpressure of compressor K-100 discharge piping", "Sovrapressione della linea di mandata del compressore K-100"},
     {"Blocked discharge raises the pressure above the 55 barg design pressure of the discharge piping; a leak of "
      "flammable gas may ignite.",
      "La mandata ostruita porta la pressione oltre i 55 barg di progetto della linea di mandata; una perdita di gas "
      "infiammabile può innescarsi."}},
    {"hz2", "e.livello_alto", "Mechanical",
     {"Liquid carry-over into compressor K-100 suction",
      "Trascinamento di liquido nell'aspirazione del compressore K-100"},
     {"High level in V-100 sends liquid to the compressor, with damage to valves and rods and possible loss of "
      "containment.",
      "L'alto livello in V-100 manda liquido al compressore, con danni a valvole e steli e possibile perdita di "
      "contenimento."}},
    {"hz3", "e.livello_basso", "Fire & Explosion",
     {"Gas blow-by from separator V-110 to condensate drum V-120",
      "Passaggio di gas dal separatore V-110 al serbatoio condense V-120"},
     {"Loss of liquid seal lets 45 barg gas into a drum designed for 10 barg.",
      "La perdita della guardia idraulica lascia entrare gas a 45 barg in un serbatoio progettato per 10 barg."}},
    {"hz4", "e.temperatura_alta", "Process Safety",
     {"High discharge temperature of compressor K-100", "Alta temperatura di mandata del compressore K-100"},
     {"Discharge temperature above 165 °C degrades valves and seals and may cause a gas leak.",
      "Una temperatura di mandata oltre 165 °C degrada valvole e tenute e può causare una perdita di gas."}},
};

// A hazard created directly, with its own code, severity, likelihood and status and no HAZOP
// entry.
struct PericoloDiretto {
  std::string_view chiave, codice, categoria;
  int gravita, probabilita;
  std::string_view stato;
  Bilingue luogo, titolo, descrizione;
};

// Keys hz5 to hz8 continue the numbering of PROMOSSI. The common pass does not overwrite the
// status of these hazards, so the status written here is the one they keep. Review follows status:
// hz5 and hz6 are reviewed and approved, hz8 is only reviewed, and hz7 gets neither.
constexpr PericoloDiretto DIRETTI[] = {
    {"hz5", "HZ005", "Fire & Explosion", 4, 3, "approved",
     {"Regeneration heater H-200", "Riscaldatore di rigenerazione H-200"},
     {"Fuel gas accumulation in regeneration heater H-200 firebox",
      "Accumulo di gas combustibile nel focolare del riscaldatore H-200"},
     {"Flame failure with fuel still flowing fills the firebox with gas that may explode on re-ignition.",
      "Lo spegnimento di fiamma con il combustibile ancora in arrivo riempie il focolare di gas, che può esplodere "
      "alla riaccensione."}},
    {"hz6", "HZ006", "Mechanical", 3, 2, "approved",
     {"Compressor K-100 lube oil console", "Console olio di lubrificazione del compressore K-100"},
     {"Bearing failure of K-100 on loss of lube oil", "Guasto dei cuscinetti di K-100 per mancanza di olio di lubrificazione"},
     {"Low lube oil pressure leads to bearing seizure, shaft damage and possible seal failure.",
      "La bassa pressione dell'olio di lubrificazione porta al grippaggio dei cuscinetti, a danni all'albero e a un "
      "possibile cedimento delle tenute."}},
    {"hz7", "HZ007", "Toxic Release", 3, 1, "draft", {"Discharge separator V-110", "Separatore in mandata V-110"},
     {"H2S exposure during sampling at V-110", "Esposizione a H2S durante il campionamento a V-110"},
     {"Sampling with open connections may release gas with H2S above the occupational limit.",
      "Il campionamento con connessioni aperte può rilasciare gas con H2S oltre il limite di esposizione "
      "professionale."}},
    {"hz8", "HZ008", "Security", 4, 1, "review", {"SIS engineering workstation", "Stazione di ingegneria del SIS"},
     {"Unauthorised change of the SIS application program", "Modifica non autorizzata del programma applicativo del SIS"},
     {"A change made from the engineering workstation without MOC could disable one or more SIF.",
      "Una modifica fatta dalla stazione di ingegneria senza MOC potrebbe disattivare una o più SIF."}},
};

// One LOPA scenario. `pericolo` names a hazard key, and `voce` optionally names a HAZOP entry to
// link. Exactly one protection layer of type `tipo_strato` is written for each scenario.
struct ScenarioLopa {
  std::string_view chiave, codice, pericolo;
  std::optional<std::string_view> voce;
  double frequenza;
  int gravita;
  std::string_view stato;
  Bilingue titolo, causa, conseguenza;
  std::string_view tipo_strato;
  Bilingue strato;
};

// lopa4 refers to hz6, which is a direct hazard, so it has no HAZOP entry and `voce` is nullopt.
const ScenarioLopa SCENARI[] = {
    {"lopa1", "LOPA-001", "hz1", "e.pressione_alta", 0.2, 4, "approved",
     {"Blocked discharge of K-100", "Mandata di K-100 ostruita"},
     {"Discharge block valve closed by mistake or downstream blockage",
      "Valvola di blocco in mandata chiusa per errore o ostruzione a valle"},
     {"Rupture of discharge piping, jet fire", "Rottura della linea di mandata, jet fire"}, "alarm_operator",
     {"PAH-1011 with operator response, more than 10 min available",
      "PAH-1011 con intervento dell'operatore, oltre 10 min disponibili"}},
    {"lopa2", "LOPA-002", "hz2", "e.livello_alto", 0.3, 3, "approved",
     {"Liquid carry-over to K-100", "Trascinamento di liquido verso K-100"},
     {"LV-1001 fails closed or liquid slug from the inlet", "LV-1001 bloccata chiusa o tappo di liquido dall'ingresso"},
     {"Compressor damage with gas release", "Danno al compressore con rilascio di gas"}, "alarm_operator",
     {"LAH-1002 with operator response", "LAH-1002 con intervento dell'operatore"}},
    {"lopa3", "LOPA-003", "hz3", "e.livello_basso", 0.2, 4, "approved",
     {"Gas blow-by to V-120", "Passaggio di gas verso V-120"}, {"LV-1101 fails open", "LV-1101 bloccata aperta"},
     {"Overpressure and rupture of V-120", "Sovrapressione e rottura di V-120"}, "alarm_operator",
     {"LAL-1102 with operator response", "LAL-1102 con intervento dell'operatore"}},
    {"lopa4", "LOPA-004", "hz6", std::nullopt, 0.2, 3, "in_progress",
     {"Loss of lube oil to K-100", "Perdita dell'olio di lubrificazione di K-100"},
     {"Running lube oil pump trips or filter blocks", "Blocco della pompa olio in marcia o intasamento del filtro"},
     {"Bearing seizure, seal damage and gas release", "Grippaggio dei cuscinetti, danni alle tenute e rilascio di gas"},
     "bpcs", {"Auto-start of the standby lube oil pump", "Avviamento automatico della pompa olio di riserva"}},
};

// Writes the study, then its members, then its nodes, then its entries. Each later row needs the
// id of an earlier one, so the order cannot change. Node and entry ids are stored in
// ctx.riferimenti for the later passes. Every row is written as the SIS engineer.
EsitoVuoto hazop_scrivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  // The study date is 29 months before today, which places it before the entry due dates offset by
  // -27 to -25 months.
  auto studio = esempio_riga_crea(
      c, io, "hazop_study",
      {{"study_id", "HAZOP-U100"},
       {"title", testo_lingua(ctx, {"HAZOP of Unit 100 — gas compression", "HAZOP dell'Unità 100 — compressione gas"})},
       {"scope", testo_lingua(ctx, {"Suction scrubber V-100, compressor K-100 with aftercooler E-101, discharge "
                                    "separator V-110. Normal operation, start-up and shutdown.",
                                    "Separatore in aspirazione V-100, compressore K-100 con refrigerante E-101, "
                                    "separatore in mandata V-110. Marcia normale, avviamento e fermata."})},
       {"study_date", esempio_data(ctx.oggi, -29, 0)},
       {"status", "approved"},
       {"notes", testo_lingua(ctx, {"Sessions held over three days with operations, process and instrumentation.",
                                    "Sessioni in tre giornate con esercizio, processo e strumentazione."})}});
  if (!studio) return fallisce(studio.error());
  // Four member rows are written, each referencing the study id just created.
  for (const Attore* membro : {&ctx.responsabile_progetto, &ctx.ingegnere_sis, &ctx.verificatore,
                               &ctx.supervisore_esercizio}) {
    auto r = esempio_riga_crea(c, io, "hazop_study_member", {{"study_id", *studio}, {"user_profile_id", membro->id}});
    if (!r) return fallisce(r.error());
  }
  // The post-increment gives each node its array position as sort_order, starting at 0.
  int ordine = 0;
  for (const auto& n : NODI) {
    auto r = esempio_riga_crea(c, io, "hazop_node",
                               {{"study_id", *studio},
                                {"node_number", n.numero},
                                {"name", testo_lingua(ctx, n.nome)},
                                {"design_intent", testo_lingua(ctx, n.intento)},
                                {"drawing_reference", n.disegno},
                                {"sort_order", ordine++}});
    if (!r) return fallisce(r.error());
    ctx.riferimenti["nodo." + std::string(n.numero)] = *r;
  }
  for (const auto& v : VOCI) {
    auto nodo = esempio_id(ctx, "nodo." + std::string(v.nodo));
    if (!nodo) return fallisce(nodo.error());
    // The recommendation is resolved once because it decides action_required, and also whether an
    // owner and a due date are written.
    const std::string raccomandazione = testo_lingua(ctx, v.raccomandazione);
    Json riga = {{"node_id", *nodo},
                 {"parameter", v.parametro},
                 {"guide_word", v.parola_guida},
                 {"possible_causes", testo_lingua(ctx, v.cause)},
                 {"consequences", testo_lingua(ctx, v.conseguenze)},
                 {"existing_safeguards", testo_lingua(ctx, v.salvaguardie)},
                 {"severity", v.gravita},
                 {"likelihood", v.probabilita},
                 {"action_required", raccomandazione.empty() ? 0 : 1},
                 {"recommendation", raccomandazione},
                 {"action_status", v.stato_azione}};
    // In English the deviation key is left out of the row entirely rather than written empty.
    if (ctx.italiano) riga["deviation"] = v.deviazione;
    if (!raccomandazione.empty()) {
      riga["action_owner_id"] = ctx.ingegnere_sis.id;
      // For example, e.temperatura_alta has offset 1, so its in-progress action is due one month
      // after today.
      if (v.mesi_scadenza) riga["action_due_date"] = esempio_data(ctx.oggi, *v.mesi_scadenza, 0);
    }
    auto r = esempio_riga_crea(c, io, "hazop_entry", riga);
    if (!r) return fallisce(r.error());
    ctx.riferimenti[std::string(v.chiave)] = *r;
  }
  return {};
}

// Runs three passes: it promotes four HAZOP entries, creates four hazards directly, then applies
// common fields and review to all eight. The last pass looks up "hz1" to "hz8", so the first two
// passes must have registered exactly those keys.
EsitoVuoto pericoli_scrivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  for (const auto& p : PROMOSSI) {
    auto voce = esempio_id(ctx, p.voce);
    if (!voce) return fallisce(voce.error());
    // Only the entry id is passed in. The title, description and category that the promotion
    // produces are replaced by the update just below.
    auto id = hazard_da_hazop_crea(c, io, *voce);
    if (!id) return fallisce(id.error());
    ctx.riferimenti[std::string(p.chiave)] = *id;
    // When no category has this name, the lookup returns a JSON null, so category_id is written as
    // null rather than the step failing.
    auto categoria = categoria_hazard_id(c, p.categoria);
    if (!categoria) return fallisce(categoria.error());
    if (auto r = esempio_riga_aggiorna(c, io, "hazard", *id,
                                       {{"title", testo_lingua(ctx, p.titolo)},
                                        {"description", testo_lingua(ctx, p.descrizione)},
                                        {"category_id", *categoria}});
        !r) {
      return r;
    }
  }
  for (const auto& p : DIRETTI) {
    auto categoria = categoria_hazard_id(c, p.categoria);
    if (!categoria) return fallisce(categoria.error());
    auto id = esempio_riga_crea(c, io, "hazard",
                                {{"hazard_id", p.codice},
                                 {"title", testo_lingua(ctx, p.titolo)},
                                 {"description", testo_lingua(ctx, p.descrizione)},
                                 {"category_id", *categoria},
                                 {"severity", p.gravita},
                                 {"likelihood", p.probabilita},
                                 {"location", testo_lingua(ctx, p.luogo)},
                                 {"status", p.stato},
                                 {"operating_conditions", testo_lingua(ctx, {"Normal operation", "Marcia normale"})}});
    if (!id) return fallisce(id.error());
    ctx.riferimenti[std::string(p.chiave)] = *id;
  }
  // The bound of 8 matches the four promoted and four direct hazards. Hazards 1 to 4 are set to
  // approved and given start-up conditions, while hazards 5 to 8 keep the status and "Normal
  // operation" written at creation.
  for (int n = 1; n <= 8; ++n) {
    auto id = esempio_id(ctx, "hz" + std::to_string(n));
    if (!id) return fallisce(id.error());
    Json comuni = {
        {"existing_safeguards", testo_lingua(ctx, {"See HAZOP worksheet and LOPA scenarios.", "Vedi foglio HAZOP e scenari LOPA."})},
        {"administrative_controls", testo_lingua(ctx, {"Operating procedures, permit to work, MOC.",
                                                       "Procedure operative, permessi di lavoro, MOC."})},
        {"ppe_requirements", testo_lingua(ctx, {"Flame-retardant clothing, personal gas monitor.",
                                                "Indumenti ignifughi, rilevatore gas personale."})},
        {"environmental_conditions",
         testo_lingua(ctx, {"Outdoor, -10 to +40 °C, Zone 2.", "All'aperto, da -10 a +40 °C, Zona 2."})}};
    if (n <= 4) {
      comuni["status"] = "approved";
      comuni["operating_conditions"] =
          testo_lingua(ctx, {"Normal operation, start-up", "Marcia normale, avviamento"});
    }
    if (auto r = esempio_riga_aggiorna(c, io, "hazard", *id, comuni); !r) return r;
    // Trace by number: n = 1 to 6 get a reviewer, an approver and an approval date 28 months ago.
    // n = 7 gets nothing, so the object stays empty and the write is skipped. n = 8 gets a
    // reviewer only.
    Json revisione = Json::object();
    if (n != 7) revisione["reviewed_by"] = ctx.verificatore.id;
    if (n <= 6) {
      revisione["approved_by"] = ctx.responsabile_progetto.id;
      revisione["approval_date"] = esempio_data(ctx.oggi, -28, 0);
    }
    if (revisione.empty()) continue;
    // These review fields are written through esempio_protetti_scrivi and as the project manager,
    // not as the engineer used for the other rows.
    if (auto r = esempio_protetti_scrivi(c, ctx.responsabile_progetto, "hazard", *id, revisione); !r) return r;
  }
  return {};
}

// Needs both hazard keys and HAZOP entry keys to be registered, so it runs last. Each scenario
// gets one layer with sort_order 0 and a fixed pfd of 0.1.
EsitoVuoto scenari_lopa_scrivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  for (const auto& s : SCENARI) {
    auto pericolo = esempio_id(ctx, s.pericolo);
    if (!pericolo) return fallisce(pericolo.error());
    Json riga = {{"scenario_id", s.codice},
                 {"title", testo_lingua(ctx, s.titolo)},
                 {"hazard_id", *pericolo},
                 {"initiating_cause", testo_lingua(ctx, s.causa)},
                 {"initiating_event_frequency", s.frequenza},
                 {"consequence_description", testo_lingua(ctx, s.conseguenza)},
                 {"severity", s.gravita},
                 {"status", s.stato},
                 {"notes", testo_lingua(ctx, {"Target frequency from the project tolerability criteria.",
                                              "Frequenza target dai criteri di tollerabilità del progetto."})}};
    // hazop_entry_id is set only when the scenario names an entry. Otherwise the key is absent
    // from the row.
    if (s.voce) {
      auto voce = esempio_id(ctx, *s.voce);
      if (!voce) return fallisce(voce.error());
      riga["hazop_entry_id"] = *voce;
    }
    auto id = esempio_riga_crea(c, io, "lopa_scenario", riga);
    if (!id) return fallisce(id.error());
    ctx.riferimenti[std::string(s.chiave)] = *id;
    auto strato = esempio_riga_crea(c, io, "lopa_layer",
                                    {{"scenario_id", *id},
                                     {"layer_type", s.tipo_strato},
                                     {"description", testo_lingua(ctx, s.strato)},
                                     {"pfd", 0.1},
                                     {"sort_order", 0}});
    if (!strato) return fallisce(strato.error());
  }
  return {};
}

}  // namespace

// The order follows the dependencies: HAZOP entries, then hazards (promotion needs entry ids),
// then LOPA scenarios (which need hazard and entry ids). The first failure is returned and the
// steps after it are not run.
EsitoVuoto esempio_analisi_rischi(ContestoEsempio& ctx) {
  if (auto r = hazop_scrivi(ctx); !r) return r;
  if (auto r = pericoli_scrivi(ctx); !r) return r;
  return scenari_lopa_scrivi(ctx);
}

}  // namespace qrv::db
