// The SIF data shown beside an SRS and printed with it: code, title and demand mode, the band of the
// required SIL with its texts, the four band targets, the input and output devices one row per tag, and
// the C&E matrix with its hazard. Reads only.
#include <cmath>
#include <limits>

#include "qrv-base/testo.h"
#include "qrv-calc/sif.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

// An id column as stored: only an integer counts (a text or a real is no reference).
std::optional<std::int64_t> srs_id_intero(const RigaJson& riga, std::string_view chiave) {
  auto it = riga.find(chiave);
  if (it == riga.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Truncated toward zero and saturated at the integer limits; NaN and an absent value give 0.
std::int64_t srs_sil_leggi(const RigaJson& riga) {
  auto it = riga.find("sil_requirement");
  if (it == riga.end()) return 0;
  auto v = valore_json_numero(*it);
  if (!v || std::isnan(*v)) return 0;
  if (*v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (*v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(*v));
}

// The C&E matrix code and "hazard — title", each none when missing.
EsitoVuoto srs_matrice_hazard_leggi(Connessione& c, std::int64_t ce_id, DatiSifSrs& d) {
  auto st = c.prepara(
      "SELECT c.matrix_id, h.hazard_id, h.title FROM ce_matrix c LEFT JOIN hazard h ON h.id = c.hazard_id "
      "WHERE c.id = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({ce_id}); !r) return r;
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return {};
  d.matrice_ce = st->testo_opz(0);
  if (auto hazard = st->testo_opz(1)) d.hazard = *hazard + " \u2014 " + st->testo_opz(2).value_or("");
  return {};
}

}  // namespace

EsitoVuoto righe_io_srs_leggi(Connessione& c, std::int64_t sif_id, std::vector<RigaIoSrs>& input,
                              std::vector<RigaIoSrs>& output) {
  auto st = c.prepara(
      "SELECT sd.tag_numbers, d.description, d.manufacturer, d.model, sd.safe_state, sd.trip_condition,\n"
      "       sd.trip_value, sd.subsystem\n"
      "FROM sif_device sd JOIN device d ON d.id = sd.device_id\n"
      "WHERE sd.sif_id = ?1 ORDER BY sd.sort_order, sd.id");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({sif_id}); !r) return fallisce(r.error());
  while (true) {
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (!*riga) break;
    if (st->tipo(7) != SQLITE_TEXT) continue;
    const std::string sottosistema = st->testo(7);
    if (sottosistema != "input" && sottosistema != "output") continue;
    std::vector<RigaIoSrs>& out = sottosistema == "input" ? input : output;
    std::string descrizione(testo_trim(st->testo_opz(1).value_or("")));
    if (descrizione.empty()) {
      descrizione = testo_trim(st->testo_opz(2).value_or("") + " " + st->testo_opz(3).value_or(""));
    }
    RigaIoSrs base{"", descrizione, st->testo_opz(4).value_or(""), st->testo_opz(5).value_or(""), st->reale_opz(6)};
    const std::string tag_numbers = st->testo_opz(0).value_or("");
    std::vector<std::string> tag;
    std::size_t inizio = 0;
    while (inizio <= tag_numbers.size()) {
      std::size_t fine = tag_numbers.find(',', inizio);
      if (fine == std::string::npos) fine = tag_numbers.size();
      auto pezzo = testo_trim(std::string_view(tag_numbers).substr(inizio, fine - inizio));
      if (!pezzo.empty()) tag.emplace_back(pezzo);
      inizio = fine + 1;
    }
    if (tag.empty()) tag.emplace_back();
    for (auto& t : tag) {
      out.push_back(base);
      out.back().tag = std::move(t);
    }
  }
  return {};
}

Esito<DatiSifSrs> srs_dati_sif_leggi(Connessione& c, std::int64_t id) {
  auto srs = entita_carica(c, "srs", id);
  if (!srs) return fallisce(srs.error());
  DatiSifSrs d;
  d.sif_id = srs_id_intero(*srs, "sif_id").value_or(0);
  auto sif = entita_carica(c, "sif", d.sif_id);
  if (!sif) return fallisce(sif.error());
  d.demand_mode = campo_testo_copia(*sif, "demand_mode");
  const bool alta = d.demand_mode == "high";
  const auto modalita = alta ? calc::ModalitaDomanda::alta : calc::ModalitaDomanda::bassa;
  d.sil = srs_sil_leggi(*srs);
  if (auto ce = srs_id_intero(*sif, "ce_matrix_id")) {
    if (auto r = srs_matrice_hazard_leggi(c, *ce, d); !r) return fallisce(r.error());
  }
  d.codice_sif = campo_testo_copia(*sif, "sif_id");
  d.titolo_sif = campo_testo_copia(*sif, "title");
  d.metrica = alta ? "PFH" : "PFDavg";
  d.unita = alta ? "1/h" : "";
  // A SIL outside the small-integer range has no band, like 0.
  const auto sil_banda = static_cast<std::uint8_t>(d.sil >= 0 && d.sil <= 255 ? d.sil : 0);
  if (auto banda = calc::banda_sil(sil_banda, modalita)) d.target = banda->high;
  d.target_testo = calc::banda_sil_limite_testo(sil_banda, modalita);
  d.intervallo_testo = calc::banda_sil_testo(sil_banda, modalita);
  for (const auto& banda : calc::bande_sil(modalita)) d.bersagli.push_back({banda.sil, banda.high});
  if (auto r = righe_io_srs_leggi(c, d.sif_id, d.input, d.output); !r) return fallisce(r.error());
  return d;
}

}  // namespace qrv::db
