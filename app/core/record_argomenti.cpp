// Readers of the argument records: each walks its declared fields with the shared record rules.
#include "app/core/record_argomenti.h"
#include "app/core/risposta.h"

namespace qrv::app {

// Reads one field into `dest`, or returns the reason from the enclosing reader.
#define QRV_CAMPO(dest, espr)                              \
  do {                                                     \
    auto r_ = (espr);                                      \
    if (!r_) return std::unexpected(std::move(r_.error())); \
    dest = std::move(*r_);                                 \
  } while (0)

#define QRV_APRI(rec, v, nome, ...)                            \
  auto rec##_r = CampiRecord::apri(v, nome, {__VA_ARGS__});   \
  if (!rec##_r) return std::unexpected(std::move(rec##_r.error())); \
  const CampiRecord& rec = *rec##_r

Lettura<NuovoProgetto> nuovo_progetto_leggi(const Json& v) {
  QRV_APRI(c, v, "NuovoProgetto", "name", "projectCode", "description", "client", "location", "lingua");
  NuovoProgetto p;
  // The pointers follow the names given to QRV_APRI, so index i selects both the key and the
  // member it fills. Index 2 is "description", the one field read with TESTO_LUNGO_MAX. Reordering
  // one list without the other sends values into the wrong members.
  std::string* campi[] = {&p.name, &p.projectCode, &p.description, &p.client, &p.location, &p.lingua};
  // Only the description is a long text; the others are names and codes.
  for (std::size_t i = 0; i < 6; ++i) {
    QRV_CAMPO(*campi[i], c.con_predefinito(i, leggi_testo_max(i == 2 ? TESTO_LUNGO_MAX : NOME_MAX), std::string()));
  }
  return p;
}

Lettura<db::DatiUtente> dati_utente_leggi(const Json& v) {
  QRV_APRI(c, v, "DatiUtente", "nome", "email", "uid", "department", "jobTitle", "attivo", "phone", "ruoli");
  db::DatiUtente d;
  const std::string vuoto;
  // One bounded reader is built once and reused for every text field. Each index below is the
  // field's position in the names given to QRV_APRI; for example, 7 is "ruoli".
  const auto nome = leggi_testo_max(NOME_MAX);
  QRV_CAMPO(d.nome, c.con_predefinito(0, nome, vuoto));
  QRV_CAMPO(d.email, c.con_predefinito(1, nome, vuoto));
  QRV_CAMPO(d.uid, c.con_predefinito(2, nome, vuoto));
  QRV_CAMPO(d.department, c.con_predefinito(3, nome, vuoto));
  QRV_CAMPO(d.job_title, c.con_predefinito(4, nome, vuoto));
  // An absent "attivo" creates an inactive account, whatever the record's own default says.
  QRV_CAMPO(d.attivo, c.con_predefinito(5, leggi_booleano, false));
  QRV_CAMPO(d.phone, c.con_predefinito(6, nome, vuoto));
  // An absent "ruoli" yields an empty list, while a present one must pass leggi_lista_testi or the
  // whole record is refused.
  QRV_CAMPO(d.ruoli, c.con_predefinito(7, leggi_lista_testi, std::vector<std::string>{}));
  return d;
}

Lettura<DatiChecklist> dati_checklist_leggi(const Json& v) {
  QRV_APRI(c, v, "DatiChecklist", "probabilisticConstraintConfirmed", "probabilisticConstraintNotes",
           "architectureConstraintConfirmed", "architectureConstraintNotes", "deviceDataConfirmed", "deviceDataNotes",
           "assumptions", "limitations", "recommendations", "verificationMethod");
  DatiChecklist d;
  const std::string vuoto;
  // Every confirmation flag defaults to false and every note to empty text; these texts use
  // leggi_testo, with no bound given at this point.
  QRV_CAMPO(d.probabilistic_constraint_confirmed, c.con_predefinito(0, leggi_booleano, false));
  QRV_CAMPO(d.probabilistic_constraint_notes, c.con_predefinito(1, leggi_testo, vuoto));
  QRV_CAMPO(d.architecture_constraint_confirmed, c.con_predefinito(2, leggi_booleano, false));
  QRV_CAMPO(d.architecture_constraint_notes, c.con_predefinito(3, leggi_testo, vuoto));
  QRV_CAMPO(d.device_data_confirmed, c.con_predefinito(4, leggi_booleano, false));
  QRV_CAMPO(d.device_data_notes, c.con_predefinito(5, leggi_testo, vuoto));
  QRV_CAMPO(d.assumptions, c.con_predefinito(6, leggi_testo, vuoto));
  QRV_CAMPO(d.limitations, c.con_predefinito(7, leggi_testo, vuoto));
  QRV_CAMPO(d.recommendations, c.con_predefinito(8, leggi_testo, vuoto));
  QRV_CAMPO(d.verification_method, c.con_predefinito(9, leggi_testo, vuoto));
  return d;
}

Lettura<OpzioniImport> opzioni_import_leggi(const Json& v) {
  QRV_APRI(c, v, "OpzioniImport", "documentiDispositivi");
  OpzioniImport o;
  // An absent key gives true, the same value as the struct's initializer, while null is refused
  // like any field with a default.
  QRV_CAMPO(o.documenti_dispositivi, c.con_predefinito(0, leggi_booleano, true));
  return o;
}

Lettura<SezioneScelta> sezione_scelta_leggi(const Json& v) {
  QRV_APRI(c, v, "SezioneScelta", "id", "params");
  SezioneScelta s;
  // "id" is required, so a record without it is refused; "params" falls back to an empty object.
  QRV_CAMPO(s.id, c.richiesto(0, leggi_testo_max(NOME_MAX)));
  QRV_CAMPO(s.params, c.con_predefinito(1, leggi_mappa, Json::object()));
  return s;
}

Lettura<OpzioniReport> opzioni_report_leggi(const Json& v) {
  QRV_APRI(c, v, "OpzioniReport", "titolo", "sottotitolo", "copertina", "indice", "filigrana", "orizzontale", "lingua");
  OpzioniReport o;
  // For absent keys: title and subtitle are empty, cover and index are on, orizzontale is false
  // and the language is "en". A missing or null "filigrana" leaves the optional empty.
  QRV_CAMPO(o.titolo, c.con_predefinito(0, leggi_testo, std::string()));
  QRV_CAMPO(o.sottotitolo, c.con_predefinito(1, leggi_testo, std::string()));
  QRV_CAMPO(o.copertina, c.con_predefinito(2, leggi_booleano, true));
  QRV_CAMPO(o.indice, c.con_predefinito(3, leggi_booleano, true));
  QRV_CAMPO(o.filigrana, c.opzionale(4, leggi_testo));
  QRV_CAMPO(o.orizzontale, c.con_predefinito(5, leggi_booleano, false));
  QRV_CAMPO(o.lingua, c.con_predefinito(6, leggi_testo, std::string("en")));
  return o;
}

Lettura<Selezione> selezione_leggi(const Json& v) {
  QRV_APRI(c, v, "Selezione", "sezioni", "opzioni");
  Selezione s;
  // Both reads are wrapped in lambdas so neither runs until called. The branch below calls them in
  // the order the input's shape dictates, and QRV_CAMPO returns at the first failure.
  auto sezioni = [&]() -> Lettura<std::vector<SezioneScelta>> {
    return c.con_predefinito(0, [](const Json& x) { return leggi_lista(x, sezione_scelta_leggi); },
                             std::vector<SezioneScelta>{});
  };
  // An absent "opzioni" takes a value-initialized OpzioniReport, which does not pass through the
  // per-key defaults that opzioni_report_leggi applies to a present but partial object.
  auto opzioni = [&]() { return c.con_predefinito(1, opzioni_report_leggi, OpzioniReport{}); };
  // An object's keys are taken in ascending byte order ("opzioni" before "sezioni"), an array's by position,
  // which decides which fault is named when both are wrong.
  if (v.is_object()) {
    // Example: {"sezioni": 5, "opzioni": 3} is refused with the fault of "opzioni", while the
    // array [5, 3] is refused with the fault of "sezioni".
    QRV_CAMPO(s.opzioni, opzioni());
    QRV_CAMPO(s.sezioni, sezioni());
  } else {
    QRV_CAMPO(s.sezioni, sezioni());
    QRV_CAMPO(s.opzioni, opzioni());
  }
  return s;
}

Lettura<DatiAzioneProgramma> dati_azione_programma_leggi(const Json& v) {
  QRV_APRI(c, v, "DatiAzioneProgramma", "note", "esito", "data");
  DatiAzioneProgramma d;
  // Each of the three keys may be absent or null, leaving its optional empty; "data" is taken as
  // plain text with no date format checked here.
  QRV_CAMPO(d.note, c.opzionale(0, leggi_testo));
  QRV_CAMPO(d.esito, c.opzionale(1, leggi_testo));
  QRV_CAMPO(d.data, c.opzionale(2, leggi_testo));
  return d;
}

Lettura<FiltroEsercizio> filtro_esercizio_leggi(const Json& v) {
  QRV_APRI(c, v, "FiltroEsercizio", "sifId", "dal", "al");
  FiltroEsercizio f;
  QRV_CAMPO(f.sif_id, c.opzionale(0, leggi_intero));
  QRV_CAMPO(f.dal, c.opzionale(1, leggi_testo));
  QRV_CAMPO(f.al, c.opzionale(2, leggi_testo));
  return f;
}

Lettura<DatiDocumentoSicurezza> dati_documento_sicurezza_leggi(const Json& v) {
  QRV_APRI(c, v, "DatiDocumentoSicurezza", "titolo", "contenuto", "numero");
  DatiDocumentoSicurezza d;
  QRV_CAMPO(d.titolo, c.opzionale(0, leggi_testo));
  QRV_CAMPO(d.contenuto, c.opzionale(1, leggi_testo));
  QRV_CAMPO(d.numero, c.opzionale(2, leggi_testo));
  return d;
}

Lettura<DatiDocumento> dati_documento_leggi(const Json& v) {
  QRV_APRI(c, v, "DatiDocumento", "documento", "sottotipo", "sif", "hazard");
  DatiDocumento d;
  // The maps are read into locals so json_ordinato is applied before they are stored. An absent
  // "documento" becomes an empty object, while an absent or null "sottotipo" leaves d.sottotipo
  // unset.
  Json documento;
  std::optional<Json> sottotipo;
  QRV_CAMPO(documento, c.con_predefinito(0, leggi_mappa, Json::object()));
  QRV_CAMPO(sottotipo, c.opzionale(1, leggi_mappa));
  d.documento = json_ordinato(documento);
  if (sottotipo) d.sottotipo = json_ordinato(*sottotipo);
  // "sif" and "hazard" are optional lists of integers; absent differs from an empty list, since
  // absent leaves the optional unset.
  QRV_CAMPO(d.sif, c.opzionale(2, leggi_lista_interi));
  QRV_CAMPO(d.hazard, c.opzionale(3, leggi_lista_interi));
  return d;
}

Lettura<Risoluzione> risoluzione_leggi(const Json& v) {
  QRV_APRI(c, v, "Risoluzione", "entity", "entityGlobalUid", "campo", "lato");
  Risoluzione r;
  // Both identifiers are required and "campo" may be absent. "lato" is required too, so
  // Risoluzione's default of mio is never used here and the JSON must name "mio" or "loro".
  QRV_CAMPO(r.entity, c.richiesto(0, leggi_testo_max(NOME_MAX)));
  QRV_CAMPO(r.entity_global_uid, c.richiesto(1, leggi_testo_max(NOME_MAX)));
  QRV_CAMPO(r.campo, c.opzionale(2, leggi_testo_max(NOME_MAX)));
  QRV_CAMPO(r.lato, c.richiesto(3, leggi_enum<LatoConflitto>));
  return r;
}

Lettura<EntitaEsclusa> entita_esclusa_leggi(const Json& v) {
  QRV_APRI(c, v, "EntitaEsclusa", "entity", "entityGlobalUid");
  EntitaEsclusa e;
  QRV_CAMPO(e.entity, c.richiesto(0, leggi_testo_max(NOME_MAX)));
  QRV_CAMPO(e.entity_global_uid, c.richiesto(1, leggi_testo_max(NOME_MAX)));
  return e;
}

Lettura<FiltroLibreria> filtro_libreria_leggi(const Json& v) {
  QRV_APRI(c, v, "FiltroLibreria", "tipo", "soloSemplici", "ricerca");
  FiltroLibreria f;
  // An absent "tipo" leaves it unset; "soloSemplici" defaults to false and "ricerca" to empty
  // text.
  QRV_CAMPO(f.tipo, c.opzionale(0, leggi_testo));
  QRV_CAMPO(f.solo_semplici, c.con_predefinito(1, leggi_booleano, false));
  QRV_CAMPO(f.ricerca, c.con_predefinito(2, leggi_testo, std::string()));
  return f;
}

#undef QRV_APRI
#undef QRV_CAMPO

}  // namespace qrv::app
