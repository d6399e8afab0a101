// Writers of the evaluation, compliance and snapshot records.
#include "qrv-db/sif/serializza.h"

#include <cstdint>

namespace qrv::db {

namespace {

// Reals stay JSON reals (2.0, not 2); the writer turns a non-finite one into null.
Json reale(double v) { return Json(v); }
// Absent gives null; a present value is written like reale.
Json reale_opz(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
// The uint8_t is widened to a 64-bit unsigned value, so the JSON holds a number in 0..255 and not
// a character.
Json intero_opz(const std::optional<std::uint8_t>& v) {
  return v ? Json(static_cast<std::uint64_t>(*v)) : Json(nullptr);
}

// An absent expansion gives null. The six shared keys are always written. Only the seventh key's
// name varies, passed by the caller: "qIndNumerica" for the PFD expansion and "mttrNumerica" for
// the PFH one.
Json espansione_json(const std::optional<calc::EspansioneFormula>& e, const char* settima) {
  if (!e) return nullptr;
  Json o = Json::object();
  o["indipendenteSimbolica"] = std::string(e->indipendenteSimbolica());
  o["indipendenteNumerica"] = std::string(e->indipendenteNumerica());
  o["comuneSimbolica"] = std::string(e->comuneSimbolica());
  o["comuneNumerica"] = std::string(e->comuneNumerica());
  o["totaleSimbolica"] = std::string(e->totaleSimbolica());
  o["totaleNumerica"] = std::string(e->totaleNumerica());
  o[settima] = std::string(e->settimo());
  return o;
}

// One device of a subsystem. Reals go through reale, so a non-finite one ends up null. Proof-test
// coverage may be null on its own.
Json dispositivo_json(const calc::RisultatoDispositivo& d) {
  Json o = Json::object();
  o["nome"] = d.nome;
  o["tag"] = d.tag;
  o["quantita"] = d.quantita;
  o["lambdaDuFit"] = reale(d.lambdaDuFit);
  o["lambdaDuOra"] = reale(d.lambdaDuOra);
  o["intervalloTestOre"] = reale(d.intervalloTestOre);
  o["intervalloDiagnosticoOreHdm"] = reale(d.intervalloDiagnosticoOreHdm);
  o["pfhDispositivo"] = reale(d.pfhDispositivo);
  o["pfdDispositivo"] = reale(d.pfdDispositivo);
  o["lambdaDdFit"] = reale(d.lambdaDdFit);
  o["lambdaSafeFit"] = reale(d.lambdaSafeFit);
  o["coperturaProofTest"] = reale_opz(d.coperturaProofTest);
  o["hft"] = d.hft;
  return o;
}

// The extended model's parameters; null when the calculation produced none.
Json esteso_json(const std::optional<calc::RisultatoEsteso>& e) {
  if (!e) return nullptr;
  Json o = Json::object();
  o["tempoMissioneOre"] = reale(e->tempoMissioneOre);
  o["tempoMissioneDichiarato"] = e->tempoMissioneDichiarato;
  o["mttrOre"] = reale(e->mttrOre);
  o["betaD"] = reale(e->betaD);
  o["coperturaProofTestMedia"] = reale(e->coperturaProofTestMedia);
  o["lambdaDdOra"] = reale(e->lambdaDdOra);
  o["canali"] = e->canali;
  return o;
}

// One subsystem's spurious-trip data; null when absent.
Json spurio_sottosistema_json(const std::optional<calc::SpurioSottosistema>& s) {
  if (!s) return nullptr;
  Json o = Json::object();
  o["m"] = s->m;
  o["n"] = s->n;
  o["beta"] = reale(s->beta);
  o["lambdaSOra"] = reale(s->lambdaSOra);
  o["strOra"] = reale(s->strOra);
  return o;
}

// One subsystem, written with its nested parts. Enumerations are written as their text forms, and
// absent optional parts become null rather than being omitted.
Json sottosistema_json(const calc::RisultatoSottosistema& r) {
  Json o = Json::object();
  o["sottosistema"] = r.sottosistema;
  o["voting"] = r.voting;
  o["disponibile"] = r.disponibile;
  o["m"] = r.m;
  o["n"] = r.n;
  o["beta"] = reale(r.beta);
  o["betaConfigurato"] = reale(r.betaConfigurato);
  o["lambdaDuOra"] = reale(r.lambdaDuOra);
  o["lambdaDuFit"] = reale(r.lambdaDuFit);
  o["intervalloTestOre"] = reale(r.intervalloTestOre);
  o["mttrOreHdm"] = reale(r.mttrOreHdm);
  o["qInd"] = reale(r.qInd);
  o["termineIndipendente"] = reale(r.termineIndipendente);
  o["termineCausaComune"] = reale(r.termineCausaComune);
  o["pfhTermineIndipendente"] = reale(r.pfhTermineIndipendente);
  o["pfhTermineCausaComune"] = reale(r.pfhTermineCausaComune);
  o["kPfh"] = r.kPfh;
  o["pfhSottosistema"] = reale(r.pfhSottosistema);
  o["pfdSottosistema"] = reale(r.pfdSottosistema);
  o["espansionePfd"] = espansione_json(r.espansionePfd, "qIndNumerica");
  o["espansionePfh"] = espansione_json(r.espansionePfh, "mttrNumerica");
  // Devices keep the result's order; with none the key holds [] rather than null.
  Json dispositivi = Json::array();
  for (const auto& d : r.dispositivi) dispositivi.push_back(dispositivo_json(d));
  o["dispositivi"] = std::move(dispositivi);
  o["inSerie"] = r.inSerie;
  o["modello"] = calc::modello_testo(r.modello);
  o["esteso"] = esteso_json(r.esteso);
  o["spurio"] = spurio_sottosistema_json(r.spurio);
  return o;
}

// The whole SIF's spurious-trip totals. They are written even when calcolabile is false, and reale
// turns non-finite totals into null.
Json spurio_json(const std::optional<calc::RisultatoSpurio>& s) {
  if (!s) return nullptr;
  Json o = Json::object();
  o["calcolabile"] = s->calcolabile;
  o["totaleOra"] = reale(s->totaleOra);
  o["totaleAnno"] = reale(s->totaleAnno);
  o["mttrOre"] = reale(s->mttrOre);
  o["guastiRilevatiIntervento"] = s->guastiRilevatiIntervento;
  return o;
}

// The three subsystems always sit under the same three keys, followed by the totals, the model
// text and the spurious-trip record.
Json dettaglio_json(const calc::RisultatoSif& r) {
  Json o = Json::object();
  o["ingresso"] = sottosistema_json(r.ingresso);
  o["logica"] = sottosistema_json(r.logica);
  o["uscita"] = sottosistema_json(r.uscita);
  o["pfhTotale"] = reale(r.pfhTotale);
  o["pfdTotale"] = reale(r.pfdTotale);
  o["modello"] = calc::modello_testo(r.modello);
  o["spurio"] = spurio_json(r.spurio);
  return o;
}

// An absent subsystem and an absent device index each become null. A present index is widened to a
// 64-bit unsigned number.
Json controllo_json(const calc::Controllo& k) {
  Json o = Json::object();
  o["codice"] = k.codice;
  o["riferimento"] = k.riferimento;
  o["esito"] = calc::esito_testo(k.esito);
  o["sottosistema"] = k.sottosistema ? Json(*k.sottosistema) : Json(nullptr);
  o["indiceDispositivo"] =
      k.indiceDispositivo ? Json(static_cast<std::uint64_t>(*k.indiceDispositivo)) : Json(nullptr);
  o["messaggio"] = k.messaggio;
  Json parametri = Json::object();  // the map iterates in ascending byte order of the names
  // Parameters are copied by name, and an empty map gives {}.
  for (const auto& [nome, valore] : k.parametri) parametri[nome] = valore;
  o["parametri"] = std::move(parametri);
  return o;
}

// The eleven keys of the evaluation, appended to `o`.
void valutazione_chiavi_scrivi(Json& o, const calc::ValutazioneSif& v) {
  o["dettaglio"] = dettaglio_json(v.dettaglio);
  o["modalitaDomanda"] = calc::modalita_testo(v.modalitaDomanda);
  o["etichettaMetrica"] = v.etichettaMetrica;
  o["unitaMetrica"] = v.unitaMetrica;
  o["valoreMetrica"] = reale(v.valoreMetrica);
  o["misuraTarget"] = reale_opz(v.misuraTarget);
  o["intervalloRichiesto"] = v.intervalloRichiesto;
  // The SIL values are widened to 64-bit unsigned so they are written as numbers.
  o["silProbabilistico"] = static_cast<std::uint64_t>(v.silProbabilistico);
  o["silArchitetturale"] = intero_opz(v.silArchitetturale);
  o["silLoop"] = static_cast<std::uint64_t>(v.silLoop);
  o["vincoloDeterminante"] = calc::vincolo_testo(v.vincoloDeterminante);
}

}  // namespace

Json valutazione_json(const calc::ValutazioneSif& v) {
  Json o = Json::object();
  // The evaluation starts from an empty object, so it holds only the eleven keys.
  valutazione_chiavi_scrivi(o, v);
  return o;
}

Json conformita_json(const calc::Conformita& c) {
  Json o = Json::object();
  o["esito"] = calc::esito_testo(c.esito);
  Json controlli = Json::array();
  // Checks keep the order of c.controlli; with none the key holds [].
  for (const auto& k : c.controlli) controlli.push_back(controllo_json(k));
  o["controlli"] = std::move(controlli);
  return o;
}

// Assigning through operator[] replaces any member of the same name already in the reply.
void valutazione_serializza(Json& oggetto, const calc::ValutazioneSif& v) { oggetto["valutazione"] = valutazione_json(v); }

void conformita_serializza(Json& oggetto, const calc::Conformita& c) { oggetto["conformita"] = conformita_json(c); }

// Unlike valutazione_serializza, the evaluation keys sit at the top level and not under
// "valutazione". json_scrivi gives the text stored with the revision.
std::string istantanea_verifica_serializza(const IstantaneaVerifica& istantanea) {
  Json o = Json::object();
  valutazione_chiavi_scrivi(o, istantanea.valutazione);
  // A null pointer writes null under "conformita".
  o["conformita"] = istantanea.conformita ? conformita_json(*istantanea.conformita) : Json(nullptr);
  return json_scrivi(o);
}

}  // namespace qrv::db
