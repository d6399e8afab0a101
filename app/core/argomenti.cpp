// Argument readers: value kinds, enumerations by name, records by key or position, and the refusal texts.
#include "app/core/argomenti.h"

#include <limits>

#include "qrv-base/numero.h"
#include "qrv-base/testo.h"

namespace qrv::app {

std::string json_descrivi(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + numero_testo(v.get<double>()) + "`";
    case Json::value_t::string: {
      // Cut as an error's parameters are, so that a hostile argument never comes back whole.
      std::string out = "string ";
      json_stringa_scrivi(out, testo_accorcia(v.get_ref<const std::string&>(), PARAMETRO_ERRORE_MAX));
      return out;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Motivo motivo_tipo(const Json& trovato, std::string_view atteso) {
  return "invalid type: " + json_descrivi(trovato) + ", expected " + std::string(atteso);
}

Lettura<std::int64_t> leggi_intero(const Json& v) {
  // In the JSON library a non-negative integer can be held as unsigned, and is_number_integer is
  // true for both forms, so this branch keeps only the signed form and the next one handles the
  // unsigned form.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // An unsigned value above the i64 maximum, such as 9223372036854775808, gives "invalid value"
    // rather than "invalid type", because its kind is right and only its size is not.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    return std::unexpected("invalid value: " + json_descrivi(v) + ", expected i64");
  }
  // Floats fall through to here even when whole, so 5.0 gives "invalid type: floating point `5.0`,
  // expected i64".
  return std::unexpected(motivo_tipo(v, "i64"));
}

namespace {

// Only the size is judged; the refusal never echoes the value.
Lettura<std::string> testo_entro(const Json& v, std::size_t massimo) {
  const auto& t = v.get_ref<const std::string&>();
  // The length is counted in bytes and a text of exactly `massimo` bytes passes; the error carries
  // only the bound.
  if (t.size() > massimo) return std::unexpected(errore_crea("io.too_large").con("max", static_cast<std::uint64_t>(massimo)));
  return t;
}

}  // namespace

Lettura<std::string> leggi_testo(const Json& v) { return leggi_testo_entro(v, TESTO_LUNGO_MAX); }

Lettura<std::string> leggi_testo_entro(const Json& v, std::size_t massimo) {
  if (!v.is_string()) return std::unexpected(motivo_tipo(v, "a string"));
  return testo_entro(v, massimo);
}

Lettura<std::filesystem::path> leggi_percorso(const Json& v) {
  if (!v.is_string()) return std::unexpected(motivo_tipo(v, "path string"));
  // The length bound is checked before the NUL test, so an overlong name with a NUL is reported as
  // too large.
  auto t = testo_entro(v, NOME_MAX);
  if (!t) return std::unexpected(std::move(t.error()));
  // The system call would end the name at the NUL, after every check had judged the longer one.
  if (t->find('\0') != std::string::npos) return std::unexpected(errore_crea("file.invalid_path"));
  return std::filesystem::path(std::move(*t));
}

Lettura<bool> leggi_booleano(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(motivo_tipo(v, "a boolean"));
  return v.get<bool>();
}

Lettura<std::vector<std::int64_t>> leggi_lista_interi(const Json& v) { return leggi_lista(v, leggi_intero); }

Lettura<std::vector<std::string>> leggi_lista_testi(const Json& v) { return leggi_lista(v, leggi_testo_max(NOME_MAX)); }

// No kind is checked, so null, arrays and scalars are all returned.
Lettura<Json> leggi_valore(const Json& v) { return v; }

Lettura<Json> leggi_mappa(const Json& v) {
  if (!v.is_object()) return std::unexpected(motivo_tipo(v, "a map"));
  return v;
}

namespace {

// Example: {"a", "b"} gives "`a`, `b`", and an empty span gives an empty text.
std::string nomi_elencati(std::span<const std::string_view> nomi) {
  std::string out;
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(nomi[i]) + "`";
  }
  return out;
}

// The comparison is exact and case-sensitive, and the first match wins, so a name listed twice
// always gives its lower index.
Lettura<std::size_t> nome_cerca(const std::string& nome, std::span<const std::string_view> nomi) {
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    if (nome == nomi[i]) return i;
  }
  // Only the unknown name is cut; the list of accepted names is written in full.
  return std::unexpected("unknown variant `" + testo_accorcia(nome, PARAMETRO_ERRORE_MAX) + "`, expected one of " +
                         nomi_elencati(nomi));
}

}  // namespace

Lettura<std::size_t> leggi_nome(const Json& v, std::span<const std::string_view> nomi) {
  if (v.is_string()) return nome_cerca(v.get_ref<const std::string&>(), nomi);
  if (v.is_object()) {
    // An empty object and an object with two or more keys are both refused here.
    if (v.size() != 1) return std::unexpected("invalid value: map, expected map with a single key");
    auto it = v.begin();
    auto indice = nome_cerca(it.key(), nomi);
    if (!indice) return indice;
    // Example: {"rosso": null} gives the index of "rosso", but {"rosso": 1} is refused as "invalid
    // type: integer `1`, expected unit variant".
    if (!it.value().is_null()) return std::unexpected(motivo_tipo(it.value(), "unit variant"));
    return indice;
  }
  return std::unexpected(motivo_tipo(v, "string or map"));
}

// valori_ runs parallel to chiavi_ and holds pointers into `v`, and chiavi_ holds views of the
// caller's names, so both must outlive the record.
Lettura<CampiRecord> CampiRecord::apri(const Json& v, std::string_view nome, std::span<const std::string_view> chiavi) {
  CampiRecord r;
  r.chiavi_.assign(chiavi.begin(), chiavi.end());
  r.valori_.assign(chiavi.size(), nullptr);
  if (v.is_object()) {
    for (std::size_t i = 0; i < chiavi.size(); ++i) {
      auto it = v.find(std::string(chiavi[i]));
      if (it != v.end()) r.valori_[i] = &*it;
    }
    return r;
  }
  if (v.is_array()) {
    // Example: with 3 keys, an array of 4 gives "invalid length 4, expected struct X with 3
    // elements", while an array of 2 leaves field 2 a null pointer.
    if (v.size() > chiavi.size()) {
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct " + std::string(nome) +
                             " with " + std::to_string(chiavi.size()) + " elements");
    }
    for (std::size_t i = 0; i < v.size(); ++i) r.valori_[i] = &v[i];
    return r;
  }
  return std::unexpected(motivo_tipo(v, "struct " + std::string(nome)));
}

const Json* Argomenti::trova(std::string_view chiave) const {
  // A non-object gives nullptr, so callers test valori_ first to refuse with "a map" rather than
  // report a missing key.
  if (!valori_.is_object()) return nullptr;
  auto it = valori_.find(std::string(chiave));
  return it == valori_.end() ? nullptr : &*it;
}

Argomenti::Rifiuto Argomenti::mancante(std::string_view chiave) const {
  return "command " + std::string(comando_) + " missing required key " + std::string(chiave);
}

Argomenti::Rifiuto Argomenti::rifiuto(std::string_view chiave, const Motivo& motivo) const {
  // A reason carrying an error value passes through unchanged, with no key or command added, so
  // "io.too_large" keeps only its {max}.
  if (motivo.errore) return *motivo.errore;
  return "invalid args `" + std::string(chiave) + "` for command `" + std::string(comando_) + "`: " + motivo.testo;
}

}  // namespace qrv::app
