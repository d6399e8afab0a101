// Builder of the SIF list workbook: the list sheet, then one titled sheet per SIF with its fields and a
// fresh preview calculation (nothing is stored); a SIF whose calculation fails keeps its fields only.
#include "qrv-db/sif/anteprima.h"
#include "qrv-report/excel/cartella.h"
#include "qrv-report/excel/esporta.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report::excel {

namespace {

// The same list gives the list sheet's columns and the first fields of each SIF's own sheet.
const std::vector<ColonnaFoglio> COLONNE_SIF = {
    {"sif_id", 12},      {"title", 35},         {"status", 14},       {"demand_mode", 14},
    {"sil_target", 9},   {"sil_achieved", 9},   {"pfd_total", 12},    {"pfh_total", 12},
    {"rrf_required", 12}, {"rrf_achieved", 12}, {"input_voting", 10}, {"logic_voting", 10},
    {"output_voting", 10}, {"proof_test_interval", 10}, {"pfd_model", 14}, {"spurious_trip_rate", 14},
};

// pfd_total applies only when demand_mode is not "high", and pfh_total only when it is. Any other
// text, including an empty or missing value, therefore shows the PFD. Every other column always
// applies.
bool colonna_sif_applicabile(const RigaJson& sif, std::string_view colonna) {
  const bool alta = testo_colonna(sif, "demand_mode") == "high";
  if (colonna == "pfd_total") return !alta;
  if (colonna == "pfh_total") return alta;
  return true;
}

// Two significant decimals in scientific form, formatted for `l`.
std::string sci(double v, Lingua l) { return numero_scientifico_testo(v, 2, l); }
std::string sil_testo(unsigned n) { return "SIL " + std::to_string(n); }

// Subsystem indices 0 to 2; an unavailable subsystem is skipped, so the table can have fewer than
// three rows. The ten cells follow the headers built in calcolo_aggiungi.
std::vector<std::vector<std::string>> righe_sottosistemi(const calc::RisultatoSif& d, Lingua l) {
  std::vector<std::vector<std::string>> r;
  for (int i = 0; i < 3; ++i) {
    const auto& s = d.sottosistema(i);
    if (!s.disponibile) continue;
    r.push_back({testo_traduci(l, "label.subsystem." + s.sottosistema), s.voting, intero_testo(s.m), intero_testo(s.n),
                 intero_testo(s.kPfh), numero_decimali_testo(s.beta, 3, l), sci(s.lambdaDuOra, l),
                 numero_decimali_testo(s.intervalloTestOre, 0, l), sci(s.pfdSottosistema, l),
                 sci(s.pfhSottosistema, l)});
  }
  return r;
}

// Lists the devices of every subsystem in index order. The systematic-capability cell comes from
// the first "capacita_sistematica" check that matches both the subsystem and the device index. It
// stays empty when no such check exists or the check carries no "sc" parameter.
std::vector<std::vector<std::string>> righe_dispositivi(const calc::RisultatoSif& d,
                                                        const std::vector<calc::Controllo>& controlli, Lingua l) {
  std::vector<std::vector<std::string>> r;
  for (int i = 0; i < 3; ++i) {
    const auto& s = d.sottosistema(i);
    for (std::size_t k = 0; k < s.dispositivi.size(); ++k) {
      const auto& dev = s.dispositivi[k];
      std::string sc;
      for (const auto& c : controlli) {
        if (c.codice == "capacita_sistematica" && c.sottosistema == s.sottosistema && c.indiceDispositivo == k) {
          if (auto it = c.parametri.find("sc"); it != c.parametri.end()) sc = it->second;
          break;
        }
      }
      r.push_back({dev.nome, dev.tag, intero_testo(dev.quantita), numero_decimali_testo(dev.lambdaDuFit, 2, l),
                   sci(dev.pfdDispositivo, l), sci(dev.pfhDispositivo, l), sc});
    }
  }
  return r;
}

// The calculation lines and the two tables of a SIF's sheet.
void calcolo_aggiungi(const db::AnteprimaCalcolo& a, Lingua l, std::vector<CampoFoglio>& linee,
                      std::vector<TabellaFoglio>& tabelle) {
  // Lines in order: the metric, the required range, the probabilistic SIL, the architectural SIL,
  // the loop SIL, and the spurious trip rate when there is one.
  const auto& v = a.valutazione;
  linee.push_back({v.etichettaMetrica, sci(v.valoreMetrica, l)});
  linee.push_back({testo_traduci(l, "label.required_range"), formula_testo_lingua(v.intervalloRichiesto, l)});
  linee.push_back({testo_traduci(l, "field.sil_verification.sil_by_probability"), sil_testo(v.silProbabilistico)});
  std::string arch;
  // Absent gives an empty cell, 0 gives the "not allowed" text, and any other n gives "SIL n".
  if (v.silArchitetturale) {
    arch = *v.silArchitetturale == 0 ? testo_traduci(l, "validation.sil_not_allowed") : sil_testo(*v.silArchitetturale);
  }
  linee.push_back({testo_traduci(l, "field.sil_verification.sil_architecture"), arch});
  linee.push_back({testo_traduci(l, "label.sil_loop"), sil_testo(v.silLoop)});
  if (const auto& sp = v.dettaglio.spurio) {
    // When the rate is computable it shows with a per-year unit; otherwise the line carries the
    // "not computable" text.
    linee.push_back({testo_traduci(l, "label.calc.str"), sp->calcolabile ? sci(sp->totaleAnno, l) + " /a"
                                                                         : testo_traduci(l, "label.calc.str_not_computable")});
  }
  // Ten headers, matching the ten cells of righe_sottosistemi.
  tabelle.push_back({testo_traduci(l, "label.architecture_calculation"),
                     {testo_traduci(l, "label.subsystem"), "Voting", "M", "N", "k", "\u03b2", "\u03bbDU [1/h]", "T [h]",
                      "PFD", "PFH"},
                     righe_sottosistemi(v.dettaglio, l)});
  // Seven headers, matching the seven cells of righe_dispositivi.
  tabelle.push_back({testo_traduci(l, "label.device"),
                     {testo_traduci(l, "label.device"), testo_traduci(l, "label.tag"), testo_traduci(l, "label.quantity"),
                      "\u03bbDU [FIT]", "PFD", "PFH", testo_traduci(l, "field.device.systematic_capability")},
                     righe_dispositivi(v.dettaglio, a.conformita.controlli, l)});
}

}  // namespace

