// The devices of a SIF as the SRS proposal sees them: read once with the values derived from their failure
// data, then turned into the lines of the trip settings, sides, voting, logic solver, safe states,
// diagnostics and proof-test coverage.
#include <algorithm>
#include <cmath>

#include "qrv-base/testo.h"
#include "qrv-db/documenti/proposta_srs_dati.h"
#include "qrv-db/documenti/testi_proposta.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/registri/colonne.h"
#include "qrv-db/sif/anteprima.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// The labels of the device lines.
constexpr struct {
  // Each label pairs an English text with an Italian one, and lines pick one with in(it). The
  // logic solver label is the same in both.
  Etichetta sensori{"Sensors", "Sensori"};
  Etichetta logica{"Logic solver", "Logic solver"};
  Etichetta elementi_finali{"Final elements", "Elementi finali"};
  Etichetta copertura_diagnostica{"diagnostic coverage", "copertura diagnostica"};
  Etichetta intervallo_diagnostico{"diagnostic test interval", "intervallo dei test diagnostici"};
} ETICHETTE_DISPOSITIVI;

// Trip conditions written as one sign.
constexpr std::pair<std::string_view, std::string_view> SEGNI_CONDIZIONE[] = {
    {">=", "\u2265"},
    {"<=", "\u2264"},
    {"!=", "\u2260"},
    {"<>", "\u2260"},
};

// This holds the columns of one sif_device row, kept until the device row itself is loaded.
struct RigaDispositivoSql {
  std::string sottosistema, tag, condizione, logica, stato;
  std::optional<double> valore;
  std::int64_t dispositivo_id = 0;
};

// Only INTEGER and FLOAT columns count as numbers. NULL, text and blobs give no value, so a trip
// value stored as the text "5" is absent.
std::optional<double> sql_reale_opz(const Istruzione& st, int i) {
  const int t = st.tipo(i);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return st.reale(i);
  return std::nullopt;
}

// The text is split on commas, each piece is trimmed and empty pieces are dropped: " PT-1, ,PT-2 "
// gives {"PT-1", "PT-2"}, and an empty text gives no tags.
std::vector<std::string> tag_dividi(std::string_view testo) {
  std::vector<std::string> out;
  std::size_t inizio = 0;
  for (;;) {
    const std::size_t fine = testo.find(',', inizio);
    const auto pezzo = testo_trim(testo.substr(inizio, fine == std::string_view::npos ? fine : fine - inizio));
    if (!pezzo.empty()) out.emplace_back(pezzo);
    if (fine == std::string_view::npos) break;
    inizio = fine + 1;
  }
  return out;
}

std::string tag_elenco(const DispositivoSrs& d) { return testi_unisci(d.tag, ", "); }

// The device's tags, or its manufacturer and model when it has none.
std::string identificazione(const DispositivoSrs& d) { return d.tag.empty() ? d.costruttore_modello : tag_elenco(d); }

// The device's own description comes first, then one line per member device in device_component
// whose parent is id, in the order SQLite returns them, since there is no ORDER BY. For example,
// "Valve" with two members gives "Valve\nA\nB".
Esito<std::string> descrizioni_membri_leggi(Connessione& c, std::int64_t id, const std::string& propria) {
  std::string testo = propria;
  auto r = righe_interroga(
      c, "SELECT d.description FROM device_component c JOIN device d ON d.id = c.device_id WHERE c.parent_id = ?1",
      {id}, [&](const Istruzione& st) {
        testo += '\n' + st.testo(0);
        return EsitoVuoto{};
      });
  if (!r) return fallisce(r.error());
  return testo;
}

}  // namespace

bool dispositivo_ha_tag(const DispositivoSrs& d, std::string_view tag) {
  return std::any_of(d.tag.begin(), d.tag.end(), [&](const std::string& t) { return testi_equivalenti(t, tag); });
}

// The first row whose I/O side matches exactly and whose tag is equivalent is returned, or null
// when there is none.
const RigaIoCe* riga_io_per_tag(const std::vector<RigaIoCe>& righe, std::string_view io_type, std::string_view tag) {
  for (const auto& r : righe) {
    if (r.io_type == io_type && testi_equivalenti(r.tag_number, tag)) return &r;
  }
  return nullptr;
}

// The fraction becomes a percentage rounded to one decimal: 0.98765 gives 987.65, which rounds to
// 988, then 98.8.
std::string percentuale_testo(bool it, double frazione) {
  return numero_testo_formatta(it, std::round(frazione * 1000.0) / 10.0);
}

