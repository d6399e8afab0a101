// The lifecycle and document register sections (see registri.h).
#include "qrv-report/sezioni/registri.h"

#include "qrv-base/tempo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// Builds a section titled from the translation key, with the table as its only block.
pdf::SezionePdf sezione_tabella(const ContestoSezione& ctx, std::string_view chiave_titolo, pdf::blocco::Tabella t) {
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, chiave_titolo);
  s.blocchi.push_back(std::move(t));
  return s;
}

}  // namespace

Esito<std::vector<pdf::SezionePdf>> sezione_verifications_overview(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  auto sif = db::entita_elenca(ctx.connessione, "sif");
  if (!sif) return fallisce(sif.error());
  // Only revisions with is_current = 1 are read; the map below picks one per SIF.
  auto revisioni = righe_filtrate(ctx.connessione, "sil_verification", {{"is_current", 1}});
  if (!revisioni) return fallisce(revisioni.error());
  // The empty check comes after both reads, so a failed revision read is still reported when there
  // are no SIFs.
  if (sif->empty()) return sezione_senza_elementi(ctx, "section.verifications.overview");
  // The list runs from the highest revision down: the first one met for a SIF is the one shown, so that
  // after a pull left two current revisions the overview agrees with the SIF report.
  std::map<std::int64_t, const RigaJson*> corrente;
  for (const auto& r : *revisioni) {
    // Revisions without an integer sif_id are skipped.
    if (auto id = valore_intero(r, "sif_id")) corrente.try_emplace(*id, &r);
  }
  pdf::blocco::Tabella t;
  t.intestazioni = {testo_traduci(l, "field.sif.sif_id"),
                    testo_traduci(l, "field.sif.title"),
                    testo_traduci(l, "field.sif.demand_mode"),
                    testo_traduci(l, "field.sif.sil_target"),
                    testo_traduci(l, "field.sil_verification.sil_by_probability"),
                    testo_traduci(l, "field.sil_verification.sil_architecture"),
                    testo_traduci(l, "field.sif.sil_achieved"),
                    testo_traduci(l, "field.sil_verification.probability_metric_value"),
                    testo_traduci(l, "label.current_revision"),
                    testo_traduci(l, "label.approved")};
  // The ten widths match the ten headers in order.
  t.larghezze = {10, 22, 9, 7, 9, 9, 8, 11, 7, 8};
  const std::string trattino(TRATTINO);
  for (const auto& s : *sif) {
    // v stays null when the SIF has no id or no current revision. Its revision cells then show a
    // dash, and "approved" stays empty.
    const RigaJson* v = nullptr;
    if (auto id = valore_intero(s, "id")) {
      if (auto it = corrente.find(*id); it != corrente.end()) v = it->second;
    }
    const auto target = valore_intero(s, "sil_target");
    const auto raggiunto = valore_intero(s, "sil_achieved");
    // Unlike the other cells, approvato starts empty rather than as a dash.
    std::string architettura = trattino, metrica = trattino, revisione = trattino, approvato;
    std::string probabilistico = trattino;
    std::optional<pdf::Colore> colore_approvato, colore_raggiunto;
    if (v) {
      probabilistico = sil_testo_o_trattino(valore_intero(*v, "sil_by_probability"));
      if (auto a = valore_intero(*v, "sil_architecture")) {
        // An architecture value of 0 shows the translated "not allowed" text instead of a SIL.
        architettura = *a == 0 ? testo_traduci(l, "validation.sil_not_allowed") : sil_testo_o_trattino(a);
      }
      // The metric is formatted only when the JSON value is a number; any other value leaves the
      // dash.
      if (auto it = v->find("probability_metric_value"); it != v->end() && it->is_number()) {
        metrica = numero_scientifico_testo(it->get<double>(), 2, ctx.lingua_numeri);
      }
      revisione = testo_colonna(*v, "revision_number");
      approvato = campo_testo(ctx, "sil_verification", *v, "approved");
      // approved = 1 is green, any other integer is red, and an absent value leaves the cell
      // uncoloured.
      if (auto a = valore_intero(*v, "approved")) colore_approvato = *a == 1 ? REGISTRI_VERDE : REGISTRI_ROSSO;
    }
    // Needs both values. For example, target 3 with achieved 2 is red, while achieved 3 or 4 is
    // green.
    if (target && raggiunto) colore_raggiunto = *raggiunto < *target ? REGISTRI_ROSSO : REGISTRI_VERDE;
    t.righe.push_back({testo_colonna(s, "sif_id"), testo_colonna(s, "title"), campo_testo(ctx, "sif", s, "demand_mode"),
                       sil_testo_o_trattino(target), probabilistico, architettura, sil_testo_o_trattino(raggiunto),
                       metrica, revisione, approvato});
    t.sfondi.push_back({std::nullopt, std::nullopt, std::nullopt, colore_sil(target), std::nullopt, std::nullopt,
                        colore_raggiunto, std::nullopt, std::nullopt, colore_approvato});
  }
  return std::vector<pdf::SezionePdf>{sezione_tabella(ctx, "section.verifications.overview", std::move(t))};
}

