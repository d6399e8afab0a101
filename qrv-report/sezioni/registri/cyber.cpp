// The cybersecurity risk register: counts, zones and conduits, risks with their details, and the points
// to follow up from the register summary (see registri.h).
#include <string>

#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/riepilogo.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// Maps the four risk-level codes to register colours, from green for "low" up to red for
// "very_high". Any other code, an empty one included, gets no background.
std::optional<pdf::Colore> colore_livello_cyber(std::string_view livello) {
  if (livello == "low") return REGISTRI_VERDE;
  if (livello == "medium") return REGISTRI_GIALLO;
  if (livello == "high") return REGISTRI_ARANCIO;
  if (livello == "very_high") return REGISTRI_ROSSO;
  return std::nullopt;
}

// Colours a risk's status: open is yellow, mitigated and closed both green, accepted grey. An
// unknown status leaves the cell uncoloured.
std::optional<pdf::Colore> colore_stato_rischio(std::string_view stato) {
  if (stato == "open") return REGISTRI_GIALLO;
  if (stato == "mitigated" || stato == "closed") return REGISTRI_VERDE;
  if (stato == "accepted") return REGISTRI_GRIGIO;
  return std::nullopt;
}

// Uses the hazard table's risk_level enumeration for the labels, so cyber risk levels and hazard
// levels share one set of translated labels.
std::string livello_etichetta(Lingua l, std::string_view livello) {
  return valore_enum_etichetta(l, "hazard", "risk_level", livello);
}

// Yields an empty cell rather than a dash when the column holds no integer, so an unscored
// likelihood or severity leaves its cell blank.
std::string intero_o_vuoto(const RigaJson& r, std::string_view colonna) {
  auto v = valore_intero(r, colonna);
  return v ? intero_testo(*v) : std::string();
}

pdf::blocco::Tabella tabella_zone(const ContestoSezione& ctx, const Righe& zone) {
  // This order fixes both the header order and the cell order, and the background index 5 below
  // (security_level_achieved) depends on it.
  const std::vector<std::string_view> colonne{"code",   "name",        "kind",       "includes_sis", "security_level_target",
                                              "security_level_achieved", "assets", "connections", "description"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "cyber_zone", colonne);
  // Nine widths, one for each entry of colonne, in the same order.
  t.larghezze = {7, 13, 8, 7, 7, 7, 17, 17, 17};
  for (const auto& z : zone) {
    std::vector<std::string> celle;
    for (auto c : colonne) celle.push_back(campo_testo(ctx, "cyber_zone", z, c));
    t.righe.push_back(std::move(celle));
    // One optional background per column, all empty by default, so that rows and backgrounds stay
    // aligned index by index.
    std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
    // Only zones with includes_sis equal to 1 are judged. A missing target or achieved level
    // counts as red. For example, target 3 with achieved 2 is red, and target 2 with achieved 3 is
    // green.
    if (valore_intero(z, "includes_sis") == 1) {
      const auto target = valore_intero(z, "security_level_target");
      const auto raggiunto = valore_intero(z, "security_level_achieved");
      sfondi[5] = target && raggiunto && *raggiunto >= *target ? REGISTRI_VERDE : REGISTRI_ROSSO;
    }
    t.sfondi.push_back(std::move(sfondi));
  }
  return t;
}

