// Template lookup and the creation of missing standard safety documents.
#include "qrv-db/documenti_sicurezza/modelli.h"

#include <array>

#include "qrv-base/cripto.h"
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/documenti_sicurezza/corpi.h"
#include "qrv-db/entita/modifiche.h"

namespace qrv {

namespace {

const ModelloDocumentoSicurezza MODELLO_FSMP{"FSMP", "Functional Safety Management Plan",
                                                 "Piano di gestione della sicurezza funzionale", CORPO_FSMP_EN,
                                                 CORPO_FSMP_IT};
const ModelloDocumentoSicurezza MODELLO_SRS{"SRS", "Safety Requirements Specification",
                                                "Specifica dei requisiti di sicurezza", CORPO_SRS_EN, CORPO_SRS_IT};

}  // namespace

// Looks up `kind` by exact, case-sensitive comparison. The returned pointer refers to a
// namespace-scope constant that lives for the whole program, so callers may keep it.
Esito<const ModelloDocumentoSicurezza*> documento_sicurezza_modello(std::string_view kind) {
  if (kind == "srs_overall") return &MODELLO_SRS;
  if (kind == "fsmp") return &MODELLO_FSMP;
  return fallisce(errore_crea("safety_document.unknown_kind").con("kind", std::string(kind)));
}

// Hashes the text "<progetto_uid>/safety_document/<kind>" with SHA-256 and passes the first 16 of
// the 32 digest bytes to uuid_v8_da_byte. The same project uid and kind always yield the same
// string.
std::string documento_sicurezza_uid(std::string_view progetto_uid, std::string_view kind) {
  std::string sorgente(progetto_uid);
  sorgente += "/safety_document/";
  sorgente += kind;
  const Sha256 h = sha256(sorgente);
  std::array<unsigned char, 16> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = h[i];
  return uuid_v8_da_byte(b);
}

EsitoVuoto documenti_sicurezza_iniziali_crea(Connessione& c, std::string_view lingua) {
  // The count covers every kind in the table, not only the two standard ones. Two or more distinct
  // kinds end the call here, before the project is read.
  auto tipi = c.intero("SELECT COUNT(DISTINCT kind) FROM safety_document");
  if (!tipi) return fallisce(tipi.error());
  if (*tipi >= 2) return {};

  auto codice = c.testo_opzionale("SELECT project_code FROM project ORDER BY id LIMIT 1");
  if (!codice) return fallisce(codice.error());
  if (!*codice) return {};
  const std::string codice_progetto(testo_trim(codice->value().value_or("")));

  const bool italiano = testo_trim(lingua) == "it";
  // Each kind is checked on its own, so a missing "fsmp" is created even when "srs_overall"
  // already exists, and the other way round.
  for (std::string_view kind : {std::string_view("fsmp"), std::string_view("srs_overall")}) {
    auto presenti = c.intero("SELECT COUNT(*) FROM safety_document WHERE kind = ?1", {std::string(kind)});
    if (!presenti) return fallisce(presenti.error());
    if (*presenti > 0) continue;

    auto modello = documento_sicurezza_modello(kind);
    if (!modello) return fallisce(modello.error());
    const std::string ora = adesso_rfc3339();
    auto uid_progetto = c.testo_opzionale("SELECT global_uid FROM project ORDER BY id LIMIT 1");
    if (!uid_progetto) return fallisce(uid_progetto.error());
    // A missing project row or a NULL global_uid hashes with an empty uid.
    const std::string uid = documento_sicurezza_uid(uid_progetto->value_or(std::nullopt).value_or(""), kind);
    // For example, project code "ABC" gives "FSMP-ABC" or "SRS-ABC"; an empty code gives "FSMP-".
    const std::string numero = std::string((*modello)->codice) + "-" + codice_progetto;
    const auto& m = **modello;

    auto inseriti = c.esegui_con(
        "INSERT OR IGNORE INTO safety_document (global_uid, kind, document_number, title, revision, status,"
        " language, content, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '01', 'draft', ?5, ?6, ?7, ?7)",
        {uid, std::string(kind), numero, std::string(italiano ? m.titolo_it : m.titolo_en),
         std::string(italiano ? "it" : "en"), std::string(italiano ? m.corpo_it : m.corpo_en), ora});
    if (!inseriti) return fallisce(inseriti.error());
    // A row with that global_uid already exists: nothing new to record.
    if (*inseriti > 0) {
      // ultimo_rowid is read straight after the insert, so it names the row just added.
      if (auto r = entita_segna_modificata(c, "safety_document", c.ultimo_rowid()); !r) return r;
    }
  }
  return {};
}

}  // namespace qrv
