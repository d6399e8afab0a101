// Cause and effect: the grid record, the sections "ce.grid" and "ce.matrices", and the blocks of one
// matrix that the hazards detail section prints too.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "qrv-db/entita/entita.h"
#include "qrv-report/sezioni/pha/pha.h"

namespace qrv::report {

namespace {

// The texts of one column over rows, joined; a number with the decimal sign of the language.
std::string testi_uniti(const Righe& righe, const char* colonna, Lingua lingua) {
  // Joins the non-empty texts of one column with "; ". Rows that are not objects and rows without
  // the column are skipped. Texts "HH", "" and "LL" give "HH; LL".
  std::string out;
  for (const auto& r : righe) {
    if (!r.is_object()) continue;
    auto it = r.find(std::string(colonna));
    std::string t = it == r.end() ? std::string() : valore_json_testo(*it, lingua);
    if (t.empty()) continue;
    if (!out.empty()) out += "; ";
    out += t;
  }
  return out;
}

}  // namespace

// Reads the hazard codes, every SIF and every input device once. It then collects the effect
// columns over all matrices and builds one grid row per matrix, with a mark per effect column. The
// first failing read returns its error.
Esito<GrigliaCe> griglia_ce_costruisci(const ContestoSezione& ctx, const Righe& matrici) {
  auto codici = righe_per_id(ctx.connessione, "hazard", {"hazard_id"});
  if (!codici) return fallisce(codici.error());
  auto sif = db::entita_elenca(ctx.connessione, "sif");
  if (!sif) return fallisce(sif.error());
  // Only sif_device rows whose subsystem is "input" are kept; they give the trip condition and
  // value of each row.
  auto ingressi = righe_filtrate(ctx.connessione, "sif_device", {{"subsystem", "input"}});
  if (!ingressi) return fallisce(ingressi.error());
  GrigliaCe g;
  std::vector<Righe> io_per_matrice;
  std::unordered_set<std::string> tag_visti;
  for (const auto& m : matrici) {
    // The ce_io rows of this matrix, taken from the composition's grouped read when there is one.
    auto io = righe_collegate(ctx, "ce_io", "matrix_id", riga_id_valore(m));
    if (!io) return fallisce(io.error());
    // Byte order of the tag text: PV-10 before PV-9.
    std::stable_sort(io->begin(), io->end(), [](const RigaJson& a, const RigaJson& b) {
      return testo_colonna(a, "tag_number") < testo_colonna(b, "tag_number");
    });
    for (const auto& r : *io) {
      if (testo_colonna(r, "io_type") != "output") continue;
      std::string tag = testo_colonna(r, "tag_number");
      // Effect columns are unique by tag across all matrices, in order of first appearance, and
      // keep the first row's description and action type. Matrix A with XV-1 and XV-2 and matrix B
      // with XV-2 and XV-3 give three columns. Outputs with an empty tag share one column.
      if (tag_visti.insert(tag).second) g.effetti.push_back({tag, testo_colonna(r, "description"), testo_colonna(r, "action_type")});
    }
    // Stored at the matrix's index, so the second loop pairs io_per_matrice[i] with matrici[i].
    io_per_matrice.push_back(std::move(*io));
  }
  // The first SIF of each matrix and the input devices of each SIF, looked up by id (a large project has
  // hundreds of matrices and SIFs, so no scan per matrix).
  std::unordered_map<std::int64_t, const RigaJson*> sif_della_matrice;
  for (const auto& s : *sif) {
    // try_emplace keeps the first SIF in the listed order that points at a matrix; later ones are
    // ignored. The pointers stay valid because *sif is not changed after this.
    if (auto id = valore_intero(s, "ce_matrix_id")) sif_della_matrice.try_emplace(*id, &s);
  }
  std::unordered_map<std::int64_t, Righe> ingressi_della_sif;
  for (const auto& d : *ingressi) {
    // Devices without an integer sif_id belong to no SIF and are dropped.
    if (auto id = valore_intero(d, "sif_id")) ingressi_della_sif[*id].push_back(d);
  }
  for (std::size_t i = 0; i < matrici.size(); ++i) {
    const RigaJson& m = matrici[i];
    const Righe& io = io_per_matrice[i];
    const RigaJson* collegata = nullptr;
    if (auto id = valore_intero(m, "id")) {
      if (auto it = sif_della_matrice.find(*id); it != sif_della_matrice.end()) collegata = it->second;
    }
    // A shared empty set, so dispositivi always points at rows and testi_uniti gives "" for a
    // matrix without a SIF or devices.
    static const Righe nessuno;
    const Righe* dispositivi = &nessuno;
    if (collegata) {
      if (auto id = valore_intero(*collegata, "id")) {
        if (auto it = ingressi_della_sif.find(*id); it != ingressi_della_sif.end()) dispositivi = &it->second;
      }
    }
    const RigaJson* ingresso = nullptr;
    // Only the first input row in tag order feeds the tag, description and units cells. Any other
    // inputs of the matrix do not show in the grid.
    for (const auto& r : io) {
      if (testo_colonna(r, "io_type") == "input") {
        ingresso = &r;
        break;
      }
    }
    RigaGriglia riga;
    std::string pericolo;
    if (auto id = valore_intero(m, "hazard_id")) {
      if (auto it = codici->find(*id); it != codici->end()) pericolo = it->second;
    }
    std::string sil_raggiunto;
    if (collegata) {
      if (auto s = valore_intero(*collegata, "sil_achieved")) sil_raggiunto = intero_testo(*s);
    }
    // Ten cells, in the order of the headings built below; sezione_ce_grid prints only the first
    // six.
    riga.celle = {testo_colonna(m, "matrix_id"),
                  pericolo,
                  collegata ? testo_colonna(*collegata, "sif_id") : std::string(),
                  sil_raggiunto,
                  testo_colonna(m, "cause_description"),
                  ingresso ? testo_colonna(*ingresso, "tag_number") : std::string(),
                  ingresso ? testo_colonna(*ingresso, "description") : testo_colonna(m, "input_description"),
                  testi_uniti(*dispositivi, "trip_condition", ctx.lingua_numeri),
                  testi_uniti(*dispositivi, "trip_value", ctx.lingua_numeri),
                  ingresso ? testo_colonna(*ingresso, "units") : std::string()};
    // A mark is the matrix's sil_target, not a value per output. A matrix without an integer
    // sil_target shows no mark even where it has outputs.
    const auto sil = valore_intero(m, "sil_target");
    std::unordered_set<std::string> uscite;
    for (const auto& r : io) {
      if (testo_colonna(r, "io_type") == "output") uscite.insert(testo_colonna(r, "tag_number"));
    }
    // One entry per effect column, in g.effetti order. This runs after the first loop, so it also
    // covers effects that only later matrices add.
    for (const auto& e : g.effetti) riga.segni.push_back(uscite.count(e.tag) ? sil : std::nullopt);
    g.righe.push_back(std::move(riga));
  }
  for (std::string_view k : {"field.ce_matrix.matrix_id", "field.ce_matrix.hazard_id", "entity.sif",
                             "field.sif.sil_achieved", "field.ce_matrix.cause_description", "field.ce_io.tag_number",
                             "field.ce_io.description", "field.ce_io.trip_condition", "field.ce_io.trip_value",
                             "field.ce_io.units"}) {
    g.intestazioni.push_back(testo_traduci(ctx.lingua_testi, k));
  }
  return g;
}

// One table: six fixed columns and one column per effect. A matrix parameter selects one matrix;
// without one, every matrix is shown.
Esito<std::vector<pdf::SezionePdf>> sezione_ce_grid(const ContestoSezione& ctx, const Json& params) {
  auto matrici = parametro_riga(ctx.connessione, "ce_matrix", params, "matrix");
  if (!matrici) return fallisce(matrici.error());
  auto g = griglia_ce_costruisci(ctx, *matrici);
  if (!g) return fallisce(g.error());
  // No matrices, and so no rows, gives the "no items" section instead of a table.
  if (g->righe.empty()) return sezione_senza_elementi(ctx, "section.ce.grid");
  pdf::blocco::Tabella t;
  t.intestazioni.assign(g->intestazioni.begin(), g->intestazioni.begin() + 6);
  // The six fixed widths sum to 53 and each effect adds 6: five effects give 83.
  t.larghezze = {8, 7, 7, 5, 18, 8};
  for (const auto& e : g->effetti) {
    // An effect heading is the tag, with the action type on a second line when there is one.
    t.intestazioni.push_back(e.tipo_azione.empty() ? e.tag : e.tag + "\n" + e.tipo_azione);
    t.larghezze.push_back(6);
  }
  for (const auto& r : g->righe) {
    std::vector<std::string> celle(r.celle.begin(), r.celle.begin() + 6);
    // The fixed cells have no background, and sfondi grows with celle so each cell has one entry.
    std::vector<std::optional<pdf::Colore>> sfondi(6);
    for (const auto& segno : r.segni) {
      // A mark prints as "SIL 2" and takes colore_sil's colour; no mark gives an empty cell with
      // colore_sil of none.
      celle.push_back(segno ? "SIL " + intero_testo(*segno) : std::string());
      sfondi.push_back(colore_sil(segno));
    }
    t.righe.push_back(std::move(celle));
    t.sfondi.push_back(std::move(sfondi));
  }
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, "section.ce.grid");
  s.blocchi.push_back(std::move(t));
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

Esito<std::vector<pdf::SezionePdf>> sezione_ce_matrices(const ContestoSezione& ctx, const Json& params) {
  auto matrici = parametro_riga(ctx.connessione, "ce_matrix", params, "matrix");
  if (!matrici) return fallisce(matrici.error());
  // Hazard labels are read once for all matrices. This read comes before the empty check, so its
  // failure is reported even when there are no matrices.
  auto pericoli = righe_per_id(ctx.connessione, "hazard", {"hazard_id", "title"});
  if (!pericoli) return fallisce(pericoli.error());
  if (matrici->empty()) return sezione_senza_elementi(ctx, "section.ce.matrices");
  std::vector<pdf::SezionePdf> out;
  for (const auto& m : *matrici) {
    auto blocchi = matrice_ce_blocchi_costruisci(ctx, m, *pericoli);
    if (!blocchi) return fallisce(blocchi.error());
    pdf::SezionePdf s;
    s.titolo = testo_traduci(ctx.lingua_testi, "entity.ce_matrix") + " \u2014 " + testo_colonna(m, "matrix_id");
    // Each matrix after the first starts a new page.
    s.nuova_pagina = !out.empty();
    s.blocchi = std::move(*blocchi);
    out.push_back(std::move(s));
  }
  return out;
}

// The blocks of one matrix, in order: the header boxes, the fields, the Markdown texts, the inputs
// and outputs tables, then the closing Markdown texts. Only the ce_io read can fail.
Esito<std::vector<pdf::BloccoPdf>> matrice_ce_blocchi_costruisci(const ContestoSezione& ctx, const RigaJson& m,
                                                                 const std::map<std::int64_t, std::string>& pericoli) {
  const Lingua l = ctx.lingua_testi;
  std::vector<pdf::BloccoPdf> out;
  // A missing or unknown hazard_id shows the dash.
  std::string pericolo(TRATTINO);
  if (auto id = valore_intero(m, "hazard_id")) {
    if (auto it = pericoli.find(*id); it != pericoli.end()) pericolo = it->second;
  }
  out.push_back(pdf::blocco::Riquadri{{
      {testo_traduci(l, "field.ce_matrix.matrix_id"), testo_colonna(m, "matrix_id")},
      {testo_traduci(l, "field.ce_matrix.revision"), testo_colonna(m, "revision")},
      {testo_traduci(l, "field.ce_matrix.hazard_id"), pericolo},
      {testo_traduci(l, "field.ce_matrix.sil_target"), sil_testo_o_trattino(valore_intero(m, "sil_target"))},
      {testo_traduci(l, "field.ce_matrix.status"), campo_testo(ctx, "ce_matrix", m, "status")},
  }});
  out.push_back(campi_riga_blocco(ctx, "ce_matrix", m,
                                  {"sif_required", "process_safety_time", "response_time_required",
                                   "input_voting_required", "logic_voting_required", "output_voting_required",
                                   "proof_test_interval"}));
  for (auto& b : campi_markdown_blocchi(ctx, "ce_matrix", m,
                                        {"cause_description", "input_description", "input_logic_description",
                                         "effect_description", "consequence_if_no_action", "output_description",
                                         "safe_state_description"})) {
    out.push_back(std::move(b));
  }
  // These ce_io rows are not sorted, so inputs and outputs appear in registry order, unlike the
  // grid.
  auto io = righe_collegate(ctx, "ce_io", "matrix_id", riga_id_valore(m));
  if (!io) return fallisce(io.error());
  out.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.inputs"), 3});
  // Each of the two headings is followed by a table, or by the "no items" note when the matrix has
  // no rows of that type.
  out.push_back(io_ce_tabella_costruisci(ctx, *io, "input"));
  out.push_back(pdf::blocco::Titolo{testo_traduci(l, "label.outputs"), 3});
  out.push_back(io_ce_tabella_costruisci(ctx, *io, "output"));
  for (auto& b : campi_markdown_blocchi(ctx, "ce_matrix", m,
                                        {"maintenance_requirements", "related_drawings", "related_procedures"})) {
    out.push_back(std::move(b));
  }
  return out;
}

pdf::BloccoPdf io_ce_tabella_costruisci(const ContestoSezione& ctx, const Righe& righe, std::string_view tipo) {
  // Inputs show eight columns with the trip data; outputs show seven with the action and the
  // positions.
  std::vector<std::string_view> colonne =
      tipo == "input" ? std::vector<std::string_view>{"tag_number", "description", "device_type", "signal_type",
                                                      "trip_condition", "trip_value", "units", "sil_rating"}
                      : std::vector<std::string_view>{"tag_number", "description", "device_type", "action_type",
                                                      "normal_position", "fail_safe_position", "sil_rating"};
  auto celle = righe_io_filtra(ctx, righe, tipo, colonne);
  // A note replaces a table that would have no rows.
  if (celle.empty()) return pdf::blocco::Nota{testo_traduci(ctx.lingua_testi, "label.no_items")};
  pdf::blocco::Tabella t;
  // Headings use the key "field.ce_io." plus the column name, in the order of colonne that the
  // cells follow.
  for (auto c : colonne) t.intestazioni.push_back(testo_traduci(ctx.lingua_testi, "field.ce_io." + std::string(c)));
  t.righe = std::move(celle);
  return t;
}

}  // namespace qrv::report
