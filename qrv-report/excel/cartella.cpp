// The thin layer over libxlsxwriter and the shared sheet layouts. libxlsxwriter 1.1.4 cannot save to
// memory, so a workbook is closed into a scratch file of the program's private temporary folder, read
// back and removed; its own scratch files go to the same folder.
#include "qrv-report/excel/cartella.h"

#include <xlsxwriter.h>

#include <system_error>

#include "qrv-base/file.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::excel {

namespace {

// Wraps the writer's own message for the code as the detail of "excel.failed".
ErroreApp errore_xlsx(lxw_error e) { return errore_da_xlsx(lxw_strerror(e)); }

// Every outcome the writer gives goes through here: none is dropped.
EsitoVuoto esito_xlsx(lxw_error e) {
  if (e == LXW_NO_ERROR) return {};
  return fallisce(errore_xlsx(e));
}

// The writer takes a 16-bit column: a larger index would wrap onto a valid one.
EsitoVuoto cella_valida(unsigned riga, unsigned colonna) {
  // Both indices are checked against the writer's limits before the 16-bit cast. For example,
  // column 70000 would otherwise be cast to 4464 and written there without any error.
  if (riga >= LXW_ROW_MAX || colonna >= LXW_COL_MAX) return esito_xlsx(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  return {};
}

// The border colour shared by all five formats.
constexpr std::uint32_t BORDO = 0xB0BEC5;

// The five formats of every workbook, made with the workbook.
Esito<FormatiCartella> formati_crea(lxw_workbook* wb) {
  FormatiCartella r;
  // Gives every format the same font, size and thin border. If the writer cannot allocate a
  // format, creating the workbook fails.
  for (Formato* f : {&r.intestazione, &r.sottotitolo, &r.cella, &r.etichetta, &r.evidenza}) {
    f->f = workbook_add_format(wb);
    if (!f->f) return fallisce(errore_xlsx(LXW_ERROR_MEMORY_MALLOC_FAILED));
    format_set_font_name(f->f, "Calibri");
    format_set_font_size(f->f, 11);
    format_set_border(f->f, LXW_BORDER_THIN);
    format_set_border_color(f->f, BORDO);
  }
  // Sets a solid fill in the given colour. `Formato` is taken by value because it only carries the
  // writer's format pointer.
  auto riempi = [](Formato f, std::uint32_t colore) {
    format_set_pattern(f.f, LXW_PATTERN_SOLID);
    format_set_bg_color(f.f, colore);
  };
  // Header: bold, white text on a fill, centred in both directions and wrapped.
  format_set_bold(r.intestazione.f);
  format_set_font_color(r.intestazione.f, LXW_COLOR_WHITE);
  riempi(r.intestazione, 0x1A3A5C);
  format_set_align(r.intestazione.f, LXW_ALIGN_CENTER);
  format_set_align(r.intestazione.f, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(r.intestazione.f);

  format_set_font_color(r.sottotitolo.f, LXW_COLOR_WHITE);
  riempi(r.sottotitolo, 0x2E5F8A);
  format_set_align(r.sottotitolo.f, LXW_ALIGN_CENTER);
  format_set_text_wrap(r.sottotitolo.f);

  // Plain cell: vertically centred and wrapped, so long values grow the row instead of spilling
  // over.
  format_set_align(r.cella.f, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(r.cella.f);

  // Field label: bold, filled and right-aligned, next to the value in column 1.
  format_set_bold(r.etichetta.f);
  riempi(r.etichetta, 0xF5F7FA);
  format_set_align(r.etichetta.f, LXW_ALIGN_RIGHT);

  // Highlight: bold, coloured text on a fill, centred.
  format_set_bold(r.evidenza.f);
  format_set_font_color(r.evidenza.f, 0x7D4E00);
  riempi(r.evidenza, 0xFFF3CD);
  format_set_align(r.evidenza.f, LXW_ALIGN_CENTER);
  return r;
}

}  // namespace

ErroreApp errore_da_xlsx(std::string_view dettaglio) {
  return errore_crea("excel.failed").con("detail", std::string(dettaglio));
}

// The text is copied into a `std::string` to give the C interface a NUL-terminated string, since a
// `string_view` need not end in one.
EsitoVuoto Foglio::testo(unsigned riga, unsigned colonna, std::string_view t, Formato f) {
  if (auto v = cella_valida(riga, colonna); !v) return v;
  return esito_xlsx(worksheet_write_string(ws_, riga, static_cast<lxw_col_t>(colonna), std::string(t).c_str(), f.f));
}

EsitoVuoto Foglio::numero(unsigned riga, unsigned colonna, double valore, Formato f) {
  if (auto v = cella_valida(riga, colonna); !v) return v;
  return esito_xlsx(worksheet_write_number(ws_, riga, static_cast<lxw_col_t>(colonna), valore, f.f));
}

EsitoVuoto Foglio::vuota(unsigned riga, unsigned colonna, Formato f) {
  if (auto v = cella_valida(riga, colonna); !v) return v;
  return esito_xlsx(worksheet_write_blank(ws_, riga, static_cast<lxw_col_t>(colonna), f.f));
}

// Only the bottom-right corner is checked here; the top-left one is checked by the final call to
// `testo`.
EsitoVuoto Foglio::unisci(unsigned riga1, unsigned col1, unsigned riga2, unsigned col2, std::string_view t,
                          Formato f) {
  if (auto v = cella_valida(riga2, col2); !v) return v;
  // The writer ignores the outcome of the text it puts into a merged range (a text over the cell limit
  // leaves the cell empty): the range is merged empty, then its first cell written and checked.
  if (auto e = esito_xlsx(worksheet_merge_range(ws_, riga1, static_cast<lxw_col_t>(col1), riga2,
                                                static_cast<lxw_col_t>(col2), "", f.f));
      !e) {
    return e;
  }
  return testo(riga1, col1, t, f);
}

// Column 0 is passed only so that `cella_valida` checks the row.
EsitoVuoto Foglio::altezza_riga(unsigned riga, double punti) {
  if (auto v = cella_valida(riga, 0); !v) return v;
  return esito_xlsx(worksheet_set_row(ws_, riga, punti, nullptr));
}

EsitoVuoto Foglio::larghezza_colonna(unsigned colonna, double caratteri) {
  if (auto v = cella_valida(0, colonna); !v) return v;
  auto c = static_cast<lxw_col_t>(colonna);
  return esito_xlsx(worksheet_set_column(ws_, c, c, caratteri, nullptr));
}

// Freezes the rows above `riga` and the columns left of `colonna`; no outcome is checked.
void Foglio::blocca(unsigned riga, unsigned colonna) {
  worksheet_freeze_panes(ws_, riga, static_cast<lxw_col_t>(colonna));
}

EsitoVuoto Foglio::filtro(unsigned riga1, unsigned col1, unsigned riga2, unsigned col2) {
  if (auto v = cella_valida(riga2, col2); !v) return v;
  return esito_xlsx(
      worksheet_autofilter(ws_, riga1, static_cast<lxw_col_t>(col1), riga2, static_cast<lxw_col_t>(col2)));
}

// The workbook writes to a uniquely named file in a private folder. `tmpdir` points at the same
// folder, so the writer's own scratch files stay there too.
Esito<std::unique_ptr<Cartella>> Cartella::crea() {
  auto cartella = cartella_privata_sotto("xlsx");
  if (!cartella) return fallisce(cartella.error());
  std::unique_ptr<Cartella> c(new Cartella());
  c->cartella_ = cartella->string();
  c->file_ = *cartella / (".cartella-" + uuid_v4_genera() + ".xlsx");
  lxw_workbook_options opzioni{};
  // `tmpdir` points into `cartella_`, so that member must not change while `wb_` is alive.
  opzioni.tmpdir = c->cartella_.data();
  c->wb_ = workbook_new_opt(c->file_.c_str(), &opzioni);
  // On this failure, and on the next one, the `unique_ptr` destroys `c`, and its destructor
  // removes `file_`.
  if (!c->wb_) return fallisce(errore_xlsx(LXW_ERROR_MEMORY_MALLOC_FAILED));
  auto formati = formati_crea(c->wb_);
  if (!formati) return fallisce(formati.error());
  c->formati_ = *formati;
  return c;
}

// Frees a workbook that was never saved without writing it, and removes the scratch file. After
// `salva`, `wb_` is null, so only the removal happens.
Cartella::~Cartella() {
  if (wb_) lxw_workbook_free(wb_);
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

// The name is validated first so that an invalid or repeated name reports the writer's specific
// error. `nomi_` keeps each accepted name for `foglio_nome_pulisci`.
Esito<Foglio> Cartella::foglio_aggiungi(std::string_view nome) {
  std::string n(nome);
  if (auto e = esito_xlsx(workbook_validate_sheet_name(wb_, n.c_str())); !e) return fallisce(e.error());
  lxw_worksheet* ws = workbook_add_worksheet(wb_, n.c_str());
  if (!ws) return fallisce(errore_xlsx(LXW_ERROR_PARAMETER_VALIDATION));
  nomi_.push_back(std::move(n));
  return Foglio(ws);
}

Esito<std::string> Cartella::salva() {
  lxw_error e = workbook_close(wb_);
  wb_ = nullptr;  // closed and freed by the writer, whatever the outcome
  // The bytes are read back only on success, and the scratch file is removed either way.
  Esito<std::string> byte = e == LXW_NO_ERROR ? file_leggi(file_) : fallisce(errore_xlsx(e));
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  return byte;
}

// Truncates to 31 with `testo_tronca`, replaces each of the seven forbidden characters with '_',
// and falls back to "Sheet" when blank. Names are compared after `testo_piega` on both sides. For
// example, with "Sheet" taken, "Sheet" becomes "Sheet(2)".
std::string foglio_nome_pulisci(std::string_view voluto, const std::vector<std::string>& esistenti) {
  std::string nome = testo_tronca(voluto, 31);
  for (char& ch : nome) {
    if (ch == '*' || ch == '/' || ch == ':' || ch == '?' || ch == '[' || ch == '\\' || ch == ']') ch = '_';
  }
  if (testo_vuoto(nome)) nome = "Sheet";
  std::vector<std::string> piegati;
  piegati.reserve(esistenti.size());
  for (const auto& e : esistenti) piegati.push_back(testo_piega(e));
  auto preso = [&](const std::string& n) {
    std::string p = testo_piega(n);
    for (const auto& e : piegati) {
      if (e == p) return true;
    }
    return false;
  };
  if (!preso(nome)) return nome;
  for (std::size_t n = 2;; ++n) {
    std::string suffisso = "(" + std::to_string(n) + ")";
    // The base is cut to leave room for the suffix, so the candidate stays within 31. For example,
    // a 31-long name becomes its first 28 followed by "(2)".
    std::string candidato = testo_tronca(nome, 31 - suffisso.size()) + suffisso;
    if (!preso(candidato)) return candidato;
  }
}

EsitoVuoto cella_testo_scrivi(Foglio& foglio, unsigned riga, unsigned colonna, std::string_view testo, Formato f) {
  return foglio.testo(riga, colonna, testo, f);
}

// Returns the first failing outcome's error from the enclosing function; all later writes on the
// sheet are skipped.
#define QRV_XLSX(espr)             \
  if (auto e_ = (espr); !e_) {     \
    return fallisce(e_.error());   \
  }

// Widths are 32 for column 0 and 18 for columns 1 to 7, and the title is merged over row 1,
// columns 0 to 7. Fields start at row 3, skipping empty values. Each table gets a gap row, a title
// row, a header row and its rows. For example, two fields fill rows 3 and 4, and a table with two
// rows puts its title at 6, headers at 7 and data at 8 and 9.
EsitoVuoto foglio_con_titolo_scrivi(Cartella& cartella, std::string_view nome, std::string_view titolo,
                                    const std::vector<CampoFoglio>& campi, const std::vector<TabellaFoglio>& tabelle,
                                    const FormatiCartella& formati) {
  auto foglio = cartella.foglio_aggiungi(foglio_nome_pulisci(nome, cartella.nomi_fogli()));
  if (!foglio) return fallisce(foglio.error());
  Foglio& f = *foglio;
  QRV_XLSX(f.larghezza_colonna(0, 32));
  for (unsigned c = 1; c <= 7; ++c) QRV_XLSX(f.larghezza_colonna(c, 18));
  QRV_XLSX(f.unisci(1, 0, 1, 7, titolo, formati.intestazione));
  QRV_XLSX(f.altezza_riga(1, 32));
  unsigned riga = 3;
  for (const auto& campo : campi) {
    if (campo.valore.empty()) continue;
    QRV_XLSX(cella_testo_scrivi(f, riga, 0, campo.etichetta, formati.etichetta));
    QRV_XLSX(f.unisci(riga, 1, riga, 7, campo.valore, formati.cella));
    ++riga;
  }
  for (const auto& t : tabelle) {
    ++riga;
    // A table without headers merges its title over column 0 alone.
    unsigned ultima = t.intestazioni.empty() ? 0 : static_cast<unsigned>(t.intestazioni.size() - 1);
    QRV_XLSX(f.unisci(riga, 0, riga, ultima, t.titolo, formati.sottotitolo));
    ++riga;
    for (unsigned c = 0; c < t.intestazioni.size(); ++c) {
      QRV_XLSX(cella_testo_scrivi(f, riga, c, t.intestazioni[c], formati.intestazione));
    }
    ++riga;
    for (const auto& r : t.righe) {
      for (unsigned c = 0; c < r.size(); ++c) QRV_XLSX(cella_testo_scrivi(f, riga, c, r[c], formati.cella));
      ++riga;
    }
  }
  return {};
}

// Headers go in row 1, with width 20 wherever `larghezze` is short, and data starts at row 2. The
// panes freeze above row 2, and the filter spans the header row through the last data row, or the
// header row alone when there are no rows.
EsitoVuoto foglio_tabella_scrivi(Cartella& cartella, std::string_view nome, const std::vector<std::string>& intestazioni,
                                 const std::vector<std::vector<std::string>>& righe,
                                 const std::vector<double>& larghezze, const FormatiCartella& formati) {
  auto foglio = cartella.foglio_aggiungi(foglio_nome_pulisci(nome, cartella.nomi_fogli()));
  if (!foglio) return fallisce(foglio.error());
  Foglio& f = *foglio;
  for (unsigned c = 0; c < intestazioni.size(); ++c) {
    QRV_XLSX(cella_testo_scrivi(f, 1, c, intestazioni[c], formati.intestazione));
    QRV_XLSX(f.larghezza_colonna(c, c < larghezze.size() ? larghezze[c] : 20));
  }
  QRV_XLSX(f.altezza_riga(1, 40));
  unsigned riga = 2;
  for (const auto& r : righe) {
    for (unsigned c = 0; c < r.size(); ++c) QRV_XLSX(cella_testo_scrivi(f, riga, c, r[c], formati.cella));
    ++riga;
  }
  f.blocca(2, 0);
  unsigned ultima = intestazioni.empty() ? 0 : static_cast<unsigned>(intestazioni.size() - 1);
  QRV_XLSX(f.filtro(1, 0, riga - 1, ultima));
  return {};
}

#undef QRV_XLSX

// Columns with short values, chosen by name, get 13 and all others 26. For example, "due_date" and
// "sil_level" give 13, while "description" gives 26.
std::vector<double> larghezze_colonne(const std::vector<std::string_view>& colonne) {
  std::vector<double> r;
  r.reserve(colonne.size());
  for (auto c : colonne) {
    bool stretta = c.ends_with("date") || c.ends_with("_level") || c == "kind" || c == "status" ||
                   c == "outcome" || c == "severity" || c == "likelihood";
    r.push_back(stretta ? 13 : 26);
  }
  return r;
}

// Gives "" when the column holds no integer or the id is not in the map.
std::string testo_per_id(const std::map<std::int64_t, std::string>& mappa, const db::RigaJson& riga,
                         std::string_view colonna) {
  auto id = valore_intero(riga, colonna);
  if (!id) return {};
  auto it = mappa.find(*id);
  return it == mappa.end() ? std::string() : it->second;
}

// The key is "field.<table>.<column>", translated into `lingua`.
std::string etichetta_campo(Lingua lingua, std::string_view tabella, std::string_view colonna) {
  return testo_traduci(lingua, "field." + std::string(tabella) + "." + std::string(colonna));
}

namespace {

// One column, one number form: a stored real is written with four decimals unless that would lose it, and
// then in scientific form; when one value of a column needs the scientific form, every real of the column
// that shows its stored value takes it, so that the column reads as one list.
void reali_colonna_uniforma(const ContestoSezione& ctx, std::string_view tabella,
                            const std::vector<ColonnaFoglio>& colonne, const std::vector<db::RigaJson>& righe,
                            std::vector<std::vector<std::string>>& celle) {
  // Each column is decided on its own. A single cell whose text contains 'E' rewrites every
  // qualifying real of that column with two digits in `ctx.lingua_numeri`.
  for (std::size_t k = 0; k < colonne.size(); ++k) {
    const std::string nome(colonne[k].nome);
    std::vector<std::pair<std::size_t, double>> reali;
    bool scientifica = false;
    for (std::size_t i = 0; i < righe.size(); ++i) {
      const auto& r = righe[i];
      if (!r.is_object()) continue;
      auto it = r.find(nome);
      if (it == r.end() || !it->is_number_float()) continue;
      // Only cells that show the stored value as such (not an inapplicable or computed text).
      if (celle[i][k].empty() || celle[i][k] != campo_testo(ctx, tabella, r, colonne[k].nome)) continue;
      reali.emplace_back(i, it->get<double>());
      scientifica = scientifica || celle[i][k].find('E') != std::string::npos;
    }
    if (!scientifica) continue;
    for (const auto& [i, v] : reali) celle[i][k] = numero_scientifico_testo(v, 2, ctx.lingua_numeri);
  }
}

}  // namespace

// Headers are the translated field labels, and each cell comes from the callback for its row and
// column. Real-number columns are then made uniform before the sheet is written with
// `foglio_tabella_scrivi`'s layout.
EsitoVuoto foglio_righe_scrivi(Cartella& cartella, std::string_view nome, const ContestoSezione& ctx,
                               std::string_view tabella, const std::vector<ColonnaFoglio>& colonne,
                               const std::vector<db::RigaJson>& righe,
                               const std::function<std::string(const db::RigaJson&, std::string_view)>& cella,
                               const FormatiCartella& formati) {
  std::vector<std::string> intestazioni;
  std::vector<double> larghezze;
  for (const auto& col : colonne) {
    intestazioni.push_back(etichetta_campo(ctx.lingua_testi, tabella, col.nome));
    larghezze.push_back(col.larghezza);
  }
  std::vector<std::vector<std::string>> celle;
  celle.reserve(righe.size());
  for (const auto& r : righe) {
    auto& riga = celle.emplace_back();
    riga.reserve(colonne.size());
    for (const auto& col : colonne) riga.push_back(cella(r, col.nome));
  }
  reali_colonna_uniforma(ctx, tabella, colonne, righe, celle);
  return foglio_tabella_scrivi(cartella, nome, intestazioni, celle, larghezze, formati);
}

// Pairs each name with its width from `larghezze_colonne`, in the same order.
std::vector<ColonnaFoglio> colonne_larghezza_standard(const std::vector<std::string_view>& nomi) {
  auto larghezze = larghezze_colonne(nomi);
  std::vector<ColonnaFoglio> r;
  for (std::size_t i = 0; i < nomi.size(); ++i) r.push_back({nomi[i], larghezze[i]});
  return r;
}

// One label and value per column, in the given order. `foglio_con_titolo_scrivi` later skips the
// fields whose value is empty.
std::vector<CampoFoglio> campi_riga(const ContestoSezione& ctx, std::string_view tabella, const db::RigaJson& riga,
                                    const std::vector<std::string_view>& colonne) {
  std::vector<CampoFoglio> r;
  r.reserve(colonne.size());
  for (auto col : colonne) {
    r.push_back({etichetta_campo(ctx.lingua_testi, tabella, col), campo_testo(ctx, tabella, riga, col)});
  }
  return r;
}

}  // namespace qrv::report::excel
