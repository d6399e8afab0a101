// The error value of the whole core: a message key with named parameters, and the conversions from
// failures of lower layers (files, JSON) into it. Errors are values; nothing here throws.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "qrv-base/json.h"

namespace qrv {

// A failure reported to the front end: `key` is translated there as "error.<key>", `params` fill it in.
// Parameters iterate in ascending byte order of their names.
struct ErroreApp {
  std::string key;
  std::map<std::string, Json> params;

  // Sets (or replaces) one parameter and returns the error, so calls can be chained.
  ErroreApp& con(std::string nome, Json valore) & {
    params[std::move(nome)] = std::move(valore);
    return *this;
  }
  ErroreApp&& con(std::string nome, Json valore) && {
    params[std::move(nome)] = std::move(valore);
    return std::move(*this);
  }
  bool operator==(const ErroreApp&) const = default;
};

template <typename T>
using Esito = std::expected<T, ErroreApp>;
using EsitoVuoto = std::expected<void, ErroreApp>;

inline std::unexpected<ErroreApp> fallisce(ErroreApp e) { return std::unexpected(std::move(e)); }

ErroreApp errore_crea(std::string chiave);

// "io.error" with detail: for an operating-system error "<description> (os error N)".
ErroreApp errore_da_io(const std::error_code& ec);
ErroreApp errore_da_io_errno(int numero);
// "io.error" with a detail worded by the file layer itself.
ErroreApp errore_da_io_testo(std::string dettaglio);

// "json.error" with detail; a positive line adds " at line L column C".
ErroreApp errore_da_json(std::string descrizione, long riga = 0, long colonna = 0);

// Longest text, in scalar values, that an error's parameter carries out of the process. Parameters may
// echo what the user sent (a name, a path, a value); a longer one is cut there and ends in "…", so a
// hostile argument is never sent back whole. Short values go out unchanged: the front end fills its
// messages with them.
inline constexpr std::size_t PARAMETRO_ERRORE_MAX = 200;

// The parameters as a JSON object in ascending order of their names, each text parameter (at any depth)
// cut to PARAMETRO_ERRORE_MAX. Every writer of an error uses it.
Json errore_parametri_json(const ErroreApp& e);

// The error as the headless driver and the logs show it: {"key":..., "params":{...}}.
Json errore_in_json(const ErroreApp& e);

}  // namespace qrv
