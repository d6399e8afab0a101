// The register of functional safety management audits: the table with coloured status, outcome and due
// dates, one note per overdue audit, and the long texts of each audit (see registri.h).
#include <string>

#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/riepilogo.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// Any other status, including planned or an empty one, is grey.
std::optional<pdf::Colore> colore_stato_audit(std::string_view stato) {
  if (stato == "closed") return REGISTRI_VERDE;
  if (stato == "completed") return REGISTRI_ARANCIO;
  if (stato == "in_progress") return REGISTRI_GIALLO;
  return REGISTRI_GRIGIO;
}

// An unrecognised or empty outcome leaves the cell uncoloured.
std::optional<pdf::Colore> colore_esito_audit(std::string_view esito) {
  if (esito == "compliant") return REGISTRI_VERDE;
  if (esito == "minor_findings") return REGISTRI_GIALLO;
  if (esito == "major_findings") return REGISTRI_ROSSO;
  return std::nullopt;
}

}  // namespace

Esito<std::vector<pdf::SezionePdf>> sezione_registers_audits(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  auto audit = db::entita_elenca(ctx.connessione, "fs_audit");
  if (!audit) return fallisce(audit.error());
  pdf::SezionePdf s;
  s.titolo = testo_traduci(l, "section.registers.audits");
  // The introductory note comes first in every case, also when there are no audits.
  s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.audit.note")});
  if (audit->empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
    return std::vector<pdf::SezionePdf>{std::move(s)};
  }
  // User names are read only once there are audits to show.
  auto utenti = utenti_nomi_mappa(ctx.connessione);
  if (!utenti) return fallisce(utenti.error());
  const std::vector<std::string_view> colonne{"audit_number", "title",  "planned_date", "audit_date",     "auditor",
                                              "auditees",     "status", "outcome",      "follow_up_date", "closed_date"};
  pdf::blocco::Tabella t;
  t.intestazioni = intestazioni_campi(ctx, "fs_audit", colonne);
  t.larghezze = {8, 18, 9, 9, 12, 12, 8, 9, 8, 8};
  for (const auto& a : *audit) {
    std::vector<std::string> celle;
    for (auto c : colonne) {
      if (c == "auditor") {
        // Free-text auditor wins; only when it is blank is the name looked up through
        // auditor_user_id.
        std::string nome = testo_colonna(a, c);
        celle.push_back(testo_vuoto(nome) ? utente_colonna_nome(a, *utenti, "auditor_user_id") : std::move(nome));
      } else {
        celle.push_back(campo_testo(ctx, "fs_audit", a, c));
      }
    }
    t.righe.push_back(std::move(celle));
    std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
    const std::string stato = testo_colonna(a, "status");
    // The planned date is coloured by its due state only while the audit is planned or in
    // progress, using its first ten characters.
    if (stato == "planned" || stato == "in_progress") {
      sfondi[2] = colore_scadenza(testo_tronca(testo_colonna(a, "planned_date"), 10));
    }
    sfondi[6] = colore_stato_audit(stato);
    sfondi[7] = colore_esito_audit(testo_colonna(a, "outcome"));
    // The follow-up date is coloured only for completed audits.
    if (stato == "completed") sfondi[8] = colore_scadenza(testo_tronca(testo_colonna(a, "follow_up_date"), 10));
    t.sfondi.push_back(std::move(sfondi));
  }
  s.blocchi.push_back(std::move(t));

  // Overdue notes come from a separate query, not from the table rows. Each motivo picks the label
  // key, and number, title and date fill its placeholders.
  auto scadute = db::audit_scadenze_elenco(ctx.connessione);
  if (!scadute) return fallisce(scadute.error());
  for (const auto& x : *scadute) {
    s.blocchi.push_back(pdf::blocco::Nota{segnaposti_sostituisci(
        testo_traduci(l, "label.audit." + x.motivo),
        {{"number", x.numero}, {"title", x.titolo}, {"date", data_testo(ctx.lingua_numeri, x.data)}})});
  }
  // Long texts follow all notes, one group per audit in listing order, headed by the audit number
  // and title.
  for (const auto& a : *audit) {
    dettagli_aggiungi(s.blocchi, ctx, "fs_audit", a, {"scope", "findings", "corrective_actions"}, "audit_number",
                      "title");
  }
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

}  // namespace qrv::report
