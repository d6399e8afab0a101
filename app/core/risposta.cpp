// Reply builders and the error value written for the front end.
#include "app/core/risposta.h"

#include "qrv-base/testo.h"

namespace qrv::app {

// The key is always written, so even an ErroreApp with no parameters gives the page an object it
// can read a key from.
Json errore_app_serializza(const ErroreApp& errore) {
  Json out = Json::object();
  out["key"] = errore.key;
  // std::map orders std::string keys by unsigned byte comparison, the order the front end expects.
  if (!errore.params.empty()) out["params"] = errore_parametri_json(errore);
  return out;
}

RispostaComando risposta_json(const Json& valore) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::json;
  r.testo = json_scrivi(valore);
  return r;
}

RispostaComando risposta_json(const JsonOrdinato& valore) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::json;
  r.testo = json_scrivi(valore);
  return r;
}

// Rebuilds the value member by member so that every object at any depth is inserted into
// JsonOrdinato and takes its key order. For example, {"b":1,"a":{"d":0,"c":0}} comes out as
// {"a":{"c":0,"d":0},"b":1}. Value kinds not listed below become null.
JsonOrdinato json_ordinato(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      JsonOrdinato o = JsonOrdinato::object();
      for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = json_ordinato(it.value());
      return o;
    }
    case Json::value_t::array: {
      JsonOrdinato a = JsonOrdinato::array();
      for (const auto& e : v) a.push_back(json_ordinato(e));
      return a;
    }
    case Json::value_t::string: return JsonOrdinato(v.get_ref<const std::string&>());
    case Json::value_t::boolean: return JsonOrdinato(v.get<bool>());
    // Signed, unsigned and floating numbers keep their own kinds, so an unsigned value above the
    // signed 64-bit range is not narrowed.
    case Json::value_t::number_integer: return JsonOrdinato(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return JsonOrdinato(v.get<std::uint64_t>());
    case Json::value_t::number_float: return JsonOrdinato(v.get<double>());
    default: return JsonOrdinato(nullptr);
  }
}

// The text goes out exactly as given, neither parsed nor checked, so the caller must hand in
// complete JSON.
RispostaComando risposta_json_testo(std::string testo) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::json;
  r.testo = std::move(testo);
  return r;
}

RispostaComando risposta_null() { return risposta_json(Json(nullptr)); }

RispostaComando risposta_errore(const ErroreApp& errore) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::errore;
  r.testo = json_scrivi(errore_app_serializza(errore));
  return r;
}

RispostaComando risposta_testo(std::string testo) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::testo;
  r.testo = std::move(testo);
  return r;
}

RispostaComando risposta_byte(std::vector<unsigned char> byte) {
  RispostaComando r;
  r.tipo = RispostaComando::Tipo::byte;
  r.byte = std::move(byte);
  return r;
}

// A success with no result answers null with Tipo::json; only a failure takes the error kind.
RispostaComando risposta_esito(const EsitoVuoto& esito) {
  if (!esito) return risposta_errore(esito.error());
  return risposta_null();
}

RispostaComando risposta_da(const JsonScritto& valore) {
  // A failed write answers with the plain-text kind, carrying the writer's message, not with an
  // error value.
  if (!valore) return risposta_testo(valore.error());
  return risposta_json(*valore);
}

JsonScritto percorso_json(const std::string& percorso) {
  // The check comes before the JSON string is built, so a path that is not valid UTF-8 becomes a
  // plain refusal through risposta_da.
  if (!utf8_valido(percorso)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  return Json(percorso);
}

}  // namespace qrv::app