// zone maps zone ids to their code text; it is used to show the zone_id column as a code.
pdf::blocco::Tabella tabella_rischi(const ContestoSezione& ctx, const Righe& rischi,
                                    const std::map<std::int64_t, std::string>& zone) {
  const Lingua l = ctx.lingua_testi;
  // Thirteen columns. The backgrounds below use indexes 7 (risk_level), 9 (residual_risk_level),
  // 11 (status) and 12 (review_date), so reordering this list means updating those indexes.
  const std::vector<std::string_view> colonne{"risk_number",     "zone_id",    "threat",   "threat_source",
                                              "vulnerability",   "likelihood", "severity", "risk_level",
                                              "countermeasures", "residual_risk_level", "owner", "status",
                                              "review_date"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "cyber_risk", colonne);
  t.larghezze = {6, 6, 13, 8, 11, 4, 4, 7, 13, 8, 7, 6, 7};
  for (const auto& r : rischi) {
    const std::string livello = testo_colonna(r, "risk_level");
    const std::string residuo = testo_colonna(r, "residual_risk_level");
    const auto prob_residua = valore_intero(r, "residual_likelihood");
    const auto gravita_residua = valore_intero(r, "residual_severity");
    std::string residuo_testo;
    // The residual cell is filled only when both residual likelihood and severity are integers.
    // For example, level "medium" with 2 and 3 reads as the medium label followed by "(2×3)".
    // Otherwise the cell is blank, although index 9 is still coloured from the residual level.
    if (prob_residua && gravita_residua) {
      residuo_testo = livello_etichetta(l, residuo) + " (" + intero_testo(*prob_residua) + "\u00d7" +
                      intero_testo(*gravita_residua) + ")";
    }
    // Cells are listed by hand in column order: zone_id goes through the zone map, likelihood and
    // severity through intero_o_vuoto, risk_level through its label, and the rest through
    // campo_testo.
    t.righe.push_back({campo_testo(ctx, "cyber_risk", r, "risk_number"), utente_colonna_nome(r, zone, "zone_id"),
                       campo_testo(ctx, "cyber_risk", r, "threat"), campo_testo(ctx, "cyber_risk", r, "threat_source"),
                       campo_testo(ctx, "cyber_risk", r, "vulnerability"), intero_o_vuoto(r, "likelihood"),
                       intero_o_vuoto(r, "severity"), livello_etichetta(l, livello),
                       campo_testo(ctx, "cyber_risk", r, "countermeasures"), residuo_testo,
                       campo_testo(ctx, "cyber_risk", r, "owner"), campo_testo(ctx, "cyber_risk", r, "status"),
                       campo_testo(ctx, "cyber_risk", r, "review_date")});
    std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
    sfondi[7] = colore_livello_cyber(livello);
    sfondi[9] = colore_livello_cyber(residuo);
    const std::string stato = testo_colonna(r, "status");
    sfondi[11] = colore_stato_rischio(stato);
    // Closed risks get no review-date colour. The date is cut to its first 10 characters before
    // colore_scadenza judges it.
    if (stato != "closed") sfondi[12] = colore_scadenza(testo_tronca(testo_colonna(r, "review_date"), 10));
    t.sfondi.push_back(std::move(sfondi));
  }
  return t;
}

// The follow-up lines of the summary, in the order of its lists.
std::vector<std::string> punti_aperti(const ContestoSezione& ctx, const db::RiepilogoCyber& r) {
  const Lingua l = ctx.lingua_testi;
  std::vector<std::string> righe;
  // A zone with no achieved level shows the "not assessed" label in place of a number; the target
  // is always printed.
  for (const auto& z : r.zone_sl) {
    righe.push_back(segnaposti_sostituisci(
        testo_traduci(l, "label.cyber.zone_sl"),
        {{"code", z.codice},
         {"name", z.nome},
         {"achieved", z.sl_raggiunto ? intero_testo(*z.sl_raggiunto) : testo_traduci(l, "label.cyber.not_assessed")},
         {"target", intero_testo(z.sl_target)}}));
  }
  // Shows the residual level when one is recorded and falls back to the initial level when it is
  // empty.
  for (const auto& x : r.residuo_alto) {
    righe.push_back(segnaposti_sostituisci(
        testo_traduci(l, "label.cyber.residual_high"),
        {{"number", x.numero},
         {"threat", x.minaccia},
         {"level", livello_etichetta(l, x.livello_residuo.empty() ? x.livello : x.livello_residuo)}}));
  }
  // These two lists fill the same placeholders (number, threat), so one loop walks pointer and key
  // pairs: missing countermeasures first, then missing reviews.
  const std::pair<const std::vector<db::RischioCyber>*, const char*> semplici[] = {
      {&r.senza_contromisure, "label.cyber.no_countermeasures"}, {&r.senza_riesame, "label.cyber.no_review"}};
  for (const auto& [lista, chiave] : semplici) {
    for (const auto& x : *lista) {
      righe.push_back(segnaposti_sostituisci(testo_traduci(l, chiave), {{"number", x.numero}, {"threat", x.minaccia}}));
    }
  }
  // An overdue review without a date fills the date placeholder with an empty string.
  for (const auto& x : r.riesame_scaduto) {
    righe.push_back(segnaposti_sostituisci(
        testo_traduci(l, "label.cyber.review_overdue"),
        {{"number", x.numero},
         {"threat", x.minaccia},
         {"date", x.review_date ? data_testo(ctx.lingua_numeri, *x.review_date) : std::string()}}));
  }
  return righe;
}

}  // namespace

