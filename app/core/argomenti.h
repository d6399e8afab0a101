// Reading command arguments from the request's JSON object, by key and by kind.
//
// A value that cannot be read gives a reason text ("invalid type: string \"5\", expected i64"); the
// command reader wraps it into the shell's plain refusal, which is not an ErroreApp:
//   "command <command> missing required key <key>"
//   "invalid args `<key>` for command `<command>`: <reason>"
// A text longer than its bound is the one exception: it is refused with the error value "io.too_large"
// {max}, which never echoes the value.
// Records (JSON objects read by key, or arrays read by position) and enumerations given by name are read
// with the same reasons, so every argument of every command is refused the same way before any work.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/limiti.h"

namespace qrv::app {

// Why a value could not be read as the kind asked for: a reason text for the shell's plain refusal, or,
// for a well-formed value that is too large, the error value itself ("io.too_large" {max}), which the
// front end translates like any other.
struct Motivo {
  std::string testo;
  std::optional<ErroreApp> errore;

  Motivo(std::string t) : testo(std::move(t)) {}
  Motivo(const char* t) : testo(t) {}
  Motivo(ErroreApp e) : errore(std::move(e)) {}
};
template <typename T>
using Lettura = std::expected<T, Motivo>;

// How a found value is named in a reason: `string "5"`, `floating point `5.0``, `integer `7``, `null`,
// `boolean `true``, `map`, `sequence`. A text, like an unknown variant name, is cut to
// PARAMETRO_ERRORE_MAX scalar values, as the parameters of an error are.
std::string json_descrivi(const Json& v);
Motivo motivo_tipo(const Json& trovato, std::string_view atteso);

// Value readers. Integers are 64-bit signed JSON integers: no fraction, no exponent, no wider value.
// Texts are bounded in UTF-8 bytes: a longer one is refused with "io.too_large" {max} before any work.
// A plain text may be a long one (TESTO_LUNGO_MAX); a path, NOME_MAX. Names, codes and passwords take
// their own bound through `leggi_testo_max`.
Lettura<std::int64_t> leggi_intero(const Json& v);
Lettura<std::string> leggi_testo(const Json& v);
Lettura<std::string> leggi_testo_entro(const Json& v, std::size_t massimo);
inline auto leggi_testo_max(std::size_t massimo) {
  return [massimo](const Json& v) { return leggi_testo_entro(v, massimo); };
}
// A path holding a NUL byte is refused ("file.invalid_path").
Lettura<std::filesystem::path> leggi_percorso(const Json& v);
Lettura<bool> leggi_booleano(const Json& v);
Lettura<std::vector<std::int64_t>> leggi_lista_interi(const Json& v);
// Each element a name (NOME_MAX).
Lettura<std::vector<std::string>> leggi_lista_testi(const Json& v);
// Any JSON value, copied.
Lettura<Json> leggi_valore(const Json& v);
// A JSON object, copied ("a map").
Lettura<Json> leggi_mappa(const Json& v);

// An enumeration given by name: the JSON string holding one of `nomi`, or an object whose only key is the
// name and whose value is null. Gives the index of the name in `nomi`.
Lettura<std::size_t> leggi_nome(const Json& v, std::span<const std::string_view> nomi);

// The fields of a record: a JSON object read by key (unknown keys ignored) or a JSON array read by
// position (shorter arrays leave the remaining fields absent; longer ones are refused). Any other value
// is refused with the expectation "struct <nome>".
class CampiRecord {
 public:
  static Lettura<CampiRecord> apri(const Json& v, std::string_view nome, std::span<const std::string_view> chiavi);
  static Lettura<CampiRecord> apri(const Json& v, std::string_view nome, std::initializer_list<std::string_view> chiavi) {
    return apri(v, nome, std::span<const std::string_view>(chiavi.begin(), chiavi.size()));
  }

  // The value of field `i`, or nullptr when it is absent.
  const Json* campo(std::size_t i) const { return valori_[i]; }
  std::string_view chiave(std::size_t i) const { return chiavi_[i]; }