Esito<std::vector<pdf::SezionePdf>> sezione_proof_tests_register(const ContestoSezione& ctx, const Json&) {
  auto sif = righe_per_id(ctx.connessione, "sif", {"sif_id", "title"});
  if (!sif) return fallisce(sif.error());
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  auto prove = db::entita_elenca(ctx.connessione, "proof_test");
  if (!prove) return fallisce(prove.error());
  if (prove->empty()) return sezione_senza_elementi(ctx, "section.proof_tests.register");
  // Today's date as text, compared below as a string against each next test date.
  const std::string oggi = data_oggi();
  const std::vector<std::string_view> colonne{"sif_id", "test_date", "next_test_date", "test_result",
                                              "sensor_trigger_test_ok", "final_element_trigger_test_ok",
                                              "loop_sicurezza_test_ok", "performed_by"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "proof_test", colonne);
  t.larghezze = {22, 11, 11, 8, 9, 9, 9, 13};
  for (const auto& p : *prove) {
    std::string sif_testo;
    if (auto id = valore_intero(p, "sif_id")) {
      // The SIF cell is the text the map holds for sif_id, or empty when sif_id is unset or
      // unknown.
      if (auto it = sif->find(*id); it != sif->end()) sif_testo = it->second;
    }
    std::vector<std::string> celle{sif_testo};
    // Indices 1 to 6 cover test_date through loop_sicurezza_test_ok. Index 0 (SIF) and index 7
    // (performed_by) are filled separately because they resolve ids.
    for (std::size_t i = 1; i < 7; ++i) celle.push_back(campo_testo(ctx, "proof_test", p, colonne[i]));
    celle.push_back(utente_colonna_nome(p, *utenti, "performed_by"));
    const std::string prossima = testo_colonna(p, "next_test_date");
    std::optional<pdf::Colore> scaduta;
    // The first ten characters of the next test date are compared as text with oggi, and a smaller
    // string marks it overdue. Values shorter than ten characters are never marked.
    if (prossima.size() >= 10 && std::string_view(prossima).substr(0, 10) < std::string_view(oggi)) {
      scaduta = REGISTRI_ROSSO;
    }
    t.righe.push_back(std::move(celle));
    // Only the first four cells get colours. The next test date is red when overdue, and the
    // result is green only for test_result = 1, red otherwise, including when absent.
    t.sfondi.push_back({std::nullopt, std::nullopt, scaduta,
                        valore_intero(p, "test_result") == 1 ? REGISTRI_VERDE : REGISTRI_ROSSO});
  }
  return std::vector<pdf::SezionePdf>{sezione_tabella(ctx, "section.proof_tests.register", std::move(t))};
}

Esito<std::vector<pdf::SezionePdf>> sezione_documents_register(const ContestoSezione& ctx, const Json&) {
  auto documenti = db::entita_elenca(ctx.connessione, "document");
  if (!documenti) return fallisce(documenti.error());
  // With no documents, the placeholder section replaces the table.
  if (documenti->empty()) return sezione_senza_elementi(ctx, "section.documents.register");
  const std::vector<std::string_view> colonne{"document_number", "title",          "document_type", "status",
                                              "effective_date",  "next_review_date", "file_name"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "document", colonne);
  t.larghezze = {16, 26, 12, 10, 11, 11, 14};
  for (const auto& d : *documenti) {
    std::vector<std::string> celle;
    // Every column goes through campo_testo, and this table sets no background colours.
    for (auto c : colonne) celle.push_back(campo_testo(ctx, "document", d, c));
    t.righe.push_back(std::move(celle));
  }
  return std::vector<pdf::SezionePdf>{sezione_tabella(ctx, "section.documents.register", std::move(t))};
}

}  // namespace qrv::report