// Zones, risks and the summary are all read before any block is built; the first database error
// fails the whole section.
Esito<std::vector<pdf::SezionePdf>> sezione_registers_cybersecurity(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  auto zone = db::entita_elenca(ctx.connessione, "cyber_zone");
  if (!zone) return fallisce(zone.error());
  auto rischi = db::entita_elenca(ctx.connessione, "cyber_risk");
  if (!rischi) return fallisce(rischi.error());
  auto riepilogo = db::cyber_riepilogo(ctx.connessione);
  if (!riepilogo) return fallisce(riepilogo.error());

  pdf::SezionePdf s;
  s.titolo = testo_traduci(l, "section.registers.cyber");
  // The counts come from the summary, not from the sizes of the zone and risk lists read above.
  s.blocchi.push_back(pdf::blocco::Nota{segnaposti_sostituisci(testo_traduci(l, "label.cyber.counts"),
                                                               {{"zones", intero_testo(riepilogo->zone)},
                                                                {"conduits", intero_testo(riepilogo->condotti)},
                                                                {"risks", intero_testo(riepilogo->rischi)},
                                                                {"open", intero_testo(riepilogo->rischi_aperti)}})});
  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.cyber.zones"), 2});
  // An empty list still gets its heading, followed by the "no items" note.
  if (zone->empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
  } else {
    s.blocchi.push_back(tabella_zone(ctx, *zone));
  }
  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.cyber.risks"), 2});
  if (rischi->empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
  } else {
    // The zone-code map is read only when there are risks to show; a failure here also fails the
    // section.
    auto etichette = righe_per_id(ctx.connessione, "cyber_zone", {"code"});
    if (!etichette) return fallisce(etichette.error());
    s.blocchi.push_back(tabella_rischi(ctx, *rischi, *etichette));
    // Detail blocks follow the table, one per risk, from consequence and affected_sifs and titled
    // by number and threat. dettagli_aggiungi adds nothing for a risk whose columns yield no
    // blocks.
    for (const auto& r : *rischi) {
      dettagli_aggiungi(s.blocchi, ctx, "cyber_risk", r, {"consequence", "affected_sifs"}, "risk_number", "threat");
    }
  }
  s.blocchi.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.cyber.summary"), 2});
  const auto punti = punti_aperti(ctx, *riepilogo);
  if (punti.empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.cyber.no_findings")});
  } else {
    // Builds a Markdown bullet list with "- " before each point, newline-separated and with no
    // trailing newline.
    std::string elenco;
    for (const auto& p : punti) {
      if (!elenco.empty()) elenco += "\n";
      elenco += "- " + p;
    }
    s.blocchi.push_back(pdf::blocco::Markdown{std::move(elenco)});
  }
  // The closing note is added whether or not there are findings.
  s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.cyber.note")});
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

}  // namespace qrv::report