  // A required field: absent gives "missing field `<key>`".
  template <typename F>
  auto richiesto(std::size_t i, F lettore) const -> decltype(lettore(std::declval<const Json&>())) {
    if (!valori_[i]) return std::unexpected("missing field `" + std::string(chiavi_[i]) + "`");
    return lettore(*valori_[i]);
  }
  // A field with a default: absent gives the default; null is read (and so refused) like any value.
  template <typename F, typename T>
  auto con_predefinito(std::size_t i, F lettore, T predefinito) const -> decltype(lettore(std::declval<const Json&>())) {
    if (!valori_[i]) return predefinito;
    return lettore(*valori_[i]);
  }
  // An optional field: absent or null give none.
  template <typename F>
  auto opzionale(std::size_t i, F lettore) const
      -> Lettura<std::optional<typename decltype(lettore(std::declval<const Json&>()))::value_type>> {
    if (!valori_[i] || valori_[i]->is_null()) return std::nullopt;
    auto r = lettore(*valori_[i]);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional(std::move(*r));
  }

 private:
  std::vector<std::string_view> chiavi_;
  std::vector<const Json*> valori_;
};

// A list of records (or other values) read element by element.
template <typename F>
auto leggi_lista(const Json& v, F lettore) -> Lettura<std::vector<typename decltype(lettore(std::declval<const Json&>()))::value_type>> {
  using T = typename decltype(lettore(std::declval<const Json&>()))::value_type;
  if (!v.is_array()) return std::unexpected(motivo_tipo(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = lettore(e);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// The arguments of one request. Each accessor reads one argument by key; the first failure gives the
// plain refusal text that the shell answers, and the handler stops there.
class Argomenti {
 public:
  Argomenti(std::string_view comando, Json valori) : comando_(comando), valori_(std::move(valori)) {}

  // The refusal of a request: the shell's plain text, or the error value of a value too large.
  using Rifiuto = Motivo;
  template <typename T>
  using Esito = std::expected<T, Rifiuto>;

  // A required argument read with `lettore`.
  template <typename F>
  auto richiesto(std::string_view chiave, F lettore) const
      -> Esito<typename decltype(lettore(std::declval<const Json&>()))::value_type> {
    const Json* v = trova(chiave);
    if (!valori_.is_object()) return std::unexpected(rifiuto(chiave, motivo_tipo(valori_, "a map")));
    if (!v) return std::unexpected(mancante(chiave));
    auto r = lettore(*v);
    if (!r) return std::unexpected(rifiuto(chiave, r.error()));
    return std::move(*r);
  }
  // An optional argument: missing and null both mean no value.
  template <typename F>
  auto opzionale(std::string_view chiave, F lettore) const
      -> Esito<std::optional<typename decltype(lettore(std::declval<const Json&>()))::value_type>> {
    if (!valori_.is_object()) return std::unexpected(rifiuto(chiave, motivo_tipo(valori_, "a map")));
    const Json* v = trova(chiave);
    if (!v || v->is_null()) return std::nullopt;
    auto r = lettore(*v);
    if (!r) return std::unexpected(rifiuto(chiave, r.error()));
    return std::optional(std::move(*r));
  }
  // An argument with a default: missing gives the default, null is refused like any wrong value.
  template <typename F, typename T>
  auto con_predefinito(std::string_view chiave, F lettore, T predefinito) const
      -> Esito<typename decltype(lettore(std::declval<const Json&>()))::value_type> {
    if (!valori_.is_object()) return std::unexpected(rifiuto(chiave, motivo_tipo(valori_, "a map")));
    const Json* v = trova(chiave);
    if (!v) return predefinito;
    auto r = lettore(*v);
    if (!r) return std::unexpected(rifiuto(chiave, r.error()));
    return std::move(*r);
  }

  Esito<std::int64_t> intero(std::string_view k) const { return richiesto(k, leggi_intero); }
  // A required text, by default a name or a code (NOME_MAX).
  Esito<std::string> testo(std::string_view k, std::size_t massimo = NOME_MAX) const {
    return richiesto(k, leggi_testo_max(massimo));
  }
  Esito<std::filesystem::path> percorso(std::string_view k) const { return richiesto(k, leggi_percorso); }

  std::string_view comando() const { return comando_; }

 private:
  const Json* trova(std::string_view chiave) const;
  Rifiuto mancante(std::string_view chiave) const;
  Rifiuto rifiuto(std::string_view chiave, const Motivo& motivo) const;

  std::string_view comando_;
  Json valori_;
};

}  // namespace qrv::app