Esito<std::string> excel_sif_esporta(Connessione& c, Lingua lingua, const Json& params) {
  ContestoSezione ctx{c, lingua, lingua};
  // An integer "sif" parameter selects that one row, and a failed load returns its error. Any
  // other params give every SIF.
  auto righe = parametro_riga(c, "sif", params, "sif");
  if (!righe) return fallisce(righe.error());
  auto cartella = Cartella::crea();
  if (!cartella) return fallisce(cartella.error());
  const auto& formati = (*cartella)->formati();
  auto cella = [&](const RigaJson& r, std::string_view col) {
    // A metric that does not apply to the SIF's demand mode gives an empty cell rather than its
    // stored value.
    return colonna_sif_applicabile(r, col) ? campo_testo(ctx, "sif", r, col) : std::string();
  };
  if (auto e = foglio_righe_scrivi(**cartella, "SIF List", ctx, "sif", COLONNE_SIF, *righe, cella, formati); !e) {
    return fallisce(e.error());
  }
  for (const auto& r : *righe) {
    std::vector<std::string_view> campi;
    for (const auto& col : COLONNE_SIF) {
      if (colonna_sif_applicabile(r, col.nome)) campi.push_back(col.nome);
    }
    // Fields that the list sheet does not carry are added after the list columns.
    for (auto col : {"description", "input_beta_factor", "logic_beta_factor", "output_beta_factor"}) campi.push_back(col);
    // The extended-model fields appear only when pfd_model is exactly "extended".
    if (testo_colonna(r, "pfd_model") == "extended") {
      for (auto col : {"mission_time_years", "mttr_hours", "input_beta_d", "logic_beta_d", "output_beta_d"}) {
        campi.push_back(col);
      }
    }
    auto linee = campi_riga(ctx, "sif", r, campi);
    std::vector<TabellaFoglio> tabelle;
    // A row without an integer id gets no calculation.
    if (auto id = valore_intero(r, "id")) {
      // A SIF whose input cannot be loaded or evaluated keeps its fields only; the export goes on.
      if (auto a = db::verifica_calcola(c, *id)) calcolo_aggiungi(*a, lingua, linee, tabelle);
    }
    // The sheet is named by sif_id alone; the title adds " — " and the title text.
    std::string titolo = testo_colonna(r, "sif_id") + " \u2014 " + testo_colonna(r, "title");
    if (auto e = foglio_con_titolo_scrivi(**cartella, testo_colonna(r, "sif_id"), titolo, linee, tabelle, formati);
        !e) {
      return fallisce(e.error());
    }
  }
  return (*cartella)->salva();
}

}  // namespace qrv::report::excel
