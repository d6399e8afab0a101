// Reading, saving, the review workflow and the template restore of the two Markdown safety documents.
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"

#include <charconv>
#include <limits>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/documenti_sicurezza/modelli.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

// Indexed by the numeric value of AzioneDocmd to name the action in errors, so its order must stay
// the enum's: submit_review, review, reject, approve.
constexpr std::array<std::string_view, 4> NOMI_AZIONE_DOCMD = {"submit_review", "review", "reject", "approve"};

// A JSON text as stored, a number as its text, anything else as "".
std::string campo_stringa_leggi(const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(campo);
  if (it == riga.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return json_scrivi(*it);
  return {};
}

// A missing field, null, an empty string or any value that is neither string nor number all come
// out as no date.
std::optional<std::string> data_opzionale(const RigaJson& riga, std::string_view campo) {
  std::string t = campo_stringa_leggi(riga, campo);
  if (t.empty()) return std::nullopt;
  return t;
}

// The display name of the user whose id the column holds; none for null, a non-integer or a missing user.
Esito<std::optional<std::string>> utente_nome_leggi(Connessione& c, const RigaJson& riga, std::string_view campo) {
  auto it = riga.find(campo);
  // A null, a float, a string or an absent column yields no name rather than an error.
  if (it == riga.end() || !it->is_number_integer()) return std::optional<std::string>();
  // An unsigned value above the largest int64 cannot be bound as the signed id the query takes, so
  // it counts as no user.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
    return std::optional<std::string>();
  }
  auto nome = c.testo_opzionale("SELECT display_name FROM user_profile WHERE id = ?1", {it->get<std::int64_t>()});
  if (!nome) return fallisce(nome.error());
  // Either level of the lookup result being empty gives no name instead of failing.
  if (!*nome || !**nome) return std::optional<std::string>();
  return std::optional<std::string>(***nome);
}

// An unknown kind fails with unknown_kind before any permission lookup; otherwise the kind's roles
// go to permesso_verifica, and on success they are returned.
Esito<std::vector<std::string_view>> ruoli_verifica(Connessione& c, const Attore& attore, std::string_view kind) {
  auto ruoli = documento_sicurezza_ruoli(kind);
  if (!ruoli) return ruoli;
  if (auto r = permesso_verifica(c, attore.id, *ruoli); !r) return fallisce(r.error());
  return ruoli;
}

// Writes the changes, reads the document back and returns it (inside the caller's transaction).
Esito<DocumentoSicurezza> scrivi_e_rileggi(Connessione& c, const Attore& attore, const DocumentoSicurezza& doc,
                                           RigaJson modifiche) {
  if (auto r = entita_modifica(c, attore, "safety_document", doc.id, std::move(modifiche)); !r) {
    return fallisce(r.error());
  }
  // Rereading by kind selects the lowest id of that kind, the same row that supplied doc.id, so
  // the answer shows the written values and resolved names.
  return documento_sicurezza_leggi(c, doc.kind);
}

}  // namespace

