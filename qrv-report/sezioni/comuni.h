// What every report section shares: the shape of a section function, the row readers over the entity
// layer, the block builders, the placeholder filler, the due-date colour, the row filter of the cause
// and effect input/output tables, and the section "signatures".
//
// Sections only read, on the caller's connection; the first failing read ends the section with its error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-pdf/doc.h"
#include "qrv-report/testi/testi.h"

namespace qrv::report {

using db::RigaJson;
using Righe = std::vector<RigaJson>;

// The shape of a section: the context and the chosen section's parameters (a JSON object).
using FunzioneSezione = Esito<std::vector<pdf::SezionePdf>> (*)(const ContestoSezione& ctx, const Json& params);

// Row id -> the texts of the listed columns that are not empty, joined with " — ".
Esito<std::map<std::int64_t, std::string>> righe_per_id(Connessione& c, std::string_view tabella,
                                                        const std::vector<std::string_view>& colonne);
// The rows matching every (column, value) condition (null selects IS NULL), in the registry's order.
Esito<Righe> righe_filtrate(Connessione& c, std::string_view tabella,
                            const std::vector<std::pair<std::string_view, RigaJson>>& condizioni);
// params[nome] when it is a JSON integer within 64 signed bits; none for anything else.
std::optional<std::int64_t> parametro_intero(const Json& params, std::string_view nome);
// One row when params[nome] is a JSON integer ("db.not_found" when it names none); else every row.
Esito<Righe> parametro_riga(Connessione& c, std::string_view tabella, const Json& params, std::string_view nome);
// A copy of the row's "id", or null.
RigaJson riga_id_valore(const RigaJson& riga);
// The plain text (valore_json_testo) of a column; "" when absent.
std::string testo_colonna(const RigaJson& riga, std::string_view colonna);
// The row's value read as an integer: a JSON number holding an integer within 64 bits; none otherwise.
std::optional<std::int64_t> valore_intero(const RigaJson& riga, std::string_view colonna);

pdf::blocco::Campi campi_riga_blocco(const ContestoSezione& ctx, std::string_view tabella, const RigaJson& riga,
                                     const std::vector<std::string_view>& colonne);
std::vector<pdf::BloccoPdf> campi_markdown_blocchi(const ContestoSezione& ctx, std::string_view tabella,
                                                   const RigaJson& riga, const std::vector<std::string_view>& colonne);

// Every "{name}" is replaced by its value in one pass over the text: an inserted value is never scanned
// again, so a value holding "{date}" is printed as written. Braces that match no name stay.
// "{name|singular|plural}" prints the singular form when the value of name is "1", the plural otherwise, so
// that a count reads right in both languages ("1 risk", "2 risks"; "1 rischio", "0 rischi").
std::string segnaposti_sostituisci(std::string_view testo,
                                   const std::vector<std::pair<std::string_view, std::string>>& coppie);

// #f8d7da before today, #fff3cd up to 60 days ahead, none later or for "".
std::optional<pdf::Colore> colore_scadenza(std::string_view data);

// Step by step over `righe`: the next row whose io_type, as plain text, equals `tipo`, as its cell texts
// (campo_testo of table ce_io for each column); none once the rows are used up. Reads nothing.
class RigheIoFiltra {
 public:
  RigheIoFiltra(const ContestoSezione& ctx, const Righe& righe, std::string_view tipo,
                std::vector<std::string_view> colonne)
      : ctx_(ctx), righe_(righe), tipo_(tipo), colonne_(std::move(colonne)) {}
  std::optional<std::vector<std::string>> prossima();

 private:
  const ContestoSezione& ctx_;
  const Righe& righe_;
  std::string tipo_;
  std::vector<std::string_view> colonne_;
  std::size_t pos_ = 0;
};
// The filter's steps collected.
std::vector<std::vector<std::string>> righe_io_filtra(const ContestoSezione& ctx, const Righe& righe,
                                                      std::string_view tipo, std::vector<std::string_view> colonne);

// Fill colours shared by the sections, tested on stored values.
std::optional<pdf::Colore> colore_rischio(std::string_view livello);
std::optional<pdf::Colore> colore_sil(std::optional<std::int64_t> sil);
pdf::Colore colore_esadecimale(std::uint32_t rgb);
// "SIL {n}", or "—" without a value.
std::string sil_testo_o_trattino(std::optional<std::int64_t> sil);
inline constexpr std::string_view TRATTINO = "\u2014";

// What the sections of one composition share; it lives for one composition, which reads one view of the
// project, so nothing in it can go stale. The calculation of each SIF, made once: the SIF report and the
// SRS document print the same result. And the rows of a table grouped by a reference column, read once
// for all the parents that the sections go through one by one (the reference columns have no index, so
// a query per parent reads the whole table each time).
struct MemoriaComposizione {
  std::map<std::int64_t, Esito<db::AnteprimaCalcolo>> calcoli;
  std::map<std::string, std::unordered_map<std::int64_t, Righe>, std::less<>> gruppi;  // by "table.column"
};
// verifica_calcola of the SIF, kept in the composition's memory when there is one.
Esito<db::AnteprimaCalcolo> verifica_calcola_condivisa(const ContestoSezione& ctx, std::int64_t sif);

// The rows of `tabella` whose INTEGER column `colonna` holds `id`, in the registry's order: what
// righe_filtrate gives for {{colonna, id}}, taken from the table read once per composition when there is one.
Esito<Righe> righe_collegate(const ContestoSezione& ctx, std::string_view tabella, std::string_view colonna,
                             const RigaJson& id);

// One section titled with the translated key, holding only the note "No items.".
std::vector<pdf::SezionePdf> sezione_senza_elementi(const ContestoSezione& ctx, std::string_view chiave_titolo);

Esito<std::vector<pdf::SezionePdf>> sezione_signatures(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