// All sif_device rows are collected first, then each device is loaded. Rows come in the order
// input, logic, then any other subsystem, each sorted by sort_order and id.
Esito<std::vector<DispositivoSrs>> dispositivi_srs_leggi(Connessione& c, std::int64_t sif_id) {
  std::vector<RigaDispositivoSql> righe;
  auto letti = righe_interroga(
      c,
      "SELECT sd.subsystem, sd.tag_numbers, sd.trip_value, sd.trip_condition, sd.logic_description, sd.safe_state, "
      "sd.device_id\n"
      "  FROM sif_device sd WHERE sd.sif_id = ?1\n"
      "  ORDER BY CASE sd.subsystem WHEN 'input' THEN 0 WHEN 'logic' THEN 1 ELSE 2 END, sd.sort_order, sd.id",
      {sif_id}, [&](const Istruzione& st) {
        righe.push_back(
            {st.testo(0), st.testo(1), st.testo(3), st.testo(4), st.testo(5), sql_reale_opz(st, 2), st.intero(6)});
        return EsitoVuoto{};
      });
  if (!letti) return fallisce(letti.error());
  std::vector<DispositivoSrs> out;
  out.reserve(righe.size());
  for (const auto& r : righe) {
    auto riga = entita_carica(c, "device", r.dispositivo_id);
    if (!riga) return fallisce(riga.error());
    DispositivoSrs d;
    d.valore_intervento = r.valore;
    // A missing failure rate counts as zero in the sums below.
    const double sd = riga_reale(*riga, "lambda_sd").value_or(0), su = riga_reale(*riga, "lambda_su").value_or(0);
    const double dd = riga_reale(*riga, "lambda_dd").value_or(0), du = riga_reale(*riga, "lambda_du").value_or(0);
    // s is the safe plus dangerous-detected rate and t adds the dangerous-undetected one. A stored
    // sff_hft0 takes precedence over the computed value. With sd 100, su 200, dd 600 and du 100,
    // SFF is 900/1000 = 0.9. When every rate is zero and nothing is stored, SFF stays unknown.
    const double s = sd + su + dd, t = s + du;
    if (auto sff = riga_reale(*riga, "sff_hft0")) {
      d.sff_nota = true;
      d.sff = *sff;
    } else if (t > 0) {
      d.sff_nota = true;
      d.sff = s / t;
    }
    // DC is known only when dd is above zero. With dd 600 and du 100 it is 600/700 ≈ 0.857, shown
    // as 85.7.
    if (dd > 0) {
      d.dc_nota = true;
      d.dc = dd / (dd + du);
    }
    d.copertura_prova = riga_reale(*riga, "proof_test_coverage");
    // A zero or negative interval is treated as unknown.
    if (auto iv = riga_reale(*riga, "diagnostic_test_interval_hours_hdm"); iv && *iv > 0) {
      d.intervallo_noto = true;
      d.intervallo_diagnostico = *iv;
    }
    d.descrizione = riga_testo(*riga, "description");
    auto membri = descrizioni_membri_leggi(c, r.dispositivo_id, d.descrizione);
    if (!membri) return fallisce(membri.error());
    d.descrizioni_membri = std::move(*membri);
    d.sottosistema = r.sottosistema;
    d.tag = tag_dividi(r.tag);
    d.condizione_intervento = std::string(testo_trim(r.condizione));
    d.descrizione_logica = std::string(testo_trim(r.logica));
    d.stato_sicuro = std::string(testo_trim(r.stato));
    d.costruttore_modello = testi_unisci({riga_testo(*riga, "manufacturer"), riga_testo(*riga, "model")}, " ");
    auto sc = capacita_sistematica_leggi(c, r.dispositivo_id);
    if (!sc) return fallisce(sc.error());
    d.capacita_sistematica = *sc;
    // An absent HFT is taken as 0, so "HFT 0" is always printed.
    d.hft = riga_intero(*riga, "hft").value_or(0);
    out.push_back(std::move(d));
  }
  return out;
}

