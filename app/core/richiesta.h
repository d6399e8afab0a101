// The one entry point between the window shell (or the headless driver) and the core: a command request
// by name with JSON arguments, and the reply the shell hands back to the page.
//
// Requests are handled one at a time on the caller's thread. The dispatcher keeps no state between
// requests; what lasts lives in StatoApp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/json.h"

namespace qrv::app {

struct StatoApp;

// What a handler answers, exactly once per request.
struct RispostaComando {
  enum class Tipo {
    json,    // `testo` holds the compact JSON text of the result ("null" when there is none)
    errore,  // `testo` holds the JSON text of the error value {"key":..., "params":{...}}
    testo,   // `testo` holds the shell's plain refusal text (bad or missing argument)
    byte,    // `byte` holds the reply's bytes (the report preview)
  };
  Tipo tipo = Tipo::json;
  std::string testo;
  std::vector<unsigned char> byte;
};

// Dispatches one request. None when no command bears this name: the shell then answers the page itself
// with the plain text of comando_sconosciuto_testo.
std::optional<RispostaComando> comando_instrada(StatoApp& stato, std::string_view nome, Json argomenti);

// The shell's refusal for a name that no command bears.
std::string comando_sconosciuto_testo(std::string_view nome);

}  // namespace qrv::app
