// Construction and conversions of ErroreApp.
#include "qrv-base/errore.h"

#include <cstring>

#include "qrv-base/testo.h"

namespace qrv {

ErroreApp errore_crea(std::string chiave) { return ErroreApp{std::move(chiave), {}}; }

// Only system and generic categories get the numeric suffix; for example, value 13 gives
// "<message> (os error 13)", while other categories keep just the message.
ErroreApp errore_da_io(const std::error_code& ec) {
  std::string testo = ec.message();
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    testo += " (os error " + std::to_string(ec.value()) + ")";
  }
  return errore_crea("io.error").con("detail", testo);
}

// The number is read in the system category, so the result always carries the "(os error N)"
// suffix.
ErroreApp errore_da_io_errno(int numero) { return errore_da_io(std::error_code(numero, std::system_category())); }

ErroreApp errore_da_io_testo(std::string dettaglio) {
  return errore_crea("io.error").con("detail", std::move(dettaglio));
}

ErroreApp errore_da_json(std::string descrizione, long riga, long colonna) {
  if (riga > 0) {
    descrizione += " at line " + std::to_string(riga) + " column " + std::to_string(colonna);
  }
  return errore_crea("json.error").con("detail", std::move(descrizione));
}

namespace {

// Recurses into arrays and object values and cuts strings at any depth; object keys, numbers,
// booleans and null pass through unchanged.
Json parametro_accorciato(const Json& v) {
  if (v.is_string()) return Json(testo_accorcia(v.get_ref<const std::string&>(), PARAMETRO_ERRORE_MAX));
  if (v.is_array() || v.is_object()) {
    Json out = v;
    for (auto it = out.begin(); it != out.end(); ++it) *it = parametro_accorciato(*it);
    return out;
  }
  return v;
}

}  // namespace

Json errore_parametri_json(const ErroreApp& e) {
  Json params = Json::object();
  for (const auto& [k, v] : e.params) params[k] = parametro_accorciato(v);
  return params;
}

Json errore_in_json(const ErroreApp& e) {
  Json params = errore_parametri_json(e);
  Json out = Json::object();
  out["key"] = e.key;
  out["params"] = std::move(params);
  return out;
}

}  // namespace qrv