std::string dispositivo_sintesi(const DispositivoSrs& d, bool it) {
  std::string nome;
  // The description is used alone when there is no manufacturer and model. The manufacturer and
  // model are used alone when the description is empty or equivalent to them. Otherwise the result
  // reads "description (manufacturer model)".
  if (d.descrizione.empty() || testi_equivalenti(d.descrizione, d.costruttore_modello)) {
    nome = d.costruttore_modello;
  } else if (d.costruttore_modello.empty()) {
    nome = d.descrizione;
  } else {
    nome = d.descrizione + " (" + d.costruttore_modello + ")";
  }
  std::vector<std::string> parti;
  // SC appears only when it is known, HFT always appears and SFF appears only when it is known.
  // The parts are joined with ", ".
  if (d.capacita_sistematica) parti.push_back("SC " + std::to_string(*d.capacita_sistematica));
  parti.push_back("HFT " + std::to_string(d.hft));
  if (d.sff_nota) parti.push_back("SFF " + percentuale_testo(it, d.sff) + " %");
  return testi_unisci({nome, testi_unisci(parti, ", ")}, "; ");
}

std::string riga_dispositivo_srs(const DispositivoSrs& d, std::string_view lato, const std::vector<RigaIoCe>& righe,
                                 bool it) {
  std::vector<std::string> segnali;
  // For each tag, the signal type of the I/O row on the same side is added, unless the device
  // description already mentions it; the comparison ignores case.
  const std::string descrizione = testo_minuscolo(d.descrizione);
  for (const auto& tag : d.tag) {
    const RigaIoCe* r = riga_io_per_tag(righe, lato, tag);
    if (r && !r->signal_type.empty() && descrizione.find(testo_minuscolo(r->signal_type)) == std::string::npos) {
      segnali.push_back(r->signal_type);
    }
  }
  // std::unique only removes adjacent repeats, so the types are sorted first. Two tags with the
  // same signal type then produce it once.
  std::sort(segnali.begin(), segnali.end());
  segnali.erase(std::unique(segnali.begin(), segnali.end()), segnali.end());
  return testi_unisci({tag_elenco(d), testi_unisci({dispositivo_sintesi(d, it), testi_unisci(segnali, ", ")}, "; ")},
                      TRATTINO_SRS);
}

std::vector<std::string> righe_lato_srs(const std::vector<DispositivoSrs>& dispositivi,
                                        const std::vector<RigaIoCe>& righe, const std::optional<RigaJson>& matrice,
                                        std::string_view lato, bool it) {
  std::vector<std::string> out;
  for (const auto& d : dispositivi) {
    if (d.sottosistema == lato) out.push_back(riga_dispositivo_srs(d, lato, righe, it));
  }
  // The matrix's description of the side, input_description for "input" and effect_description
  // otherwise, is dropped from any I/O row that repeats it.
  const std::string ripetuta = campo_di(matrice, lato == "input" ? "input_description" : "effect_description");
  for (const auto& r : righe) {
    if (r.io_type != lato) continue;
    const bool su_dispositivo = std::any_of(dispositivi.begin(), dispositivi.end(), [&](const DispositivoSrs& d) {
      return d.sottosistema == lato && dispositivo_ha_tag(d, r.tag_number);
    });
    // I/O rows whose tag belongs to a device on this side are skipped, because the device line
    // above already covers them.
    if (su_dispositivo) continue;
    const std::string descrizione = testi_equivalenti(r.description, ripetuta) ? std::string() : r.description;
    out.push_back(testi_unisci(
        {r.tag_number, testi_unisci({testi_unisci({descrizione, r.costruttore_modello}, " "), r.signal_type}, "; ")},
        TRATTINO_SRS));
  }
  return out;
}

std::vector<std::string> tag_lato_elenca(const std::vector<DispositivoSrs>& dispositivi,
                                         const std::vector<RigaIoCe>& righe, std::string_view lato) {
  // Tags keep their first-seen order and first spelling, and duplicates are detected on the
  // upper-cased text: "pt-101" after "PT-101" is dropped. Device tags are visited before I/O rows.
  std::vector<std::string> out, chiavi;
  auto aggiungi = [&](const std::string& tag) {
    if (tag.empty()) return;
    std::string chiave = testo_maiuscolo(tag);
    if (std::find(chiavi.begin(), chiavi.end(), chiave) != chiavi.end()) return;
    chiavi.push_back(std::move(chiave));
    out.push_back(tag);
  };
  for (const auto& d : dispositivi) {
    if (d.sottosistema != lato) continue;
    for (const auto& t : d.tag) aggiungi(t);
  }
  for (const auto& r : righe) {
    if (r.io_type == lato) aggiungi(r.tag_number);
  }
  return out;
}

