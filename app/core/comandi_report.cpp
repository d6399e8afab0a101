// Handlers of the report commands: the section catalogue, the standard prints, composition (preview bytes
// or a saved file), the report logo and the run of the calculation validation catalogue. The bodies live
// in qrv-report and qrv-calc; the JSON writers of the replies live here.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "app/core/sessione.h"
#include "qrv-report/catalogo.h"
#include "qrv-report/composizione.h"
#include "qrv-report/logo.h"
#include "qrv-base/tempo.h"
#include "qrv-calc/validazione.h"

namespace qrv::app::comandi {

namespace {

// {"nome", "etichetta", "tabella", "obbligatorio"}, the label as the record holds it.
Json parametro_sezione_serializza(const report::ParametroSezione& p) {
  Json j = Json::object();
  j["nome"] = p.nome;
  j["etichetta"] = p.etichetta;
  j["tabella"] = p.tabella;
  j["obbligatorio"] = p.obbligatorio;
  return j;
}

// Writes the sections in the order the selection holds them, each as its id with its params as
// they stand, then the options under their own keys.
Json selezione_serializza(const report::Selezione& s) {
  Json sezioni = Json::array();
  for (const auto& x : s.sezioni) {
    Json j = Json::object();
    j["id"] = x.id;
    j["params"] = x.params;
    sezioni.push_back(std::move(j));
  }
  const auto& o = s.opzioni;
  Json opzioni = Json::object();
  opzioni["titolo"] = o.titolo;
  opzioni["sottotitolo"] = o.sottotitolo;
  opzioni["copertina"] = o.copertina;
  opzioni["indice"] = o.indice;
  // An absent watermark is written as JSON null rather than left out, so the key is always
  // present.
  opzioni["filigrana"] = o.filigrana ? Json(*o.filigrana) : Json(nullptr);
  opzioni["orizzontale"] = o.orizzontale;
  opzioni["lingua"] = o.lingua;
  Json j = Json::object();
  j["sezioni"] = std::move(sezioni);
  j["opzioni"] = std::move(opzioni);
  return j;
}

// Copies each character of the string into the byte vector, in order; an empty string gives an
// empty vector.
std::vector<unsigned char> in_byte(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Lists every catalogue section, allowed or not, with its texts translated into the requested
// language; acting on the allowed flag is left to the caller.
RispostaComando report_sezioni(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(lingua_testo, a.testo("lingua"));
  const Lingua lingua = lingua_interpreta(lingua_testo);
  // Copied out of the context so that the context, with its connection, is dropped at the end of
  // the block below while the user's roles stay at hand.
  db::Attore attore;
  {
    // Only the signed-in user is needed; the connection goes at once.
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return risposta_errore(ctx.error());
    attore = ctx->attore;
  }
  Json out = Json::array();
  for (const auto& s : report::sezioni_catalogo()) {
    // A section is allowed when any role of the user appears among its roles; a user with no
    // roles, or a section listing none, gets false. For user roles {A, B} and section roles {C,
    // B}, the pair B, B sets it true.
    bool consentita = false;
    for (const auto& r : attore.ruoli) {
      for (auto ammesso : s.ruoli) consentita = consentita || r == ammesso;
    }
    Json parametri = Json::array();
    // A section has at most one parameter, yet it is sent as an array of zero or one element.
    if (s.parametro) {
      // A copy, so translating the label leaves the catalogue entry untouched.
      report::ParametroSezione p = *s.parametro;
      p.etichetta = report::testo_traduci(lingua, p.etichetta);
      parametri.push_back(parametro_sezione_serializza(p));
    }
    Json j = Json::object();
    j["id"] = s.id;
    j["titolo"] = report::testo_traduci(lingua, s.titolo);
    j["gruppo"] = report::testo_traduci(lingua, s.gruppo);
    j["parametri"] = std::move(parametri);
    j["orizzontale"] = s.orizzontale;
    j["consentita"] = consentita;
    out.push_back(std::move(j));
  }
  return risposta_json(out);
}

RispostaComando report_stampe_standard(StatoApp&, const Argomenti& a) {
  QRV_ARG(lingua_testo, a.testo("lingua"));
  const Lingua lingua = lingua_interpreta(lingua_testo);
  Json out = Json::array();
  // Titles and labels are copied as given, because the language is applied by stampe_standard
  // itself.
  for (const auto& st : report::stampe_standard(lingua)) {
    Json j = Json::object();
    j["id"] = st.id;
    j["titolo"] = st.titolo;
    // The print's label is already translated.
    j["parametro"] = st.parametro ? parametro_sezione_serializza(*st.parametro) : Json(nullptr);
    j["selezione"] = selezione_serializza(st.selezione);
    out.push_back(std::move(j));
  }
  return risposta_json(out);
}

RispostaComando report_componi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(selezione, a.richiesto("selezione", selezione_leggi));
  // The context lives only inside this lambda, so its connection is closed before the reply is
  // built from the composed text.
  Esito<std::string> pdf = [&]() -> Esito<std::string> {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return report::report_componi_esegui(ctx->connessione, ctx->attore, selezione);
  }();
  if (!pdf) return risposta_errore(pdf.error());
  // The composed text goes back as raw bytes, not as JSON.
  return risposta_byte(in_byte(*pdf));
}

// Same shape as report_componi, but the body writes to the given path and only its outcome is
// answered.
RispostaComando report_salva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(selezione, a.richiesto("selezione", selezione_leggi));
  QRV_ARG(percorso, a.percorso("percorso"));
  auto esito = [&]() -> EsitoVuoto {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return report::report_salva_esegui(ctx->connessione, ctx->attore, selezione, percorso);
  }();
  return risposta_esito(esito);
}

RispostaComando report_imposta_logo(StatoApp& stato, const Argomenti& a) {
  // The path may be absent; it is passed on as read, and what an absent path means is left to
  // logo_imposta.
  QRV_ARG(percorso, a.opzionale("percorso", leggi_percorso));
  auto esito = [&]() -> EsitoVuoto {
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return report::logo_imposta(ctx->connessione, ctx->attore, percorso);
  }();
  return risposta_esito(esito);
}

// Runs the whole validation catalogue anew: no project, no user, nothing read or written.
RispostaComando validazione_strumento(StatoApp&, const Argomenti&) {
  // The report is stamped with the time of this call, in RFC 3339 form.
  return risposta_json(rapporto_validazione_serializza(calc::validazione_esegui(), adesso_rfc3339()));
}

}  // namespace qrv::app::comandi
