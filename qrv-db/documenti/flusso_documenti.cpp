// The review workflow of register documents: one action moves one document between draft, review,
// approved, active, archived and obsolete, with its stamps, in one transaction.
#include "qrv-base/tempo.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

// The states each action starts from, in the action's order.
const std::array<std::vector<std::string_view>, 8> ORIGINI_AZIONE = {{
    {"draft"},
    {"review"},
    {"review"},
    {"review"},
    {"approved"},
    {"approved", "active"},
    {"draft", "review", "approved", "active", "archived"},
    {"approved", "active", "archived"},
}};

bool azione_ammessa(AzioneDocumento azione, std::string_view stato) {
  // The list is indexed by the enum's value, so ORIGINI_AZIONE must follow the enum's order. For
  // example, archive is allowed only from approved or active, so "draft" is refused, and obsolete
  // is allowed from every state except obsolete.
  for (auto s : ORIGINI_AZIONE[static_cast<std::size_t>(azione)]) {
    if (s == stato) return true;
  }
  return false;
}

// The changes of an action from the stored row.
RigaJson modifiche_azione(AzioneDocumento azione, const RigaJson& riga, const Attore& attore,
                          const std::string& adesso, const std::string& commenti) {
  // Only the columns the action changes are set. Everything else in the row is left as it is.
  RigaJson m = RigaJson::object();
  switch (azione) {
    case AzioneDocumento::submit_review:
      m["status"] = "review";
      m["revision_date"] = adesso;
      break;
    // Reject falls through to the review stamps: it writes the reviewer, the date and the
    // comments, and also sends the document back to draft. A plain review leaves the status at
    // "review".
    case AzioneDocumento::reject:
      m["status"] = "draft";
      [[fallthrough]];
    case AzioneDocumento::review:
      m["reviewed_by"] = attore.id;
      m["review_date"] = adesso;
      m["review_comments"] = commenti;
      break;
    case AzioneDocumento::approve:
      m["status"] = "approved";
      m["approved_by"] = attore.id;
      m["approval_date"] = adesso;
      m["approval_comments"] = commenti;
      break;
    case AzioneDocumento::activate: {
      m["status"] = "active";
      // An effective date that is already set and not blank is kept. Otherwise it becomes today's
      // date, a date rather than the RFC 3339 timestamp used for the other stamps.
      auto it = riga.find("effective_date");
      if (it == riga.end() || valore_vuoto(&*it)) m["effective_date"] = data_oggi();
      break;
    }
    case AzioneDocumento::archive:
      m["status"] = "archived";
      break;
    case AzioneDocumento::obsolete:
      m["status"] = "obsolete";
      break;
    // Both the review stamps and the approval stamps are cleared: ids and dates become null,
    // comments become empty text. Only revision_date gets the new time.
    case AzioneDocumento::new_revision:
      m["status"] = "draft";
      m["revision_date"] = adesso;
      m["reviewed_by"] = nullptr;
      m["review_date"] = nullptr;
      m["approved_by"] = nullptr;
      m["approval_date"] = nullptr;
      m["review_comments"] = "";
      m["approval_comments"] = "";
      break;
  }
  return m;
}

}  // namespace

Esito<RigaJson> documento_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                             AzioneDocumento azione, const std::string& commenti) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_DOCUMENTO); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, "document", id);
    if (!riga) return riga;
    // An absent status is read as "", which matches no origin, so every action on such a row is
    // refused with workflow.invalid_transition.
    const std::string stato = campo_testo_copia(*riga, "status");
    if (!azione_ammessa(azione, stato)) {
      return fallisce(errore_crea("workflow.invalid_transition")
                          .con("action", std::string(azione_documento_nome(azione)))
                          .con("status", stato));
    }
    // One timestamp is taken for all the stamps of this action, so revision, review and approval
    // dates written together are equal.
    const std::string adesso = adesso_rfc3339();
    if (auto r = entita_modifica(c, attore, "document", id, modifiche_azione(azione, *riga, attore, adesso, commenti));
        !r) {
      return fallisce(r.error());
    }
    // Only approval writes an access row, and it is written inside the transaction, together with
    // the status change.
    if (azione == AzioneDocumento::approve) {
      if (auto r = documento_accesso_registra(c, attore, id, "approve"); !r) return fallisce(r.error());
    }
    // The row is re-read after the change, inside the transaction, so the caller gets the stored
    // state.
    return entita_carica(c, "document", id);
  });
}

}  // namespace qrv::db
