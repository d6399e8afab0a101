// The evaluation blocks of a SIF chapter: subsystems with their devices, result pairs and formulas, and the
// overall results table. They print the engine's records as they are; nothing is recomputed here.
#include "qrv-report/sezioni/sif/sif.h"

#include <array>

#include "qrv-base/testo.h"

namespace qrv::report {

namespace {

struct Lingue {
  Lingua testi, numeri;
  std::string t(std::string_view chiave) const { return testo_traduci(testi, chiave); }
  std::string dec(double x, unsigned d) const { return numero_decimali_testo(x, d, numeri); }
  std::string sci(double x) const { return numero_scientifico_testo(x, 2, numeri); }
};

std::string sil_n(std::int64_t n) { return "SIL " + intero_testo(n); }

// Appends the blocks of one subsystem: a level-3 title, then either a no-items note or the device
// table, the result pairs and, if the engine gave one, the formula. `alta` picks the high-demand
// field of each pair (PFH, diagnostic interval), and `metrica` names the column and the result.
void sottosistema_blocchi(const Lingue& l, const calc::RisultatoSottosistema& s, bool alta, std::string_view metrica,
                          std::vector<pdf::BloccoPdf>& out) {
  const std::string etichetta = l.t("label.subsystem." + s.sottosistema);
  out.push_back(pdf::blocco::Titolo{etichetta + " \u2014 " + s.voting, 3});
  // An unavailable subsystem and one with no devices print the same way: title and note only, with
  // no table, results or formula.
  if (!s.disponibile || s.dispositivi.empty()) {
    out.push_back(pdf::blocco::Nota{l.t("label.no_items")});
    return;
  }
  pdf::blocco::Tabella t;
  // Six headers, six widths and six cells per row must stay equal in number. The fifth column
  // holds the diagnostic interval in high demand and the test interval T in low demand.
  t.intestazioni = {l.t("label.device"), l.t("label.tag"), l.t("label.quantity"), "\u03bbDU [FIT]",
                    alta ? l.t("label.exposure_hours") : std::string("T [h]"), std::string(metrica)};
  t.larghezze = {30, 18, 8, 14, 12, 18};
  for (const auto& d : s.dispositivi) {
    t.righe.push_back({d.nome, d.tag, intero_testo(d.quantita), l.dec(d.lambdaDuFit, 2),
                       l.dec(alta ? d.intervalloDiagnosticoOreHdm : d.intervalloTestOre, 0),
                       l.sci(alta ? d.pfhDispositivo : d.pfdDispositivo)});
  }
  out.push_back(std::move(t));

  pdf::blocco::Risultati r;
  // Five base pairs always print; the extended and spurious records below append to them in that
  // order.
  r.voci = {{"M / N", intero_testo(s.m) + " / " + intero_testo(s.n)},
            {"k = N\u2212M+1", intero_testo(s.kPfh)},
            {"\u03b2", l.dec(s.beta, 3)},
            {"\u03bbDU [1/h]", l.sci(s.lambdaDuOra)},
            {std::string(metrica) + " " + etichetta, l.sci(alta ? s.pfhSottosistema : s.pfdSottosistema)}};
  // Extended fields only when the engine filled `esteso`; " (= T)" marks a mission time that was
  // not declared.
  if (const auto& e = s.esteso) {
    r.voci.push_back({l.t("label.calc.mission_time"),
                      l.dec(e->tempoMissioneOre, 0) + " h" + (e->tempoMissioneDichiarato ? "" : " (= T)")});
    r.voci.push_back({"MTTR [h]", l.dec(e->mttrOre, 1)});
    r.voci.push_back({"\u03b2_D", l.dec(e->betaD, 3)});
    r.voci.push_back({l.t("label.calc.ptc"), l.dec(e->coperturaProofTestMedia, 1) + " %"});
    r.voci.push_back({"\u03bbDD [1/h]", l.sci(e->lambdaDdOra)});
  }
  // Spurious-trip rates of this subsystem, present only when the engine computed them.
  if (const auto& sp = s.spurio) {
    r.voci.push_back({"\u03bbS [1/h]", l.sci(sp->lambdaSOra)});
    r.voci.push_back({l.t("label.calc.str_hour"), l.sci(sp->strOra)});
  }
  out.push_back(std::move(r));

  // The formula comes from the expansion of the SIF's own metric. The symbolic total is bold after
  // "PFH = " or "PFD = ", and the numeric total follows as a note with the decimal sign of the
  // number language.
  if (const auto& f = alta ? s.espansionePfh : s.espansionePfd) {
    out.push_back(pdf::blocco::Paragrafo{{{std::string(metrica) + " = ", true, false},
                                          {std::string(f->totaleSimbolica()), false, false}}});
    out.push_back(pdf::blocco::Nota{formula_testo_lingua(f->totaleNumerica(), l.numeri)});
  }
}

}  // namespace

// Builds, in order, the three subsystem groups, a results title, the model fields, the model note
// and a one-row summary table. `target` is the required SIL, if any.
std::vector<pdf::BloccoPdf> blocchi_valutazione(Lingua testi, Lingua numeri, const calc::ValutazioneSif& v,
                                                std::optional<std::int64_t> target) {
  const Lingue l{testi, numeri};
  const bool alta = v.modalitaDomanda == calc::ModalitaDomanda::alta;
  const std::string_view metrica = alta ? "PFH" : "PFD";
  std::vector<pdf::BloccoPdf> out;
  // Always three subsystems, by index 0, 1 and 2 of the detail record.
  for (int i = 0; i < 3; ++i) sottosistema_blocchi(l, v.dettaglio.sottosistema(i), alta, metrica, out);

  out.push_back(pdf::blocco::Titolo{l.t("label.results"), 3});
  pdf::blocco::Campi campi;
  campi.voci.push_back({l.t("label.calc.model"),
                        valore_enum_etichetta(testi, "sif", "pfd_model", calc::modello_testo(v.dettaglio.modello))});
  if (const auto& sp = v.dettaglio.spurio) {
    // A computable spurious trip rate prints per year with per hour in brackets; otherwise the
    // "not computable" label takes its place.
    campi.voci.push_back({l.t("label.calc.str"), sp->calcolabile ? l.sci(sp->totaleAnno) + " /a (" +
                                                                       l.sci(sp->totaleOra) + " 1/h)"
                                                                 : l.t("label.calc.str_not_computable")});
    campi.voci.push_back({l.t("field.sif.detected_failures_trip"),
                          l.t(sp->guastiRilevatiIntervento ? "label.yes" : "label.no")});
  }
  out.push_back(std::move(campi));
  // The note describes the model of the SIF's own metric: PFDavg in low demand, PFH in high demand.
  const bool esteso = v.dettaglio.modello == calc::ModelloCalcolo::extended;
  out.push_back(pdf::blocco::Nota{l.t(esteso ? (alta ? "label.calc.extended_note_pfh" : "label.calc.extended_note")
                                             : (alta ? "label.calc.simplified_note_pfh" : "label.calc.simplified_note"))});

  pdf::blocco::Tabella t;
  // Seven headers, seven widths, seven cells and seven backgrounds: a column added to one must be
  // added to all.
  t.intestazioni = {v.etichettaMetrica,
                    l.t("label.required_range"),
                    l.t("field.sil_verification.sil_by_probability"),
                    l.t("field.sil_verification.sil_architecture"),
                    l.t("label.sil_loop"),
                    l.t("field.sil_verification.governing_constraint"),
                    l.t("label.target_met")};
  t.larghezze = {16, 20, 12, 12, 10, 16, 10};
  // A dash without an architectural SIL; 0 prints the "not allowed" text; any other value prints
  // as "SIL n".
  std::string architettura(TRATTINO);
  if (v.silArchitetturale) {
    architettura = *v.silArchitetturale == 0 ? l.t("validation.sil_not_allowed") : sil_n(*v.silArchitetturale);
  }
  // A SIF without a target has nothing to meet: a green "Yes" would read as a passed check.
  std::string raggiunto(TRATTINO);
  std::optional<pdf::Colore> colore_raggiunto;
  if (target) {
    // Met when the required SIL is at most the loop SIL. For example, target 2 and loop 3 give
    // "Yes" on green, while target 3 and loop 2 give "No" on red.
    const bool ok = *target <= static_cast<std::int64_t>(v.silLoop);
    raggiunto = l.t(ok ? "label.yes" : "label.no");
    colore_raggiunto = colore_esadecimale(ok ? 0xd4edda : 0xf8d7da);
  }
  // Trimmed so that an empty unit leaves no trailing space after the value.
  t.righe.push_back({std::string(testo_trim(l.sci(v.valoreMetrica) + " " + v.unitaMetrica)),
                     formula_testo_lingua(v.intervalloRichiesto, l.numeri),
                     sil_n(v.silProbabilistico), architettura, sil_n(v.silLoop),
                     valore_enum_etichetta(testi, "sil_verification", "governing_constraint",
                                           calc::vincolo_testo(v.vincoloDeterminante)),
                     raggiunto});
  // Only the loop SIL cell (by its SIL colour) and the target cell are shaded; the others keep the
  // table's default background.
  t.sfondi.push_back({std::nullopt, std::nullopt, std::nullopt, std::nullopt, colore_sil(v.silLoop), std::nullopt,
                      colore_raggiunto});
  out.push_back(std::move(t));
  return out;
}

}  // namespace qrv::report
