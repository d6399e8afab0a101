// Rules of SRS records, documents, document subtypes and settings.
#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/insiemi.h"

namespace qrv::db::regole {

// The lock follows the stored status, not the new one. Once a record is past draft or review, even
// the update that changes its status may touch only the listed workflow columns.
EsitoVuoto srs(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (precedente) {
    const std::string stato = campo_testo_leggi(*precedente, "status");
    if (stato != "draft" && stato != "review") {
      auto modificato = bloccato_modificato(
          c, "srs", *precedente, riga,
          {"status", "reviewed_by", "review_date", "review_comments", "approved_by", "approval_date",
           "approval_comments", "implemented_by", "implementation_date", "implementation_notes"});
      if (!modificato) return fallisce(modificato.error());
      if (*modificato) return fallisce(errore_stato("srs.not_editable", stato));
    }
  }
  // The required fields and then code uniqueness are checked after the lock, so a locked record
  // fails on the lock first.
  if (auto r = obbligatori(riga, {"sif_id", "document_number", "title", "sil_requirement", "pfd_target",
                                  "response_time_requirement", "proof_test_interval"});
      !r) {
    return r;
  }
  return codice_univoco_verifica(c, "srs", "document_number", riga, std::nullopt, precedente);
}

// Required fields come first, so document_type is present before it picks the number prefix. A
// generated number still passes the uniqueness check, and a blank revision_date becomes the
// current time.
EsitoVuoto document(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"title", "document_type"}); !r) return r;
  if (campo_testo_leggi(riga, "document_number").empty()) {
    auto numero = documento_numero_genera(c, campo_testo_leggi(riga, "document_type"));
    if (!numero) return fallisce(numero.error());
    riga["document_number"] = *numero;
  }
  if (auto r = codice_univoco_verifica(c, "document", "document_number", riga, std::nullopt, precedente); !r) {
    return r;
  }
  if (campo_testo_leggi(riga, "revision_date").empty()) riga["revision_date"] = adesso_rfc3339();
  return {};
}

// The referenced document must exist and have exactly the expected type. A missing id binds NULL
// and matches no row, so a missing document, a NULL type or another type all give the mismatch
// error.
EsitoVuoto documento_sottotipo(Connessione& c, std::string_view atteso, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"document_id"}); !r) return r;
  auto id = campo_intero_leggi(riga, "document_id");
  auto tipo = c.testo_opzionale("SELECT document_type FROM document WHERE id = ?1",
                                {id ? ValoreSql{*id} : ValoreSql{nullptr}});
  if (!tipo) return fallisce(tipo.error());
  if (*tipo && **tipo && ***tipo == atteso) return {};
  return fallisce(errore_crea("validation.document_subtype_mismatch").con("expected", std::string(atteso)));
}

// Settings only need config_type and key, and nothing else is checked.
EsitoVuoto setting(Connessione&, const RigaJson*, RigaJson& riga) { return obbligatori(riga, {"config_type", "key"}); }

}  // namespace qrv::db::regole
