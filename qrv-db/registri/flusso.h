// Pieces that the register workflows share: the check of an action against the stored status, and the
// reading of the optional texts and dates that come with an action.
#pragma once

#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// One action of a workflow: its name as errors report it, the statuses it leaves and the roles that may
// take it (in the order the permission error lists them).
struct PassoFlusso {
  std::string_view nome;
  std::vector<std::string_view> da;
  std::vector<std::string_view> ruoli;
};

// "workflow.invalid_transition" {action, status} unless the row's trimmed status is one of `ammessi`.
EsitoVuoto transizione_verifica(const RigaJson& riga, std::span<const std::string_view> ammessi,
                                std::string_view azione);

// One workflow step on row `id` of `tabella`: the user's roles first, before anything is read; then, in
// one transaction, the row (or "db.not_found"), its status, the columns that `modifiche(riga)` builds
// written through the entity layer, `dopo(riga)` for what else the step changes, and the row read back.
template <typename M, typename D>
Esito<RigaJson> flusso_esegui(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                              const PassoFlusso& passo, M modifiche, D dopo) {
  if (auto r = permesso_verifica(c, attore.id, passo.ruoli); !r) return fallisce(r.error());
  return in_transazione(c, [&]() -> Esito<RigaJson> {
    auto riga = entita_carica(c, tabella, id);
    if (!riga) return riga;
    if (auto r = transizione_verifica(*riga, passo.da, passo.nome); !r) return fallisce(r.error());
    Esito<RigaJson> colonne = modifiche(*riga);
    if (!colonne) return fallisce(colonne.error());
    if (auto r = entita_modifica(c, attore, tabella, id, std::move(*colonne)); !r) return fallisce(r.error());
    if (EsitoVuoto r = dopo(*riga); !r) return fallisce(r.error());
    return entita_carica(c, tabella, id);
  });
}

// The argument trimmed, or none when it is absent or blank.
std::optional<std::string> testo_dato(const std::optional<std::string>& testo);

// The date that comes with an action, written again as "%Y-%m-%d"; none when the text is absent or blank;
// "validation.date" {field: campo} when it does not start with a real date.
Esito<std::optional<std::string>> data_azione_leggi(const std::optional<std::string>& data, std::string_view campo);

}  // namespace qrv::db
