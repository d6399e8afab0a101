// JSON form of a composite device's detail.
#include "qrv-db/libreria/dettaglio_composito.h"

#include <cmath>

namespace qrv::db {

namespace {

// JSON numbers cannot hold NaN or infinity, so a non-finite result is written as null instead of
// making the reply unwritable.
Json reale(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An absent optional also becomes null, so in the reply a value the calculation left empty looks
// the same as one it computed as NaN.
Json reale(const std::optional<double>& v) { return v ? reale(*v) : Json(nullptr); }

}  // namespace

// An empty result (no members) gives JSON null, not an empty object. Otherwise the reply has three
// sections: one object per member group under `righe`, the subsystem totals, and the architecture
// with one entry per member component, each built key by key so the key order stays fixed.
Json dettaglio_composito_json(const std::optional<calc::RisultatoMoon>& r) {
  if (!r) return nullptr;
  Json righe = Json::array();
  for (const auto& g : r->righe) {
    Json j = Json::object();
    j["nome"] = g.nome;
    j["quantita"] = g.quantita;
    j["voting"] = g.voting;
    j["m"] = g.m;
    j["n"] = g.n;
    j["betaConfigurato"] = reale(g.betaConfigurato);
    j["betaApplicato"] = reale(g.betaApplicato);
    j["lambdaDuFit"] = reale(g.lambdaDuFit);
    j["lambdaDuOra"] = reale(g.lambdaDuOra);
    j["intervalloTestOre"] = reale(g.intervalloTestOre);
    j["qInd"] = reale(g.qInd);
    j["termineIndipendente"] = reale(g.termineIndipendente);
    j["termineCausaComune"] = reale(g.termineCausaComune);
    j["pfdRiga"] = reale(g.pfdRiga);
    j["intervalloDiagnosticoOre"] = reale(g.intervalloDiagnosticoOre);
    j["pfhTermineIndipendente"] = reale(g.pfhTermineIndipendente);
    j["pfhTermineCausaComune"] = reale(g.pfhTermineCausaComune);
    j["kPfh"] = g.kPfh;
    j["pfhRiga"] = reale(g.pfhRiga);
    j["lambdaSdRiga"] = reale(g.lambdaSdRiga);
    j["lambdaSuRiga"] = reale(g.lambdaSuRiga);
    j["lambdaDdRiga"] = reale(g.lambdaDdRiga);
    j["lambdaDuRiga"] = reale(g.lambdaDuRiga);
    righe.push_back(std::move(j));
  }
  Json totali = Json::object();
  totali["pfd"] = reale(r->pfd);
  totali["pfhHdm"] = reale(r->pfh);
  totali["lambdaSd"] = reale(r->lambda_sd);
  totali["lambdaSu"] = reale(r->lambda_su);
  totali["lambdaDd"] = reale(r->lambda_dd);
  totali["lambdaDu"] = reale(r->lambda_du);
  totali["lambdaD"] = reale(r->lambda_d);
  totali["mtbfOre"] = reale(r->mtbf);
  totali["fitTotale"] = reale(r->lambda_totale);
  totali["sffHft0"] = reale(r->sff);
  // The optional integer values are written as the value when set and as null otherwise; they do
  // not pass through `reale`.
  totali["silCapable"] = r->sil_capable_minimo ? Json(*r->sil_capable_minimo) : Json(nullptr);
  totali["intervalloTestMesi"] = r->intervallo_minimo ? Json(*r->intervallo_minimo) : Json(nullptr);
  totali["intervalloDiagnosticoOreHdm"] = reale(r->diagnostico_minimo);

  Json componenti = Json::array();
  for (const auto& a : r->architettura) {
    Json j = Json::object();
    j["nome"] = a.nome;
    // Each flag becomes a letter code: tipoB gives "B", otherwise "A"; route2h gives "2H",
    // otherwise "1H".
    j["tipoArchitettura"] = a.tipoB ? "B" : "A";
    j["route"] = a.route2h ? "2H" : "1H";
    j["hft"] = a.hft;
    j["hftEffettiva"] = a.hftEffettiva;
    j["sffHft0"] = reale(a.sffHft0);
    j["sffSil"] = a.sffSil;
    j["sffSilManuale"] = a.sffSilManuale;
    j["limiteAltaDomanda"] = a.limiteAltaDomanda;
    j["limitante"] = a.limitante;
    componenti.push_back(std::move(j));
  }
  Json architettura = Json::object();
  architettura["componenti"] = std::move(componenti);
  architettura["tipoArchitettura"] = r->tipo_b ? "B" : "A";
  architettura["route"] = r->route_2h ? "2H" : "1H";
  architettura["hft"] = r->hft;
  architettura["sffSil"] = r->sil;
  // The flag is written as the number 1 when set and as null otherwise, not as a boolean.
  architettura["silMaxAltaDomanda"] = r->limite_alta_domanda ? Json(1) : Json(nullptr);

  Json out = Json::object();
  out["righe"] = std::move(righe);
  out["totali"] = std::move(totali);
  out["architettura"] = std::move(architettura);
  return out;
}

// A failed calculation replies with the error's JSON form in place of the detail. A success is
// passed to dettaglio_composito_json, so a composite without members gives null.
Json dettaglio_composito_serializza(const Esito<std::optional<calc::RisultatoMoon>>& esito) {
  if (!esito) return errore_in_json(esito.error());
  return dettaglio_composito_json(*esito);
}

}  // namespace qrv::db