Esito<DocumentoSicurezza> documento_sicurezza_leggi(Connessione& c, std::string_view kind) {
  // The kind is validated against the built-in templates first, so an unknown kind fails even if a
  // row with that kind exists.
  if (auto m = documento_sicurezza_modello(kind); !m) return fallisce(m.error());
  // With several rows of one kind, only the lowest id is ever read or written.
  auto trovato = c.testo_opzionale("SELECT id FROM safety_document WHERE kind = ?1 ORDER BY id LIMIT 1",
                                   {std::string(kind)});
  if (!trovato) return fallisce(trovato.error());
  if (!*trovato || !**trovato) {
    return fallisce(errore_crea("safety_document.not_found").con("kind", std::string(kind)));
  }
  // The id comes back as text and is parsed again; a non-decimal text is reported as a database
  // error, not as not_found.
  auto id = intero_decimale_leggi(***trovato);
  if (!id) return fallisce(errore_crea("db.error").con("detail", "safety_document id is not an integer"));
  auto riga = entita_carica(c, "safety_document", *id);
  if (!riga) return fallisce(riga.error());
  DocumentoSicurezza d;
  d.id = *id;
  d.kind = campo_stringa_leggi(*riga, "kind");
  d.document_number = campo_stringa_leggi(*riga, "document_number");
  d.title = campo_stringa_leggi(*riga, "title");
  d.revision = campo_stringa_leggi(*riga, "revision");
  d.status = campo_stringa_leggi(*riga, "status");
  d.language = campo_stringa_leggi(*riga, "language");
  d.content = campo_stringa_leggi(*riga, "content");
  d.review_date = data_opzionale(*riga, "review_date");
  d.review_comments = campo_stringa_leggi(*riga, "review_comments");
  d.approval_date = data_opzionale(*riga, "approval_date");
  d.approval_comments = campo_stringa_leggi(*riga, "approval_comments");
  d.updated_at = campo_stringa_leggi(*riga, "updated_at");
  // Each user column costs one display-name query; a failing lookup aborts the whole read.
  for (auto [campo, destinazione] : {std::pair{"reviewed_by", &d.reviewed_by}, std::pair{"approved_by", &d.approved_by},
                                     std::pair{"updated_by", &d.updated_by}}) {
    auto nome = utente_nome_leggi(c, *riga, campo);
    if (!nome) return fallisce(nome.error());
    *destinazione = std::move(*nome);
  }
  return d;
}

Esito<std::vector<std::string_view>> documento_sicurezza_ruoli(std::string_view kind) {
  // Administrators and safety engineers may act on both kinds; project managers only on fsmp.
  if (kind == "fsmp") return std::vector<std::string_view>{RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER};
  if (kind == "srs_overall") return std::vector<std::string_view>{RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};
  return fallisce(errore_crea("safety_document.unknown_kind").con("kind", std::string(kind)));
}

void documento_sicurezza_riapri(const DocumentoSicurezza& documento, RigaJson& modifiche) {
  // Draft and review documents keep their revision and marks; any other status is reset, so an
  // approved "03" becomes a draft "04" with all review and approval fields cleared.
  if (documento.status == "draft" || documento.status == "review") return;
  modifiche["status"] = "draft";
  modifiche["revision"] = revisione_successiva(documento.revision);
  modifiche["reviewed_by"] = nullptr;
  modifiche["review_date"] = nullptr;
  modifiche["review_comments"] = "";
  modifiche["approved_by"] = nullptr;
  modifiche["approval_date"] = nullptr;
  modifiche["approval_comments"] = "";
}

Esito<DocumentoSicurezza> docmd_salva_esegui(Connessione& c, const Attore& attore, std::string_view kind,
                                             const DatiDocumentoSicurezza& dati) {
  // Roles are checked before the transaction starts and before the document is read.
  if (auto r = ruoli_verifica(c, attore, kind); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<DocumentoSicurezza> {
    auto doc = documento_sicurezza_leggi(c, kind);
    if (!doc) return doc;
    RigaJson modifiche = RigaJson::object();
    if (dati.titolo) {
      // The title is trimmed and must not end up empty: a given "   " is rejected, while an absent
      // title is simply left alone.
      std::string titolo(testo_trim(*dati.titolo));
      if (titolo.empty()) return fallisce(errore_crea("safety_document.title_required"));
      if (titolo != doc->title) modifiche["title"] = titolo;
    }
    if (dati.numero) {
      std::string numero(testo_trim(*dati.numero));
      // The number is trimmed but may be empty, which clears it.
      if (numero != doc->document_number) modifiche["document_number"] = numero;
    }
    // Content is compared and stored exactly as given, without trimming.
    if (dati.contenuto && *dati.contenuto != doc->content) modifiche["content"] = *dati.contenuto;
    // Nothing to write: the transaction ends having written nothing, so no stamp or mark moves.
    if (modifiche.empty()) return doc;
    // Reopening is added only when a field really changed, so resubmitting identical values leaves
    // an approved document approved.
    documento_sicurezza_riapri(*doc, modifiche);
    return scrivi_e_rileggi(c, attore, *doc, std::move(modifiche));
  });
}