std::vector<std::string> tarature_intervento_righe(const std::vector<DispositivoSrs>& dispositivi,
                                                   const std::vector<RigaIoCe>& righe, bool it) {
  std::vector<std::string> out;
  for (const auto& tag : tag_lato_elenca(dispositivi, righe, "input")) {
    std::string condizione, unita;
    std::optional<double> valore;
    const RigaIoCe* r = riga_io_per_tag(righe, "input", tag);
    // The I/O row's setting takes precedence whenever it has a condition or a value. Only then do
    // units appear, since the device path has none. A tag with neither such a row nor an input
    // device is skipped.
    if (r && (!r->trip_condition.empty() || r->trip_value)) {
      condizione = r->trip_condition;
      valore = r->trip_value;
      unita = r->units;
    } else {
      auto d = std::find_if(dispositivi.begin(), dispositivi.end(), [&](const DispositivoSrs& x) {
        return x.sottosistema == "input" && dispositivo_ha_tag(x, tag);
      });
      if (d == dispositivi.end()) continue;
      condizione = d->condizione_intervento;
      valore = d->valore_intervento;
    }
    condizione = std::string(testo_trim(condizione));
    // Only the exact two-character forms are replaced, so ">=" becomes "≥" while ">" stays as
    // written.
    for (const auto& [testo, segno] : SEGNI_CONDIZIONE) {
      if (condizione == testo) {
        condizione = segno;
        break;
      }
    }
    const std::string valore_testo = valore ? testi_unisci({numero_testo_formatta(it, *valore), unita}, " ") : "";
    const std::string taratura = testi_unisci({condizione, valore_testo}, " ");
    // A tag with neither a condition nor a value gives no line.
    if (!taratura.empty()) out.push_back(tag + " " + taratura);
  }
  return out;
}

void voting_riga_aggiungi(const RigaJson& sif, const std::vector<DispositivoSrs>& dispositivi,
                          std::string_view sottosistema, bool it, std::vector<std::string>& righe) {
  // The field name is built from the side, for example "input_voting" or "logic_voting".
  const std::string voting = campo_testo_esatto(sif, std::string(sottosistema) + "_voting");
  const bool presente = std::any_of(dispositivi.begin(), dispositivi.end(),
                                    [&](const DispositivoSrs& d) { return d.sottosistema == sottosistema; });
  // No line is written when the SIF has no voting for this side or the side has no devices.
  if (voting.empty() || !presente) return;
  // Any side other than input and logic is labelled as final elements.
  const Etichetta& lato = sottosistema == "input"   ? ETICHETTE_DISPOSITIVI.sensori
                          : sottosistema == "logic" ? ETICHETTE_DISPOSITIVI.logica
                                                    : ETICHETTE_DISPOSITIVI.elementi_finali;
  testo_aggiungi_unico(righe, "Voting " + std::string(lato.in(it)) + ": " + std::string(testo_trim(voting)));
}

std::string riga_logica_srs(const DispositivoSrs& d, bool it) {
  return testi_unisci({testi_unisci({tag_elenco(d), d.descrizione_logica}, ": "), dispositivo_sintesi(d, it)},
                      TRATTINO_SRS);
}

std::string riga_stato_sicuro_srs(const DispositivoSrs& d) {
  return testi_unisci({tag_elenco(d), d.stato_sicuro}, ": ");
}

// DC is listed whenever it is known. The diagnostic interval is listed only for high demand with a
// known interval. A device with neither gets no line.
std::optional<std::string> riga_diagnostica_srs(const DispositivoSrs& d, bool it, bool alta_domanda) {
  std::vector<std::string> parti;
  if (d.dc_nota) {
    parti.push_back(std::string(ETICHETTE_DISPOSITIVI.copertura_diagnostica.in(it)) + " " +
                    percentuale_testo(it, d.dc) + " %");
  }
  if (alta_domanda && d.intervallo_noto) {
    parti.push_back(std::string(ETICHETTE_DISPOSITIVI.intervallo_diagnostico.in(it)) + " " +
                    numero_testo_formatta(it, d.intervallo_diagnostico) + " h");
  }
  if (parti.empty()) return std::nullopt;
  return identificazione(d) + ": " + testi_unisci(parti, ", ");
}

std::optional<std::string> riga_copertura_prova_srs(const DispositivoSrs& d, bool it) {
  // Absent coverage and coverage of 100 or more give no line, and the negated test also rejects
  // NaN. A coverage of 95 yields "PT-101: 95 %".
  if (!d.copertura_prova || !(*d.copertura_prova < 100)) return std::nullopt;
  return identificazione(d) + ": " + numero_testo_formatta(it, *d.copertura_prova) + " %";
}

}  // namespace qrv::db
