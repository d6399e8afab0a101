// Status checks and action arguments shared by the register workflows.
#include "qrv-db/registri/flusso.h"

#include "qrv-base/testo.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db {

// An empty `ammessi` rejects every row. The status is compared exactly as campo_testo_leggi
// returns it, and the error reports that same text, so a row with no status reports an empty
// status.
EsitoVuoto transizione_verifica(const RigaJson& riga, std::span<const std::string_view> ammessi,
                                std::string_view azione) {
  const std::string stato = campo_testo_leggi(riga, "status");
  for (auto a : ammessi) {
    if (stato == a) return {};
  }
  return fallisce(errore_crea("workflow.invalid_transition").con("action", std::string(azione)).con("status", stato));
}

std::optional<std::string> testo_dato(const std::optional<std::string>& testo) {
  if (!testo) return std::nullopt;
  // Only surrounding blanks are removed, so " ab " gives "ab" and "   " gives none.
  std::string_view t = testo_trim(*testo);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

Esito<std::optional<std::string>> data_azione_leggi(const std::optional<std::string>& data, std::string_view campo) {
  auto dato = testo_dato(data);
  if (!dato) return std::optional<std::string>{};
  // A blank text means no date and is not an error. Any other text must parse, and the value
  // returned is rewritten by data_iso_formatta, whichever form was accepted.
  auto d = data_campo_interpreta(campo, *dato);
  if (!d) return fallisce(d.error());
  return std::optional<std::string>{data_iso_formatta(*d)};
}

}  // namespace qrv::db
