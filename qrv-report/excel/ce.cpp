// Builder of the cause and effect workbook: the grid sheet over the exported matrices, then one titled
// sheet per matrix with its fields, inputs and outputs.
#include "qrv-report/excel/cartella.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/sezioni/comuni.h"
#include "qrv-report/sezioni/pha/pha.h"

namespace qrv::report::excel {

namespace {

// The ce_matrix columns whose translated field lines open each matrix sheet, in this order,
// through campi_riga.
constexpr std::string_view CAMPI_MATRICE[] = {
    "matrix_id", "revision", "status", "sif_required", "sil_target", "process_safety_time",
    "response_time_required", "input_voting_required", "logic_voting_required", "output_voting_required",
    "proof_test_interval", "cause_description", "cause_type", "input_description", "effect_description",
    "consequence_if_no_action", "output_description", "safe_state_description", "maintenance_requirements",
};

EsitoVuoto griglia_scrivi(Cartella& cartella, const GrigliaCe& g, const FormatiCartella& formati) {
  // Named directly: the first sheet of the workbook, so no other name can clash with it.
  auto foglio = cartella.foglio_aggiungi("C&E Grid");
  if (!foglio) return fallisce(foglio.error());
  Foglio& f = *foglio;
  const unsigned sinistre = static_cast<unsigned>(g.intestazioni.size());
  for (unsigned j = 0; j < sinistre; ++j) {
    if (auto e = f.unisci(1, j, 3, j, g.intestazioni[j], formati.intestazione); !e) return e;
    if (auto e = f.larghezza_colonna(j, j == 4 || j == 6 ? 30 : 14); !e) return e;
  }
  for (unsigned k = 0; k < g.effetti.size(); ++k) {
    const unsigned col = sinistre + k;
    const auto& ef = g.effetti[k];
    if (auto e = f.testo(1, col, ef.tag, formati.intestazione); !e) return e;
    if (auto e = f.testo(2, col, ef.descrizione, formati.sottotitolo); !e) return e;
    if (auto e = f.testo(3, col, ef.tipo_azione, formati.sottotitolo); !e) return e;
    if (auto e = f.larghezza_colonna(col, 14); !e) return e;
  }
  unsigned riga = 4;
  for (const auto& r : g.righe) {
    for (unsigned c = 0; c < r.celle.size(); ++c) {
      if (auto e = cella_testo_scrivi(f, riga, c, r.celle[c], formati.cella); !e) return e;
    }
    for (unsigned k = 0; k < r.segni.size(); ++k) {
      // A set sign is written as a number in the highlight format. An unset one still gets an
      // empty cell in the plain cell format, so every grid cell is formatted.
      auto e = r.segni[k] ? f.numero(riga, sinistre + k, static_cast<double>(*r.segni[k]), formati.evidenza)
                          : f.vuota(riga, sinistre + k, formati.cella);
      if (!e) return e;
    }
    ++riga;
  }
  // Freezing at row 4 and column `sinistre` keeps the three header rows and all left columns in
  // view while scrolling.
  f.blocca(4, sinistre);
  return {};
}

// The inputs or outputs table of a matrix sheet, the rows chosen by the composer's filter step.
TabellaFoglio tabella_io_costruisci(const ContestoSezione& ctx, const Righe& righe, std::string_view tipo,
                                    const std::vector<std::string_view>& colonne) {
  TabellaFoglio t;
  // Any tipo other than "input" takes the outputs label.
  t.titolo = testo_traduci(ctx.lingua_testi, tipo == "input" ? "label.inputs" : "label.outputs");
  // The same column list goes to righe_io_filtra, so headers and cells stay aligned one for one.
  for (auto col : colonne) t.intestazioni.push_back(testo_traduci(ctx.lingua_testi, "field.ce_io." + std::string(col)));
  t.righe = righe_io_filtra(ctx, righe, tipo, colonne);
  return t;
}

}  // namespace

// The matrices chosen by the "matrix" parameter feed both the grid and the per-matrix sheets. The
// grid sheet is added first. Any failure returns at once, and the unique_ptr then destroys the
// unsaved workbook.
Esito<std::string> excel_ce_esporta(Connessione& c, Lingua lingua, const Json& params) {
  ContestoSezione ctx{c, lingua, lingua};
  auto matrici = parametro_riga(c, "ce_matrix", params, "matrix");
  if (!matrici) return fallisce(matrici.error());
  auto griglia = griglia_ce_costruisci(ctx, *matrici);
  if (!griglia) return fallisce(griglia.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  if (auto e = griglia_scrivi(**cartella, *griglia, formati); !e) return fallisce(e.error());
  const std::vector<std::string_view> campi(std::begin(CAMPI_MATRICE), std::end(CAMPI_MATRICE));
  for (const auto& m : *matrici) {
    // The matrix's ce_io rows are read once and split into the inputs and outputs tables by
    // direction.
    auto io = righe_filtrate(c, "ce_io", {{"matrix_id", riga_id_valore(m)}});
    if (!io) return fallisce(io.error());
    std::vector<TabellaFoglio> tabelle{
        tabella_io_costruisci(ctx, *io, "input",
                              {"tag_number", "description", "device_type", "signal_type", "trip_condition",
                               "trip_value", "units", "sil_rating"}),
        tabella_io_costruisci(ctx, *io, "output",
                              {"tag_number", "description", "device_type", "action_type", "normal_position",
                               "fail_safe_position", "sil_rating"}),
    };
    // Both the sheet name and the title come from the matrix_id text, so two matrices with equal
    // ids ask for the same sheet name.
    std::string nome = testo_colonna(m, "matrix_id");
    std::string titolo = testo_traduci(lingua, "entity.ce_matrix") + " " + nome;
    if (auto e = foglio_con_titolo_scrivi(**cartella, nome, titolo, campi_riga(ctx, "ce_matrix", m, campi), tabelle,
                                          formati);
        !e) {
      return fallisce(e.error());
    }
  }
  // Saving is the last use of the workbook: it gives the bytes or the writer's error.
  return (*cartella)->salva();
}

}  // namespace qrv::report::excel
