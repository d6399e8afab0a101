// Pieces that the register workflows share: the check of an action against the stored status, and the
// reading of the optional texts and dates that come with an action.
#pragma once

#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-db/entita/riga_json.h"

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

// The argument trimmed, or none when it is absent or blank.
std::optional<std::string> testo_dato(const std::optional<std::string>& testo);

// The date that comes with an action, written again as "%Y-%m-%d"; none when the text is absent or blank;
// "validation.date" {field: campo} when it does not start with a real date.
Esito<std::optional<std::string>> data_azione_leggi(const std::optional<std::string>& data, std::string_view campo);

}  // namespace qrv::db
