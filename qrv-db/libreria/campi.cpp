// Tolerant field readers and date checks.
#include "qrv-db/libreria/campi.h"

#include <cmath>
#include <limits>

#include "qrv-base/tempo.h"
#include "qrv-base/testo.h"

namespace qrv::db {

namespace {
// Null for a null row, a row that is not an object, or an absent field, so every reader below
// treats all three the same way as "absent".
const RigaJson* trova(const RigaJson* riga, std::string_view campo) {
  if (!riga || !riga->is_object()) return nullptr;
  auto it = riga->find(std::string(campo));
  return it == riga->end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::int64_t> campo_intero_leggi(const RigaJson* riga, std::string_view campo) {
  return valore_intero_leggi(trova(riga, campo));
}

std::optional<std::int64_t> valore_intero_leggi(const RigaJson* v) {
  if (!v) return std::nullopt;
  // Booleans count as integers: true reads as 1 and false as 0.
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // Unsigned values above the int64 range saturate rather than wrap: 18446744073709551615 reads
    // as 9223372036854775807.
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return u > MAX ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    // A float is accepted only when finite and whole: 3.0 gives 3, while 3.5, NaN or infinity give
    // none.
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // 9223372036854775808.0 is 2^63, one above the int64 maximum, so it and anything larger clamp
    // to the maximum; -2^63 itself fits, so only values below it clamp to the minimum.
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  // Text is trimmed first, so " 42 " reads as 42; other kinds (null, objects, arrays) give none.
  if (v->is_string()) return intero_decimale_leggi(testo_trim(v->get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<double> campo_reale_leggi(const RigaJson* riga, std::string_view campo) {
  return valore_reale_leggi(trova(riga, campo));
}

std::optional<double> valore_reale_leggi(const RigaJson* v) {
  if (!v) return std::nullopt;
  // Any JSON number, integers included, is returned as a double.
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    auto t = testo_trim(v->get_ref<const std::string&>());
    // A blank text is absent, not zero; otherwise the decimal comma becomes a point before
    // parsing, so " 3,5 " reads as 3.5.
    if (t.empty()) return std::nullopt;
    return decimale_leggi(virgola_in_punto(t));
  }
  return std::nullopt;
}

std::string campo_testo_leggi(const RigaJson& riga, std::string_view campo) {
  return valore_testo_leggi(trova(&riga, campo));
}

std::string valore_testo_leggi(const RigaJson* v) {
  if (!v || !v->is_string()) return {};
  return std::string(testo_trim(v->get_ref<const std::string&>()));
}

Esito<std::optional<std::chrono::sys_days>> campo_data_leggi(const RigaJson& riga, std::string_view campo) {
  std::string t = campo_testo_leggi(riga, campo);
  if (t.empty()) return std::optional<std::chrono::sys_days>{};
  std::optional<std::chrono::sys_days> d;
  // A text shorter than ten characters is never parsed and so fails as "validation.date".
  if (t.size() >= 10) d = data_iso_leggi(std::string_view(t).substr(0, 10));
  if (!d) return fallisce(errore_crea("validation.date").con("field", std::string(campo)));
  return d;
}

EsitoVuoto date_ordine_verifica(const RigaJson& riga, std::string_view primo, std::string_view secondo) {
  auto a = campo_data_leggi(riga, primo);
  if (!a) return fallisce(a.error());
  auto b = campo_data_leggi(riga, secondo);
  if (!b) return fallisce(b.error());
  // The order is checked only when both dates are present; a missing date passes, and so do equal
  // dates.
  if (*a && *b && **b < **a) {
    return fallisce(
        errore_crea("validation.date_order").con("field", std::string(secondo)).con("after", std::string(primo)));
  }
  return {};
}

ErroreApp errore_parametro_aggiungi(ErroreApp e, std::string nome, std::string testo) {
  // A parameter of the same name is overwritten.
  e.params[std::move(nome)] = std::move(testo);
  return e;
}

}  // namespace qrv::db
