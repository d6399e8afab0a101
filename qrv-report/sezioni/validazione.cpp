// The validation dossier (see validazione.h).
#include "qrv-report/sezioni/validazione.h"

#include <tuple>

#include "qrv-base/versione.h"

namespace qrv::report {

namespace {

// Chapter order of the results and derivations. A case whose area is not listed here prints in
// neither table, yet it still counts in the totals and, if failed, in the outcome list.
constexpr calc::AreaValidazione AREE[] = {
    calc::AreaValidazione::pfd,     calc::AreaValidazione::pfh,          calc::AreaValidazione::sif,
    calc::AreaValidazione::unita,   calc::AreaValidazione::bande,        calc::AreaValidazione::architettura,
    calc::AreaValidazione::lopa,    calc::AreaValidazione::rischio,      calc::AreaValidazione::conformita,
    calc::AreaValidazione::esteso,  calc::AreaValidazione::spurio};

// Numbers in scientific form with six decimals; the engine's "not allowed" in the report's language.
std::string valore_dossier(Lingua testi, Lingua numeri, const calc::ValoreValidazione& v) {
  // A number prints in scientific form with six decimals; a text prints as is, except the engine's
  // "not allowed", which is translated.
  if (const double* d = std::get_if<double>(&v)) return numero_scientifico_testo(*d, 6, numeri);
  const auto& t = std::get<std::string>(v);
  return t == "not allowed" ? testo_traduci(testi, "validation.not_allowed") : t;
}

// A text of worked arithmetic with the decimal sign of the number language: in Italian every point between
// two digits becomes a comma, except in a section number (§5.1).
std::string aritmetica_testo(std::string_view testo, Lingua numeri) {
  // formula_testo_lingua also turns the point of a section number into a comma; the loop restores
  // it. In UTF-8 "§" is two bytes, so the digits start at p + 2. For example, "§5.1" becomes
  // "§5,1", then the comma after the digit 5 is put back to give "§5.1".
  std::string s = formula_testo_lingua(testo, numeri);
  for (std::size_t p = s.find("\u00a7"); p != std::string::npos; p = s.find("\u00a7", p + 1)) {
    std::size_t i = p + 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size() && s[i] == ',' && i > p + 2) s[i] = '.';
  }
  return s;
}

// The results of one area in catalogue order.
std::vector<const calc::EsitoValidazione*> dell_area(const std::vector<calc::EsitoValidazione>& esiti,
                                                     calc::AreaValidazione area) {
  // The pointers refer to elements of `esiti`, so they are valid only while that vector lives
  // unchanged.
  std::vector<const calc::EsitoValidazione*> out;
  for (const auto& e : esiti) {
    if (e.caso.area == area) out.push_back(&e);
  }
  return out;
}

}  // namespace

