// Shared section functions (see comuni.h).
#include "qrv-report/sezioni/comuni.h"

#include <limits>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"

namespace qrv::report {

namespace {

// A label part of righe_per_id: texts as stored, numbers as JSON text, booleans as true/false.
std::string parte_etichetta(const RigaJson& riga, std::string_view colonna) {
  // Null, arrays and objects give "", so righe_per_id skips them as empty parts.
  auto it = riga.find(std::string(colonna));
  if (it == riga.end() || it->is_null() || it->is_array() || it->is_object()) return {};
  return valore_json_testo(*it);
}

}  // namespace

// A row that is not an object, or lacks the column, gives "".
std::string testo_colonna(const RigaJson& riga, std::string_view colonna) {
  if (!riga.is_object()) return {};
  auto it = riga.find(std::string(colonna));
  return it == riga.end() ? std::string() : valore_json_testo(*it);
}

// Accepts only JSON integers. An unsigned value above int64 max, such as 2^63, gives nullopt
// instead of wrapping to a negative number. The text "5" and the float 5.0 also give nullopt.
std::optional<std::int64_t> valore_intero(const RigaJson& riga, std::string_view colonna) {
  if (!riga.is_object()) return std::nullopt;
  auto it = riga.find(std::string(colonna));
  if (it == riga.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// Rows without an integer id are dropped, and a repeated id keeps the last row's label. Empty
// parts are skipped: with {"request_number", "title"}, the values "MR-3" and "" give "MR-3". A row
// whose parts are all empty is still stored, with "".
Esito<std::map<std::int64_t, std::string>> righe_per_id(Connessione& c, std::string_view tabella,
                                                        const std::vector<std::string_view>& colonne) {
  auto righe = db::entita_elenca(c, tabella);
  if (!righe) return fallisce(righe.error());
  std::map<std::int64_t, std::string> out;
  for (const auto& r : *righe) {
    auto id = valore_intero(r, "id");
    if (!id) continue;
    std::string etichetta;
    for (auto col : colonne) {
      std::string t = parte_etichetta(r, col);
      if (t.empty()) continue;
      if (!etichetta.empty()) etichetta += " \u2014 ";
      etichetta += t;
    }
    out[*id] = std::move(etichetta);
  }
  return out;
}

// Builds one equality filter per pair, and a repeated column keeps its last value. An empty list
// passes no filter at all, so the whole table is listed.
Esito<Righe> righe_filtrate(Connessione& c, std::string_view tabella,
                            const std::vector<std::pair<std::string_view, RigaJson>>& condizioni) {
  RigaJson filtri = RigaJson::object();
  for (const auto& [col, v] : condizioni) filtri[std::string(col)] = v;
  return db::entita_elenca(c, tabella, condizioni.empty() ? nullptr : &filtri);
}

// Only an integer that fits int64 is accepted. A float, a text such as "3", or 2^63 gives nullopt,
// as does params that is null.
std::optional<std::int64_t> parametro_intero(const Json& params, std::string_view nome) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(std::string(nome));
  if (it == params.end() || !it->is_number_integer()) return std::nullopt;
  bool entro = !it->is_number_unsigned() ||
               it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!entro) return std::nullopt;
  return it->get<std::int64_t>();
}

// An integer parameter loads exactly that row, and a load error is returned. A missing,
// non-integer or out-of-range parameter lists the whole table, so {"sif": "3"} gives every row.
Esito<Righe> parametro_riga(Connessione& c, std::string_view tabella, const Json& params, std::string_view nome) {
  if (auto id = parametro_intero(params, nome)) {
    auto riga = db::entita_carica(c, tabella, *id);
    if (!riga) return fallisce(riga.error());
    return Righe{std::move(*riga)};
  }
  return db::entita_elenca(c, tabella);
}

// Returns the id as stored, of any JSON type, or null when the row has no id or is not an object.
RigaJson riga_id_valore(const RigaJson& riga) {
  if (riga.is_object()) {
    if (auto it = riga.find("id"); it != riga.end()) return *it;
  }
  return nullptr;
}

// Empty values are skipped, so the block lists only filled fields, each labelled by the key
// "field.<table>.<column>".
pdf::blocco::Campi campi_riga_blocco(const ContestoSezione& ctx, std::string_view tabella, const RigaJson& riga,
                                     const std::vector<std::string_view>& colonne) {
  pdf::blocco::Campi b;
  for (auto col : colonne) {
    std::string v = campo_testo(ctx, tabella, riga, col);
    if (v.empty()) continue;
    b.voci.push_back({testo_traduci(ctx.lingua_testi, "field." + std::string(tabella) + "." + std::string(col)),
                      std::move(v)});
  }
  return b;
}

// Each column that passes testo_vuoto adds a level-3 title followed by its text as Markdown.
std::vector<pdf::BloccoPdf> campi_markdown_blocchi(const ContestoSezione& ctx, std::string_view tabella,
                                                   const RigaJson& riga, const std::vector<std::string_view>& colonne) {
  std::vector<pdf::BloccoPdf> out;
  for (auto col : colonne) {
    const RigaJson* v = nullptr;
    if (riga.is_object()) {
      if (auto it = riga.find(std::string(col)); it != riga.end()) v = &*it;
    }
    std::string testo = valore_json_testo(v);
    if (testo_vuoto(testo)) continue;
    out.push_back(pdf::blocco::Titolo{
        testo_traduci(ctx.lingua_testi, "field." + std::string(tabella) + "." + std::string(col)), 3});
    out.push_back(pdf::blocco::Markdown{std::move(testo)});
  }
  return out;
}

// "{name}" is replaced by the value of the pair with that name, and the first matching pair wins.
// "{n|one|many}" gives "one" when n is exactly "1" and "many" otherwise, so "01" or "1.0" also
// give the plural. Example: "{n} {n|file|files}" with n = "3" gives "3 files".
std::string segnaposti_sostituisci(std::string_view testo,
                                   const std::vector<std::pair<std::string_view, std::string>>& coppie) {
  std::string out;
  std::size_t i = 0;
  while (i < testo.size()) {
    if (testo[i] == '{') {
      std::size_t chiusa = testo.find('}', i + 1);
      if (chiusa != std::string_view::npos) {
        std::string_view nome = testo.substr(i + 1, chiusa - i - 1);
        // "{n|singular|plural}" words a count: the singular form for exactly 1, the plural otherwise.
        std::string_view forme;
        if (std::size_t barra = nome.find('|'); barra != std::string_view::npos) {
          forme = nome.substr(barra + 1);
          nome = nome.substr(0, barra);
        }
        const std::string* valore = nullptr;
        for (const auto& [n, v] : coppie) {
          if (n == nome) {
            valore = &v;
            break;
          }
        }
        // With a single form, as in "{n|x}", there is no second bar, so neither branch applies. An
        // unknown name or an unclosed brace is handled the same way: it is copied literally.
        const std::size_t seconda = forme.find('|');
        if (valore && forme.empty()) {
          out += *valore;
          i = chiusa + 1;
          continue;
        }
        if (valore && seconda != std::string_view::npos) {
          out += *valore == "1" ? forme.substr(0, seconda) : forme.substr(seconda + 1);
          i = chiusa + 1;
          continue;
        }
      }
    }
    // Only the '{' itself is copied on a miss, so scanning resumes right after it.
    out += testo[i++];
  }
  return out;
}

// Dates are compared as texts, which orders them only when every date uses the same fixed-width
// form as data_oggi and data_iso. A date before today gets the first colour, and a date up to and
// including today plus 60 days gets the second. Later dates and an empty date get no colour.
std::optional<pdf::Colore> colore_scadenza(std::string_view data) {
  if (data.empty()) return std::nullopt;
  const std::string oggi = data_oggi();
  if (data < std::string_view(oggi)) return colore_esadecimale(0xf8d7da);
  const std::string limite = data_iso(adesso() + std::chrono::days(60));
  if (data <= std::string_view(limite)) return colore_esadecimale(0xfff3cd);
  return std::nullopt;
}

// Resumable: pos_ also moves past skipped rows, so each call goes on where the last one stopped,
// and it keeps returning nullopt once the rows are exhausted. A row without io_type is compared as
// valore_json_testo(nullptr).
std::optional<std::vector<std::string>> RigheIoFiltra::prossima() {
  while (pos_ < righe_.size()) {
    const RigaJson& r = righe_[pos_++];
    const RigaJson* tipo = nullptr;
    if (r.is_object()) {
      if (auto it = r.find("io_type"); it != r.end()) tipo = &*it;
    }
    if (valore_json_testo(tipo) != tipo_) continue;
    std::vector<std::string> celle;
    for (auto col : colonne_) celle.push_back(campo_testo(ctx_, "ce_io", r, col));
    return celle;
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> righe_io_filtra(const ContestoSezione& ctx, const Righe& righe,
                                                      std::string_view tipo, std::vector<std::string_view> colonne) {
  RigheIoFiltra filtro(ctx, righe, tipo, std::move(colonne));
  std::vector<std::vector<std::string>> out;
  while (auto r = filtro.prossima()) out.push_back(std::move(*r));
  return out;
}

// Splits 0xRRGGBB; each cast keeps the low 8 bits. Example: 0x123456 gives 0x12, 0x34 and 0x56.
pdf::Colore colore_esadecimale(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// Any other level, "" included, gets no colour.
std::optional<pdf::Colore> colore_rischio(std::string_view livello) {
  if (livello == "low") return colore_esadecimale(0xd4edda);
  if (livello == "medium") return colore_esadecimale(0xfff3cd);
  if (livello == "high") return colore_esadecimale(0xffe5b4);
  if (livello == "very_high") return colore_esadecimale(0xf8d7da);
  return std::nullopt;
}

// 0 to 3 each have their own colour. Every other value, including 4 and negative numbers, falls to
// the default.
std::optional<pdf::Colore> colore_sil(std::optional<std::int64_t> sil) {
  if (!sil) return std::nullopt;
  switch (*sil) {
    case 0: return colore_esadecimale(0xf2f4f7);
    case 1: return colore_esadecimale(0xd4edda);
    case 2: return colore_esadecimale(0xfff3cd);
    case 3: return colore_esadecimale(0xffe5b4);
    default: return colore_esadecimale(0xf8d7da);
  }
}

// For example, 2 gives "SIL 2" and no value gives TRATTINO.
std::string sil_testo_o_trattino(std::optional<std::int64_t> sil) {
  return sil ? "SIL " + intero_testo(*sil) : std::string(TRATTINO);
}

// With a memory, each SIF is calculated at most once per context. A failure is stored too, so a
// failing SIF is not retried. The result is returned by value.
Esito<db::AnteprimaCalcolo> verifica_calcola_condivisa(const ContestoSezione& ctx, std::int64_t sif) {
  if (!ctx.memoria) return db::verifica_calcola(ctx.connessione, sif);
  auto& calcoli = ctx.memoria->calcoli;
  auto it = calcoli.find(sif);
  if (it == calcoli.end()) it = calcoli.emplace(sif, db::verifica_calcola(ctx.connessione, sif)).first;
  return it->second;
}

Esito<Righe> righe_collegate(const ContestoSezione& ctx, std::string_view tabella, std::string_view colonna,
                             const RigaJson& id) {
  // Only an integer that fits int64 can key the grouped cache; any other id, or no memory, falls
  // back to one filtered query per call.
  const bool intero = id.is_number_integer() && (!id.is_number_unsigned() ||
                                                 id.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max());
  if (!ctx.memoria || !intero) return righe_filtrate(ctx.connessione, tabella, {{colonna, id}});
  const std::string chiave = std::string(tabella) + "." + std::string(colonna);
  auto& gruppi = ctx.memoria->gruppi;
  auto it = gruppi.find(chiave);
  // On first use of a table.column pair, the whole table is loaded once and grouped by that
  // column's value.
  if (it == gruppi.end()) {
    auto righe = db::entita_elenca(ctx.connessione, tabella);
    if (!righe) return fallisce(righe.error());
    std::unordered_map<std::int64_t, Righe> per_valore;
    for (auto& r : *righe) {
      // As the column's `= ?` compares: only a stored integer equals an integer id.
      if (auto v = valore_intero(r, colonna)) per_valore[*v].push_back(std::move(r));
    }
    it = gruppi.emplace(chiave, std::move(per_valore)).first;
  }
  // The get is in range, since `intero` has already checked that the id fits int64. An id with no
  // rows gives an empty list.
  const auto gruppo = it->second.find(id.get<std::int64_t>());
  return gruppo == it->second.end() ? Righe{} : gruppo->second;
}

std::vector<pdf::SezionePdf> sezione_senza_elementi(const ContestoSezione& ctx, std::string_view chiave_titolo) {
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, chiave_titolo);
  s.blocchi.push_back(pdf::blocco::Nota{testo_traduci(ctx.lingua_testi, "label.no_items")});
  return {std::move(s)};
}

// The parameters are ignored; the section always has the three signature slots, in this order.
Esito<std::vector<pdf::SezionePdf>> sezione_signatures(const ContestoSezione& ctx, const Json&) {
  pdf::SezionePdf s;
  s.titolo = testo_traduci(ctx.lingua_testi, "section.signatures");
  s.blocchi.push_back(pdf::blocco::Firme{{testo_traduci(ctx.lingua_testi, "label.prepared_by"),
                                          testo_traduci(ctx.lingua_testi, "label.checked_by"),
                                          testo_traduci(ctx.lingua_testi, "label.approved_by")}});
  return std::vector<pdf::SezionePdf>{std::move(s)};
}

}  // namespace qrv::report
