// Scripted dialog answers for automation mode (see dialoghi_script.h).
#include "app/shell/dialoghi_script.h"

#include "qrv-base/file.h"

namespace qrv::app {

Esito<Json> dialogo_scriptato(const std::string& file, std::string_view tipo, std::size_t indice) {
  // The same error, carrying kind and index, covers both a missing script file and a missing
  // answer.
  auto manca = [&] {
    return fallisce(errore_crea("automation.no_dialog_answer")
                        .con("kind", std::string(tipo))
                        .con("index", static_cast<std::int64_t>(indice)));
  };
  if (file.empty()) return manca();
  // The file is read again on each call, with a limit of 1024 * 1024 passed to file_leggi.
  auto testo = file_leggi(file, 1024 * 1024);
  if (!testo) return fallisce(testo.error());
  auto script = json_analizza(*testo);
  if (!script) return fallisce(script.error());
  if (!script->is_object()) return fallisce(errore_da_json("the dialog script must be a JSON object"));
  auto lista = script->find(std::string(tipo));
  // An absent kind, a non-array value or an index past the end all count as a missing answer, not
  // a malformed script.
  if (lista == script->end() || !lista->is_array() || indice >= lista->size()) return manca();
  const Json& risposta = (*lista)[indice];
  // Only "confirm" needs a boolean; any other kind accepts a string or null.
  bool valida = tipo == "confirm" ? risposta.is_boolean() : (risposta.is_string() || risposta.is_null());
  if (!valida)
    return fallisce(errore_da_json("answer " + std::to_string(indice) + " of \"" + std::string(tipo) +
                                   "\" in the dialog script has the wrong type"));
  return risposta;
}

}  // namespace qrv::app