// Six sections in fixed slots: scope, method, environment, results, derivations and outcome. The
// results and the outcome each start a new page.
std::vector<pdf::SezionePdf> dossier_validazione(Lingua l, Lingua numeri,
                                                 const std::vector<calc::EsitoValidazione>& esiti) {
  auto t = [l](std::string_view k) { return testo_traduci(l, k); };
  const std::size_t totale = esiti.size();
  std::size_t superati = 0;
  for (const auto& e : esiti) superati += e.superato ? 1 : 0;
  const auto n = static_cast<std::int64_t>(totale);

  // Sized up front so that the references taken below to slots 3, 4 and 5 stay valid.
  std::vector<pdf::SezionePdf> out(6);
  out[0].titolo = t("validation.scope.title");
  out[0].blocchi = {pdf::blocco::Markdown{t("validation.scope.text")}, pdf::blocco::Markdown{t("validation.limits.text")}};
  out[1].titolo = t("validation.method.title");
  out[1].blocchi = {pdf::blocco::Markdown{t("validation.method.text")}};
  out[2].titolo = t("validation.environment.title");
  // The date is the time of generation, not of the run. The tolerance shown is the fixed 1e-9.
  out[2].blocchi = {pdf::blocco::Campi{{
      {t("validation.env.version"), std::string(VERSIONE_PRODOTTO)},
      {t("validation.env.date"), data_ora_corrente_testo(numeri)},
      {t("validation.env.library"), "qrv-calc"},
      {t("validation.env.cases"), intero_testo(n)},
      {t("validation.env.passed"), intero_testo(static_cast<std::int64_t>(superati)) + " / " + intero_testo(n)},
      {t("validation.env.tolerance"), numero_scientifico_testo(1e-9, 0, numeri)},
  }}};

  auto& risultati = out[3];
  risultati.titolo = t("validation.results.title");
  risultati.nuova_pagina = true;
  auto& derivazioni = out[4];
  derivazioni.titolo = t("validation.derivations.title");
  derivazioni.nuova_pagina = true;
  const std::string trattino(TRATTINO);
  for (auto area : AREE) {
    auto casi = dell_area(esiti, area);
    // An area with no cases prints no title and no tables in either chapter.
    if (casi.empty()) continue;
    const std::string titolo = t(std::string("validation.area.") + calc::area_validazione_testo(area));
    pdf::blocco::Tabella r;
    r.intestazioni = {t("validation.col.id"),       t("validation.col.description"), t("validation.col.reference"),
                      t("validation.col.expected"), t("validation.col.obtained"),    t("validation.col.deviation"),
                      t("validation.col.result")};
    r.larghezze = {9, 22, 16, 13, 13, 9, 9};
    pdf::blocco::Tabella d;
    d.intestazioni = {t("validation.col.id"), t("validation.col.inputs"), t("validation.col.derivation")};
    d.larghezze = {9, 35, 56};
    for (const auto* e : casi) {
      // An error takes precedence: a dash, then the message on a new line. Otherwise the obtained
      // value prints, or a dash when there is none.
      std::string ottenuto = e->errore     ? trattino + "\n" + *e->errore
                             : e->ottenuto ? valore_dossier(l, numeri, *e->ottenuto)
                                           : trattino;
      r.righe.push_back({e->caso.id, l == Lingua::it ? e->caso.descrizioneIt : e->caso.descrizione,
                         e->caso.riferimento, valore_dossier(l, numeri, e->caso.atteso), std::move(ottenuto),
                         e->scarto ? numero_scientifico_testo(*e->scarto, 1, numeri) : trattino,
                         t(e->superato ? "validation.passed" : "validation.failed")});
      // Only the result column is coloured, green for passed and red for failed.
      std::vector<std::optional<pdf::Colore>> sfondi(7);
      sfondi[6] = colore_esadecimale(e->superato ? 0xd4edda : 0xf8d7da);
      r.sfondi.push_back(std::move(sfondi));
      // For Italian, both texts are replaced together when the case has Italian texts; otherwise
      // the English ones stay.
      std::string_view ingressi = e->caso.ingressi, derivazione = e->caso.derivazione;
      if (l == Lingua::it) {
        if (auto it = testi_caso_it(e->caso.id)) std::tie(ingressi, derivazione) = *it;
      }
      d.righe.push_back({e->caso.id, aritmetica_testo(ingressi, numeri), aritmetica_testo(derivazione, numeri)});
    }
    risultati.blocchi.push_back(pdf::blocco::Titolo{titolo, 3});
    risultati.blocchi.push_back(std::move(r));
    derivazioni.blocchi.push_back(pdf::blocco::Titolo{titolo, 3});
    derivazioni.blocchi.push_back(std::move(d));
  }

  auto& esito = out[5];
  esito.titolo = t("validation.outcome.title");
  esito.nuova_pagina = true;
  // With no cases, 0 equals 0 and the "ok" text prints with n = 0. Otherwise the "ko" text gives
  // the failed count and the total, followed by the failed ids in the order of `esiti`, not the
  // order of the areas.
  if (superati == totale) {
    esito.blocchi.push_back(pdf::blocco::Markdown{segnaposti_sostituisci(t("validation.outcome.ok"), {{"n", intero_testo(n)}})});
  } else {
    esito.blocchi.push_back(pdf::blocco::Markdown{segnaposti_sostituisci(
        t("validation.outcome.ko"),
        {{"failed", intero_testo(static_cast<std::int64_t>(totale - superati))}, {"n", intero_testo(n)}})});
    pdf::blocco::Elenco falliti;
    for (const auto& e : esiti) {
      if (!e.superato) falliti.voci.emplace_back(e.caso.id);
    }
    esito.blocchi.push_back(std::move(falliti));
  }
  // The review note closes the outcome in both cases.
  esito.blocchi.push_back(pdf::blocco::Nota{t("validation.review.note")});
  return out;
}

// Ignores params and runs the whole catalogue on every call.
Esito<std::vector<pdf::SezionePdf>> sezione_tool_validation(const ContestoSezione& ctx, const Json&) {
  return dossier_validazione(ctx.lingua_testi, ctx.lingua_numeri, calc::validazione_esegui());
}

}  // namespace qrv::report
