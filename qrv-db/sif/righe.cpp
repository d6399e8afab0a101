// Strict readers of stored rows, the identity-free row copy and the integer-list query.
#include "qrv-db/sif/righe.h"

#include <cmath>
#include <limits>

#include "qrv-db/libreria/campi.h"

namespace qrv::db {

namespace {

// The returned pointer points into riga and is valid only while that row lives unchanged. A
// non-object row or a missing key gives null, which the json_ readers treat as absent.
const RigaJson* valore(const RigaJson& riga, std::string_view colonna) {
  if (!riga.is_object()) return nullptr;
  auto it = riga.find(std::string(colonna));
  return it == riga.end() ? nullptr : &*it;
}

}  // namespace

std::string riga_testo(const RigaJson& riga, std::string_view colonna) { return campo_testo_leggi(riga, colonna); }

std::optional<std::int64_t> riga_intero(const RigaJson& riga, std::string_view colonna) {
  return json_intero(valore(riga, colonna));
}

std::optional<std::int64_t> json_intero(const RigaJson* v) {
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  // An unsigned value above the int64 maximum is clamped instead of wrapped. For example,
  // 18446744073709551615 becomes 9223372036854775807.
  if (v->is_number_unsigned()) {
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    auto u = v->get<std::uint64_t>();
    return u > MAX ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (std::isnan(d)) return 0;
    // 9223372036854775808.0 is 2^63, the first double outside the int64 range. Values at or beyond
    // either bound clamp, and this also catches infinities. Values inside the range are cut toward
    // zero: -2.7 gives -2.
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

std::optional<double> riga_reale(const RigaJson& riga, std::string_view colonna) {
  const RigaJson* v = valore(riga, colonna);
  // Text is never parsed, so "3.5" gives none. Integers and booleans are handled differently:
  // integers come back as doubles, but booleans are not numbers here and give none.
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::uint8_t> riga_piccolo_intero(const RigaJson& riga, std::string_view colonna) {
  return json_piccolo_intero(valore(riga, colonna));
}

std::optional<std::uint8_t> json_piccolo_intero(const RigaJson* v) {
  auto i = json_intero(v);
  // The range is checked before narrowing, so 256 or -1 give none instead of wrapping to 0 or 255.
  if (!i || *i < 0 || *i > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*i);
}

RigaJson riga_copia_senza_identita(const RigaJson& riga) {
  RigaJson copia = riga;
  // Any non-object input yields an empty object, so callers can always add columns to the result.
  if (!copia.is_object()) return RigaJson::object();
  for (auto chiave : {"id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"}) copia.erase(chiave);
  return copia;
}

// The single parameter is bound as ?1, and id_elenco_leggi then steps the rows.
Esito<std::vector<std::int64_t>> elenco_interi_leggi(Connessione& c, std::string_view sql, std::int64_t parametro) {
  auto st = c.prepara(sql);
  if (!st) return fallisce(st.error());
  if (auto r = st->lega_tutti({parametro}); !r) return fallisce(r.error());
  return id_elenco_leggi(*st);
}

}  // namespace qrv::db
