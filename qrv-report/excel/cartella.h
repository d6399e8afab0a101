// The XLSX workbook writer behind one thin layer (libxlsxwriter), and the conventions every exported
// workbook shares: the five cell formats, the titled and table sheet layouts, the sheet-name rule, the
// column widths by column name and the field lines of a row.
//
// No builder calls the C interface: every writer call goes through here and each refusal becomes
// "excel.failed" {detail}. A Cartella is used by one thread and is neither copied nor moved; its sheets
// and formats live as long as it does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-pdf/doc.h"
#include "qrv-report/testi/testi.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace qrv::report::excel {

// "excel.failed" {detail: the writer's text}.
ErroreApp errore_da_xlsx(std::string_view dettaglio);

// One of the five formats of a workbook; owned by the workbook.
struct Formato {
  lxw_format* f = nullptr;
};

struct FormatiCartella {
  Formato intestazione, sottotitolo, cella, etichetta, evidenza;
};

// One sheet; rows and columns from 0 here (row 0 is the spreadsheet's row 1).
class Foglio {
 public:
  explicit Foglio(lxw_worksheet* ws) : ws_(ws) {}
  EsitoVuoto testo(unsigned riga, unsigned colonna, std::string_view testo, Formato f);
  EsitoVuoto numero(unsigned riga, unsigned colonna, double valore, Formato f);
  EsitoVuoto vuota(unsigned riga, unsigned colonna, Formato f);
  // Refuses a single cell, as spreadsheet programs do.
  EsitoVuoto unisci(unsigned riga1, unsigned col1, unsigned riga2, unsigned col2, std::string_view testo, Formato f);
  EsitoVuoto altezza_riga(unsigned riga, double punti);
  EsitoVuoto larghezza_colonna(unsigned colonna, double caratteri);
  // Rows above and columns left of the cell stay in view.
  void blocca(unsigned riga, unsigned colonna);
  EsitoVuoto filtro(unsigned riga1, unsigned col1, unsigned riga2, unsigned col2);

 private:
  lxw_worksheet* ws_;
};

class Cartella {
 public:
  // A new empty workbook with its five formats; its scratch files and the saved file go into the private
  // temporary folder.
  static Esito<std::unique_ptr<Cartella>> crea();
  ~Cartella();
  Cartella(const Cartella&) = delete;
  Cartella& operator=(const Cartella&) = delete;

  // Appends a sheet with exactly this name, which the writer checks (blank, over 31 characters, one of
  // "[]:*?/\", a leading or trailing apostrophe, a name in use).
  Esito<Foglio> foglio_aggiungi(std::string_view nome);
  const std::vector<std::string>& nomi_fogli() const { return nomi_; }
  const FormatiCartella& formati() const { return formati_; }
  // Saves the workbook and gives its bytes; the scratch file is gone afterwards, whatever the outcome.
  // The workbook cannot be used after it.
  Esito<std::string> salva();

 private:
  Cartella() = default;
  lxw_workbook* wb_ = nullptr;
  std::filesystem::path file_;
  std::string cartella_;
  std::vector<std::string> nomi_;
  FormatiCartella formati_;
};

struct CampoFoglio {
  std::string etichetta, valore;
};
struct TabellaFoglio {
  std::string titolo;
  std::vector<std::string> intestazioni;
  std::vector<std::vector<std::string>> righe;
};

// The name a new sheet gets: at most 31 characters, "*/:?[\]" as "_", "Sheet" for a blank name, and
// "(n)" appended (the name cut to make room) while a sheet bears the name, letter case ignored.
std::string foglio_nome_pulisci(std::string_view voluto, const std::vector<std::string>& esistenti);

EsitoVuoto cella_testo_scrivi(Foglio& foglio, unsigned riga, unsigned colonna, std::string_view testo, Formato f);

// A titled sheet: the title merged over A2:H2, the fields in A and B:H from row 4, then the tables.
EsitoVuoto foglio_con_titolo_scrivi(Cartella& cartella, std::string_view nome, std::string_view titolo,
                                    const std::vector<CampoFoglio>& campi, const std::vector<TabellaFoglio>& tabelle,
                                    const FormatiCartella& formati);
// A table sheet: headers in row 2 (40 pt), data from row 3, panes frozen at A3, a filter over it all.
EsitoVuoto foglio_tabella_scrivi(Cartella& cartella, std::string_view nome, const std::vector<std::string>& intestazioni,
                                 const std::vector<std::vector<std::string>>& righe,
                                 const std::vector<double>& larghezze, const FormatiCartella& formati);

// 13 for dates, levels and short enumerations, else 26.
std::vector<double> larghezze_colonne(const std::vector<std::string_view>& colonne);

// The text that `mappa` gives for the id in the row's column; "" when the value is not a JSON integer or
// the map has no such id.
std::string testo_per_id(const std::map<std::int64_t, std::string>& mappa, const db::RigaJson& riga,
                         std::string_view colonna);

// "field.<tabella>.<colonna>" translated.
std::string etichetta_campo(Lingua lingua, std::string_view tabella, std::string_view colonna);

// A table sheet over rows of one table: one column per entry, headed by its translated field label,
// each cell the text that `cella` gives for the row and the column name.
struct ColonnaFoglio {
  std::string_view nome;
  double larghezza;
};
EsitoVuoto foglio_righe_scrivi(Cartella& cartella, std::string_view nome, const ContestoSezione& ctx,
                               std::string_view tabella, const std::vector<ColonnaFoglio>& colonne,
                               const std::vector<db::RigaJson>& righe,
                               const std::function<std::string(const db::RigaJson&, std::string_view)>& cella,
                               const FormatiCartella& formati);
// The columns with the widths of larghezze_colonne.
std::vector<ColonnaFoglio> colonne_larghezza_standard(const std::vector<std::string_view>& nomi);

// One field line per column: its translated label and the row's display text.
std::vector<CampoFoglio> campi_riga(const ContestoSezione& ctx, std::string_view tabella, const db::RigaJson& riga,
                                    const std::vector<std::string_view>& colonne);

}  // namespace qrv::report::excel
