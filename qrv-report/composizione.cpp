// Report composition (see composizione.h).
#include "qrv-report/composizione.h"


#include <cerrno>

#include "qrv-base/file.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-pdf/render.h"
#include "qrv-report/catalogo.h"

namespace qrv::report {

namespace {

// Splits the header_lines setting into header lines. It accepts "\n" and "\r\n" endings, trims
// each line and drops blank ones. For example, "A\r\n\n  B " gives {"A", "B"}, and an empty value
// gives no lines.
std::vector<std::string> righe_intestazione(std::string_view valore) {
  std::vector<std::string> out;
  while (true) {
    std::size_t fine = valore.find('\n');
    std::string_view riga = valore.substr(0, fine);
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    riga = testo_trim(riga);
    if (!riga.empty()) out.emplace_back(riga);
    if (fine == std::string_view::npos) break;
    valore = valore.substr(fine + 1);
  }
  return out;
}

// Copies the entry's role span into the vector that `db::permesso_verifica` takes.
std::vector<std::string_view> ruoli_di(const SezioneCatalogo& s) { return {s.ruoli.begin(), s.ruoli.end()}; }

// Declared ahead so that `report_documento_componi` can call it before its definition.
Esito<pdf::DocumentoPdf> documento_componi_letto(Connessione& c, const db::Attore& attore, const Selezione& selezione);

// Texts that do not fit the page are named by their codes, which the window words in its own language; any
// other failure of the renderer keeps its own words as the detail.
ErroreApp errore_rendering(const pdf::ErrorePdf& e) {
  if (!e.testi_troppo_lunghi.empty()) return errore_crea("report.texts_too_long").con("texts", Json(e.testi_troppo_lunghi));
  return errore_crea("report.render_failed").con("detail", "pdf.render: " + e.testo);
}

}  // namespace

// `testo_opzionale` nests three outcomes: a failed query, a missing row, and a NULL value. A
// missing row and a NULL value both give "".
Esito<std::string> impostazione_report_leggi(Connessione& c, std::string_view chiave) {
  auto v = c.testo_opzionale(
      "SELECT value FROM setting WHERE config_type = 'report' AND key = ?1 AND is_active = 1",
      {ValoreSql(std::string(chiave))});
  if (!v) return fallisce(v.error());
  if (!*v || !**v) return std::string();
  return std::move(***v);
}

// Every section reads one view of the project, and the file's lock is taken once rather than per query.
Esito<pdf::DocumentoPdf> report_documento_componi(Connessione& c, const db::Attore& attore, const Selezione& selezione) {
  return in_lettura(c, [&] { return documento_componi_letto(c, attore, selezione); });
}

namespace {

// Every chosen section is checked for existence, permission, a mandatory parameter and a builder
// before it is built. The first failure ends the whole report, so no partial document is returned.
Esito<pdf::DocumentoPdf> documento_componi_letto(Connessione& c, const db::Attore& attore, const Selezione& selezione) {
  if (selezione.sezioni.empty()) return fallisce(errore_crea("report.empty"));
  const Lingua lingua = lingua_interpreta(selezione.opzioni.lingua);
  bool orizzontale = selezione.opzioni.orizzontale;
  MemoriaComposizione memoria;
  // All sections share one composition memory, and the same language serves both the texts and the
  // numbers.
  const ContestoSezione ctx{c, lingua, lingua, &memoria};
  pdf::DocumentoPdf doc = pdf::documento_pdf_nuovo();
  for (const auto& scelta : selezione.sezioni) {
    const SezioneCatalogo* voce = sezione_catalogo_trova(scelta.id);
    if (!voce) return fallisce(errore_crea("report.unknown_section").con("id", scelta.id));
    if (auto p = db::permesso_verifica(c, attore.id, ruoli_di(*voce)); !p) return fallisce(p.error());
    if (voce->parametro && voce->parametro->obbligatorio) {
      auto it = scelta.params.find(voce->parametro->nome);
      // A parameter that is present but null counts as missing.
      if (it == scelta.params.end() || it->is_null()) {
        return fallisce(errore_crea("report.missing_parameter")
                            .con("section", std::string(voce->id))
                            .con("parameter", voce->parametro->nome));
      }
    }
    // A section whose printing is not built fails the report: an empty section would look like no data.
    if (!voce->genera) return fallisce(errore_crea("command.not_implemented").con("command", std::string(voce->id)));
    auto sezioni = voce->genera(ctx, scelta.params);
    if (!sezioni) return fallisce(sezioni.error());
    // A builder may return several sections; they are appended in the order it gives.
    for (auto& s : *sezioni) doc.sezioni.push_back(std::move(s));
    // A section's landscape flag only wins when it is the report's only section. For example, a
    // selection of just "ce.grid" with `orizzontale` false still prints landscape, while several
    // sections keep the user's option.
    if (selezione.sezioni.size() == 1 && voce->orizzontale) orizzontale = true;
  }
  // The four report settings are read in this order, and any setting that is missing reads as "".
  std::string valori[4];
  const char* chiavi[4] = {"header_lines", "organization_name", "footer_text", "logo_sha256"};
  for (int i = 0; i < 4; ++i) {
    auto v = impostazione_report_leggi(c, chiavi[i]);
    if (!v) return fallisce(v.error());
    valori[i] = std::move(*v);
  }
  if (!valori[3].empty()) {
    // A digest without content (a file from another workstation, say) gives a report without logo.
    if (auto logo = db::blob_leggi(c, valori[3])) doc.logo = std::move(*logo);
  }
  auto progetto_id = progetto_id_leggi(c);
  if (!progetto_id) return fallisce(progetto_id.error());
  auto progetto = db::entita_carica(c, "project", *progetto_id);
  if (!progetto) return fallisce(progetto.error());
  std::string nome;
  // The project name stays empty when the project has no string "name".
  if (auto it = progetto->find("name"); it != progetto->end() && it->is_string()) nome = it->template get<std::string>();

  const std::string_view titolo = testo_trim(selezione.opzioni.titolo);
  // The title falls back to the project name. The subtitle is the explicit one if given; otherwise
  // it is the project name, unless that is already the title. For example, a blank title with the
  // project "Plant A" gives the title "Plant A" and an empty subtitle.
  doc.titolo = titolo.empty() ? nome : std::string(titolo);
  const std::string_view sottotitolo = testo_trim(selezione.opzioni.sottotitolo);
  if (!sottotitolo.empty()) {
    doc.sottotitolo = std::string(sottotitolo);
  } else {
    doc.sottotitolo = doc.titolo == nome ? std::string() : nome;
  }
  // A watermark that is blank is dropped.
  if (selezione.opzioni.filigrana && !testo_vuoto(*selezione.opzioni.filigrana)) {
    doc.filigrana = *selezione.opzioni.filigrana;
  }
  doc.copertina = selezione.opzioni.copertina;
  doc.indice = selezione.opzioni.indice;
  doc.orizzontale = orizzontale;
  doc.lingua = lingua;
  doc.righe_intestazione = righe_intestazione(valori[0]);
  doc.organizzazione = valori[1];
  doc.piede = valori[2];
  // Runs last because `testi_documento_imposta` reads the finished `doc`, including its language.
  // The user and date placeholders of its generated-by text are then replaced.
  doc.riga_generazione = pdf::segnaposti_utente_data_sostituisci(pdf::testi_documento_imposta(doc).generato,
                                                                 attore.nome, data_ora_corrente_testo(lingua));
  return doc;
}

}  // namespace

Esito<std::string> report_componi_esegui(Connessione& c, const db::Attore& attore, const Selezione& selezione) {
  auto doc = report_documento_componi(c, attore, selezione);
  if (!doc) return fallisce(doc.error());
  auto pdf = pdf::documento_pdf_genera(*doc);
  // Renderer errors are reshaped by `errore_rendering`; errors from composition pass through
  // unchanged.
  if (!pdf) return fallisce(errore_rendering(pdf.error()));
  return std::move(*pdf);
}

EsitoVuoto report_salva_esegui(Connessione& c, const db::Attore& attore, const Selezione& selezione,
                               const std::filesystem::path& percorso) {
  // Refused before the report is composed, as the write would refuse it.
  if (auto r = destinazione_verifica(percorso); !r) return fallisce(r.error());
  auto bytes = report_componi_esegui(c, attore, selezione);
  if (!bytes) return fallisce(bytes.error());
  // Writes only after composition and rendering have both succeeded, so a failed report never
  // touches the target.
  return file_scrivi_atomico(percorso, *bytes);
}

}  // namespace qrv::report
