// The application program register: one row per program version with its workflow state, the SIFs it
// serves and the modification request it implements; the details of each version; and the SIFs in
// validation or operation that lack a released program (see registri.h).
#include <algorithm>
#include <string>

#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/riepilogo.h"
#include "qrv-report/sezioni/pha/pha.h"
#include "qrv-report/sezioni/registri/registri.h"

namespace qrv::report {

namespace {

// Maps a program's workflow status to its cell colour: development grey, verified yellow, tested
// orange, released green. Any other value, including an empty one, leaves the cell uncoloured.
std::optional<pdf::Colore> colore_stato_programma(std::string_view stato) {
  if (stato == "development") return REGISTRI_GRIGIO;
  if (stato == "verified") return REGISTRI_GIALLO;
  if (stato == "tested") return REGISTRI_ARANCIO;
  if (stato == "released") return REGISTRI_VERDE;
  return std::nullopt;
}

// Maps the stored test result to its cell colour: passed green, passed_with_remarks yellow, failed
// red. Any other value leaves the cell uncoloured.
std::optional<pdf::Colore> colore_prova_programma(std::string_view esito) {
  if (esito == "passed") return REGISTRI_VERDE;
  if (esito == "passed_with_remarks") return REGISTRI_GIALLO;
  if (esito == "failed") return REGISTRI_ROSSO;
  return std::nullopt;
}

// The codes of the SIFs a program serves, sorted and joined.
std::string sif_collegate(const RigaJson& programma, const Righe& collegamenti,
                          const std::map<std::int64_t, std::string>& sif) {
  std::vector<std::string> etichette;
  // A program row without an integer id matches no link row and gets an empty cell.
  const auto id = valore_intero(programma, "id");
  if (!id) return {};
  for (const auto& c : collegamenti) {
    // The link's program id is an optional, so a link row without an integer
    // application_program_id never equals the engaged id and is skipped.
    if (valore_intero(c, "application_program_id") != id) continue;
    auto s = valore_intero(c, "sif_id");
    if (!s) continue;
    // SIF ids missing from the map are dropped silently. A SIF linked twice appears twice.
    if (auto it = sif.find(*s); it != sif.end()) etichette.push_back(it->second);
  }
  // The sort is by text, so "SIF-10" comes before "SIF-2".
  std::sort(etichette.begin(), etichette.end());
  return db::testi_unisci(etichette, ", ");
}

}  // namespace

Esito<std::vector<pdf::SezionePdf>> sezione_registers_application_programs(const ContestoSezione& ctx, const Json&) {
  const Lingua l = ctx.lingua_testi;
  pdf::SezionePdf s;
  s.titolo = testo_traduci(l, "section.registers.application_programs");
  auto programmi = db::entita_elenca(ctx.connessione, "application_program");
  if (!programmi) return fallisce(programmi.error());
  // The uncovered SIFs are read before the empty check, because their notes print even when no
  // program exists.
  auto scoperte = db::sif_senza_programma_elenco(ctx.connessione);
  if (!scoperte) return fallisce(scoperte.error());

  if (programmi->empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.no_items")});
  } else {
    // These lookups serve only the table, so they are loaded only when there are programs. Any
    // read failure aborts the whole section.
    auto utenti = utenti_nomi_mappa(ctx.connessione);
    if (!utenti) return fallisce(utenti.error());
    auto sif = righe_per_id(ctx.connessione, "sif", {"sif_id"});
    if (!sif) return fallisce(sif.error());
    auto richieste = righe_per_id(ctx.connessione, "modification_request", {"request_number"});
    if (!richieste) return fallisce(richieste.error());
    // Every link row is loaded unfiltered. sif_collegate scans all of them once per program, so
    // the work grows with programs times links.
    auto collegamenti = righe_filtrate(ctx.connessione, "application_program_sif", {});
    if (!collegamenti) return fallisce(collegamenti.error());

    // The table's indices follow this order: 5 is status, 8 is test_result and 12 is sif.
    // Reordering it means updating the heading override, the two colour slots and the widths.
    const std::vector<std::string_view> colonne{
        "code",         "name",        "version",   "logic_solver", "language_type", "status",
        "verified_by",  "verification_date",        "test_result",  "test_date",     "released_by",
        "release_date", "sif",         "modification_request_id"};
    pdf::blocco::Tabella t;
    t.intestazioni = intestazioni_campi(ctx, "application_program", colonne);
    // "sif" is not a column of application_program, so its generic heading is replaced with the
    // linked-SIFs label.
    t.intestazioni[12] = testo_traduci(l, "label.ap.linked_sifs");
    // There are fourteen widths, one per column, and they sum to 100.
    t.larghezze = {7, 11, 5, 8, 6, 7, 8, 7, 7, 7, 8, 7, 7, 5};
    for (const auto& p : *programmi) {
      std::vector<std::string> celle;
      for (auto c : colonne) {
        if (c == "verified_by" || c == "released_by") {
          celle.push_back(utente_colonna_nome(p, *utenti, c));
        } else if (c == "sif") {
          celle.push_back(sif_collegate(p, *collegamenti, *sif));
        } else if (c == "modification_request_id") {
          // The request id goes through the same id-to-text helper as the users, but against the
          // request map, so the cell shows the request number.
          celle.push_back(utente_colonna_nome(p, *richieste, c));
        } else {
          celle.push_back(campo_testo(ctx, "application_program", p, c));
        }
      }
      t.righe.push_back(std::move(celle));
      // There is one colour slot per column. Only status and test_result get a colour; the rest
      // stay unset.
      std::vector<std::optional<pdf::Colore>> sfondi(colonne.size());
      sfondi[5] = colore_stato_programma(testo_colonna(p, "status"));
      sfondi[8] = colore_prova_programma(testo_colonna(p, "test_result"));
      t.sfondi.push_back(std::move(sfondi));
    }
    s.blocchi.push_back(std::move(t));
    // After the table, a second pass prints each program's details: a level-3 heading of code,
    // version and name ("AP-01 2.1 — Burner logic"), the short fields, then the long markdown
    // texts.
    for (const auto& p : *programmi) {
      s.blocchi.push_back(pdf::blocco::Titolo{
          testo_colonna(p, "code") + " " + titolo_dettaglio(p, "version", "name"), 3});
      s.blocchi.push_back(campi_riga_blocco(ctx, "application_program", p,
                                            {"programming_tool", "checksum", "coding_standard",
                                             "requirements_reference", "design_reference"}));
      for (auto& b : campi_markdown_blocchi(ctx, "application_program", p,
                                            {"description", "verification_notes", "test_notes"})) {
        s.blocchi.push_back(std::move(b));
      }
    }
  }

  // Each uncovered SIF gets its own note, with its code and its translated status filled in. With
  // none, a single note says all SIFs are linked.
  if (scoperte->empty()) {
    s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.ap.all_linked")});
  } else {
    for (const auto& x : *scoperte) {
      s.blocchi.push_back(pdf::blocco::Nota{segnaposti_sostituisci(
          testo_traduci(l, "label.ap.sif_without_program"),
          {{"sif", x.codice}, {"status", valore_enum_etichetta(l, "sif", "status", x.stato)}})});
    }
  }
  // The closing note is always appended, with or without programs.
  s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(l, "label.ap.note")});
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

}  // namespace qrv::report
