// The SRS workflow (draft, review, approved, implemented) with its stamps, and the status and resolution
// of review comments. Each call is one transaction.
#include <algorithm>
#include <array>

#include "qrv-base/tempo.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/entita/entita.h"

namespace qrv::db {

namespace {

struct PassoSrs {
  std::string_view nome, da;
};

// In the order of AzioneSrs: each action starts from exactly one state. No step leads back: an approved
// SRS only moves on to implemented, and nothing leaves implemented or obsolete.
constexpr std::array<PassoSrs, 4> PASSI_SRS = {{
    {"submit_review", "draft"},
    {"review", "review"},
    {"approve", "review"},
    {"implement", "approved"},
}};

constexpr std::array<std::string_view, 4> STATI_COMMENTO_SRS = {"open", "addressed", "resolved", "deferred"};

RigaJson srs_modifiche_passo(AzioneSrs azione, const Attore& attore, const std::string& adesso,
                             const std::string& commenti) {
  RigaJson m = RigaJson::object();
  switch (azione) {
    case AzioneSrs::submit_review:
      m["status"] = "review";
      break;
    case AzioneSrs::review:
      m["reviewed_by"] = attore.id;
      m["review_date"] = adesso;
      m["review_comments"] = commenti;
      break;
    case AzioneSrs::approve:
      m["status"] = "approved";
      m["approved_by"] = attore.id;
      m["approval_date"] = adesso;
      m["approval_comments"] = commenti;
      break;
    case AzioneSrs::implement:
      m["status"] = "implemented";
      m["implemented_by"] = attore.id;
      m["implementation_date"] = adesso;
      m["implementation_notes"] = commenti;
      break;
  }
  return m;
}

}  // namespace

std::string_view azione_srs_nome(AzioneSrs a) { return PASSI_SRS[static_cast<std::size_t>(a)].nome; }

Esito<RigaJson> srs_transizione_esegui(Connessione& c, const Attore& attore, std::int64_t id, AzioneSrs azione,
                                       const std::string& commenti) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, "srs", id);
    if (!riga) return riga;
    const std::string stato = campo_testo_copia(*riga, "status");
    const std::string adesso = adesso_rfc3339();
    const PassoSrs& passo = PASSI_SRS[static_cast<std::size_t>(azione)];
    if (stato != passo.da) {
      return fallisce(errore_crea("workflow.invalid_transition")
                          .con("action", std::string(passo.nome))
                          .con("status", stato));
    }
    if (auto r = entita_modifica(c, attore, "srs", id, srs_modifiche_passo(azione, attore, adesso, commenti)); !r) {
      return fallisce(r.error());
    }
    return entita_carica(c, "srs", id);
  });
}

Esito<RigaJson> srs_risolvi_commento_esegui(Connessione& c, const Attore& attore, std::int64_t id,
                                            std::string_view stato, const std::string& risoluzione) {
  if (auto r = permesso_verifica(c, attore.id, RUOLI_SRS); !r) return fallisce(r.error());
  if (std::find(STATI_COMMENTO_SRS.begin(), STATI_COMMENTO_SRS.end(), stato) == STATI_COMMENTO_SRS.end()) {
    return fallisce(errore_crea("db.invalid_value").con("field", "status").con("value", std::string(stato)));
  }
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    RigaJson m = RigaJson::object();
    m["status"] = std::string(stato);
    m["resolution"] = risoluzione;
    // Only a resolved comment says who resolved it and when; any other status clears both.
    if (stato == "resolved") {
      m["resolved_by"] = attore.id;
      m["resolved_date"] = adesso_rfc3339();
    } else {
      m["resolved_by"] = nullptr;
      m["resolved_date"] = nullptr;
    }
    if (auto r = entita_modifica(c, attore, "srs_comment", id, std::move(m)); !r) return fallisce(r.error());
    return entita_carica(c, "srs_comment", id);
  });
}

}  // namespace qrv::db