Esito<DocumentoSicurezza> docmd_transizione_esegui(Connessione& c, const Attore& attore, std::string_view kind,
                                                   AzioneDocmd azione, const std::string& commenti) {
  if (auto r = ruoli_verifica(c, attore, kind); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<DocumentoSicurezza> {
    auto doc = documento_sicurezza_leggi(c, kind);
    if (!doc) return doc;
    // One timestamp serves every date written by this transition.
    const std::string adesso = adesso_rfc3339();
    // submit_review needs a draft; review, reject and approve each need the review status.
    const std::string_view richiesto = azione == AzioneDocmd::submit_review ? "draft" : "review";
    if (doc->status != richiesto) {
      return fallisce(errore_crea("workflow.invalid_transition")
                          .con("action", std::string(NOMI_AZIONE_DOCMD[static_cast<std::size_t>(azione)]))
                          .con("status", std::string(testo_trim(doc->status))));
    }
    RigaJson m = RigaJson::object();
    switch (azione) {
      case AzioneDocmd::submit_review:
        m["status"] = "review";
        break;
      case AzioneDocmd::reject:
        m["status"] = "draft";
        [[fallthrough]];
      // Review records the reviewer without changing status, so the document stays in review until
      // approved or rejected; reject records the same fields and returns it to draft.
      case AzioneDocmd::review:
        m["reviewed_by"] = attore.id;
        m["review_date"] = adesso;
        m["review_comments"] = valore_json_stringa_crea(commenti);
        break;
      // Approval leaves the earlier review fields in place alongside the approval ones.
      case AzioneDocmd::approve:
        m["status"] = "approved";
        m["approved_by"] = attore.id;
        m["approval_date"] = adesso;
        m["approval_comments"] = valore_json_stringa_crea(commenti);
        break;
    }
    return scrivi_e_rileggi(c, attore, *doc, std::move(m));
  });
}

Esito<DocumentoSicurezza> docmd_ripristina_modello_esegui(Connessione& c, const Attore& attore,
                                                          std::string_view kind, std::string_view lingua) {
  // Only administrators may restore, whatever the kind's roles; the language is checked before the
  // kind.
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE}); !r) return fallisce(r.error());
  if (lingua != "en" && lingua != "it") {
    return fallisce(errore_crea("safety_document.invalid_language").con("language", std::string(lingua)));
  }
  auto modello = documento_sicurezza_modello(kind);
  if (!modello) return fallisce(modello.error());
  // Any language other than "it" has already been narrowed to "en" above.
  const bool it = lingua == "it";
  return in_transazione(c, [&]() -> Esito<DocumentoSicurezza> {
    auto doc = documento_sicurezza_leggi(c, kind);
    if (!doc) return doc;
    RigaJson m = RigaJson::object();
    m["content"] = std::string(it ? (*modello)->corpo_it : (*modello)->corpo_en);
    m["title"] = std::string(it ? (*modello)->titolo_it : (*modello)->titolo_en);
    m["language"] = std::string(lingua);
    // Unlike a save, the restore writes even when the template equals the stored text, so an
    // approved document is always reopened with its next revision.
    documento_sicurezza_riapri(*doc, m);
    return scrivi_e_rileggi(c, attore, *doc, std::move(m));
  });
}

std::string revisione_successiva(std::string_view revisione) {
  // "07" parses to 7 and gives "08"; text such as "A" or "" fails to parse and yields "02".
  auto n = intero_decimale_leggi(testo_trim(revisione));
  if (!n) return "02";
  // Adding one to the largest int64 would overflow, so that single successor is spelled out as
  // text.
  if (*n == std::numeric_limits<std::int64_t>::max()) return "9223372036854775808";
  const std::int64_t v = *n + 1;
  char buf[24];
  // 24 characters hold any int64 including its sign, so the conversion cannot run out of room.
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string t(buf, fine);
  // Only a single character is padded: 5 gives "06", -1 gives "00", while -5 gives "-4" unpadded.
  return t.size() < 2 ? "0" + t : t;
}

// Wraps the text as a JSON string, so comments are stored as given, an empty string included,
// never as null.
RigaJson valore_json_stringa_crea(std::string_view testo) { return RigaJson(std::string(testo)); }

}  // namespace qrv::db
