// The project's two Markdown safety documents ("fsmp" and "srs_overall"): reading one by kind, saving its
// title, number and content, its review workflow, restoring its built-in template, and the rule that
// gives a changed approved document its next revision.
//
// Every operation runs on the caller's connection; those that write check the user's roles by kind first
// and own one transaction. The content is stored and returned with its placeholders unexpanded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// One safety document as the commands answer it; the user fields carry display names.
struct DocumentoSicurezza {
  std::int64_t id = 0;
  std::string kind, document_number, title, revision, status, language, content;
  std::optional<std::string> reviewed_by, review_date;
  std::string review_comments;
  std::optional<std::string> approved_by, approval_date;
  std::string approval_comments;
  std::string updated_at;
  std::optional<std::string> updated_by;
};

// What a save may change; a member not given is left as stored.
struct DatiDocumentoSicurezza {
  std::optional<std::string> titolo, contenuto, numero;
};

enum class AzioneDocmd { submit_review, review, reject, approve };

// "safety_document.unknown_kind" {kind} or "safety_document.not_found" {kind}.
Esito<DocumentoSicurezza> documento_sicurezza_leggi(Connessione& c, std::string_view kind);
// The roles that may save a document of the kind and run its workflow.
Esito<std::vector<std::string_view>> documento_sicurezza_ruoli(std::string_view kind);
Esito<DocumentoSicurezza> docmd_salva_esegui(Connessione& c, const Attore& attore, std::string_view kind,
                                             const DatiDocumentoSicurezza& dati);
Esito<DocumentoSicurezza> docmd_transizione_esegui(Connessione& c, const Attore& attore, std::string_view kind,
                                                   AzioneDocmd azione, const std::string& commenti);
// Replaces title, content and language with the built-in template's, always writing; administrators only.
Esito<DocumentoSicurezza> docmd_ripristina_modello_esegui(Connessione& c, const Attore& attore,
                                                          std::string_view kind, std::string_view lingua);
// Adds to `modifiche` the changes that take an approved or obsolete document back to a new draft.
void documento_sicurezza_riapri(const DocumentoSicurezza& documento, RigaJson& modifiche);

// The next revision: the trimmed text read as a signed 64-bit integer plus one, at least two characters
// wide ("01" -> "02", "99" -> "100", "-1" -> "00"); "02" for anything else. Never overflows.
std::string revisione_successiva(std::string_view revisione);
RigaJson valore_json_stringa_crea(std::string_view testo);

}  // namespace qrv::db
