// How a handler answers: compact JSON, the error value of an ErroreApp, the shell's plain refusal text, or
// bytes. Every handler answers exactly once through one of these.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/core/richiesta.h"
#include "qrv-base/errore.h"
#include "qrv-base/json.h"

namespace qrv::app {

// The error value {"key": ..., "params": {...}}; "params" is left out when there is none, and its members
// follow the ascending byte order of their names.
Json errore_app_serializza(const ErroreApp& errore);

RispostaComando risposta_json(const Json& valore);
// Rows travel with their keys in ascending byte order.
RispostaComando risposta_json(const JsonOrdinato& valore);
// JSON text already written (long row listings are written straight from the statement).
RispostaComando risposta_json_testo(std::string testo);
RispostaComando risposta_null();
RispostaComando risposta_errore(const ErroreApp& errore);
RispostaComando risposta_testo(std::string testo);
RispostaComando risposta_byte(std::vector<unsigned char> byte);

// A reply whose writing may fail with the JSON writer's plain text (a path that is not valid UTF-8).
using JsonScritto = std::expected<Json, std::string>;
RispostaComando risposta_da(const JsonScritto& valore);

// A body's outcome: its error value, or its result as `scrivi` writes it.
template <typename T, typename F>
RispostaComando risposta_esito(const Esito<T>& esito, F scrivi) {
  if (!esito) return risposta_errore(esito.error());
  return risposta_json(scrivi(*esito));
}
// A body without result: its error value, or null.
RispostaComando risposta_esito(const EsitoVuoto& esito);

// A request's JSON value in the form that table rows take (keys in ascending byte order).
JsonOrdinato json_ordinato(const Json& valore);

// A path as a JSON string; refused with "path contains invalid UTF-8 characters" when it has no UTF-8 form.
JsonScritto percorso_json(const std::string& percorso);

}  // namespace qrv::app
