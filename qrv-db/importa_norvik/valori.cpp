// Texts, user references, counts and the value mapping of the Norvik import.
#include "qrv-db/importa_norvik/valori.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "qrv-base/numero.h"
#include "qrv-base/testo.h"
#include "qrv-db/importa_norvik/schema.h"

namespace qrv::db {

namespace {

// The user-reference keys that name one user each.
constexpr std::string_view CHIAVI_UTENTE[] = {
    "owner",       "author",       "created_by",   "updated_by",   "verified_by",     "approved_by",
    "reviewed_by", "action_owner", "validated_by", "performed_by", "project_manager", "safety_engineer",
};

// An exact, case-sensitive match against the listed keys.
bool chiave_utente(std::string_view k) {
  return std::find(std::begin(CHIAVI_UTENTE), std::end(CHIAVI_UTENTE), k) != std::end(CHIAVI_UTENTE);
}

// The shared number writer omits the exponent's plus sign; the import's texts carry it (1e+16).
std::string reale_norvik_testo(double d) {
  // "1e16" becomes "1e+16". A negative exponent already carries its sign and is left as it is.
  std::string t = numero_testo(d);
  auto e = t.find('e');
  if (e != std::string::npos && e + 1 < t.size() && t[e + 1] != '-') t.insert(e + 1, "+");
  return t;
}

template <typename J>
std::string testo_di(const J& v) {
  // Unsigned is tested before signed integer because the JSON library reports unsigned values as
  // integers too. Otherwise values above the signed 64-bit maximum would print wrongly.
  if (v.is_string()) return std::string(testo_trim(v.template get_ref<const std::string&>()));
  if (v.is_number_unsigned()) return std::to_string(v.template get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.template get<std::int64_t>());
  if (v.is_number_float()) return reale_norvik_testo(v.template get<double>());
  if (v.is_boolean()) return v.template get<bool>() ? "true" : "false";
  return {};
}

// Non-texts and blank texts are ignored. The set drops repeated names.
void nome_aggiungi(const Json& v, std::set<std::string>& nomi) {
  if (!v.is_string()) return;
  std::string_view t = testo_trim(v.get_ref<const std::string&>());
  if (!t.empty()) nomi.emplace(t);
}

// A JSON number for a warning: null when not finite.
Json numero_avviso(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// The number a value reads as for a numeric check: a JSON number, or a text with commas read as points.
std::optional<double> numero_di(const RigaJson& v) {
  // A JSON boolean is not a number here, so it gives nullopt. "1,5" reads as 1.5.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return decimale_leggi(virgola_in_punto(testo_trim(v.get_ref<const std::string&>())));
  return std::nullopt;
}

std::map<std::string, Json> parametri_valore(std::string_view tabella, std::string_view etichetta,
                                             const std::string& campo, Json valore) {
  return {{"code", std::string(etichetta)}, {"entity", std::string(tabella)}, {"field", campo},
          {"value", std::move(valore)}};
}

// A value outside its column's list: null when blank in a nullable column; after the insert dropped;
// in a row replaced by what `sostituto` gives. A blank value goes without a warning.
void fuori_elenco(ImportazioneNorvik& s, std::string_view tabella, std::string_view etichetta, RigaJson& riga,
                  RigaJson::iterator it, const std::string& testo, bool non_nullo, bool scarta,
                  const std::function<RigaJson()>& sostituto) {
  // A blank value in a nullable column becomes null, with no warning.
  if (testo.empty() && !non_nullo) {
    *it = nullptr;
    return;
  }
  const std::string nome = it.key();
  // After the insert the key is removed, so the column keeps the value it already has.
  if (scarta) {
    riga.erase(it);
    if (!testo.empty()) avviso_aggiungi(s, "invalid_value_ignored", parametri_valore(tabella, etichetta, nome, testo));
    return;
  }
  *it = sostituto();
  if (!testo.empty()) {
    auto p = parametri_valore(tabella, etichetta, nome, testo);
    p["replacement"] = valore_norvik_testo(*it);
    avviso_aggiungi(s, "invalid_value", std::move(p));
  }
}

// Compares each value by its text form. A number 3 whose list allows "3" is rewritten as the
// string "3". A null reads as "", so when "" is allowed it stays null.
void passo_testi(ImportazioneNorvik& s, const SchemaTabellaNorvik& t, std::string_view tabella, RigaJson& riga,
                 std::string_view etichetta, bool scarta) {
  for (const auto& [nome, ammessi] : t.valori_ammessi) {
    auto it = riga.find(nome);
    if (it == riga.end()) continue;
    const ColonnaNorvik* col = t.colonna(nome);
    auto ammesso = [&](std::string_view x) { return std::find(ammessi.begin(), ammessi.end(), x) != ammessi.end(); };
    std::string testo = valore_norvik_testo(*it);
    if (ammesso(testo)) {
      if (!it->is_null() && !(it->is_string() && it->get_ref<const std::string&>() == testo)) *it = testo;
      continue;
    }
    fuori_elenco(s, tabella, etichetta, riga, it, testo, col && col->non_nullo, scarta, [&] {
      // The replacement is tried in this order: the column default if listed, then "other", then
      // "", then the first listed value.
      if (col && col->predefinito && ammesso(*col->predefinito)) return RigaJson(*col->predefinito);
      if (ammesso("other")) return RigaJson("other");
      if (ammesso("")) return RigaJson("");
      return RigaJson(ammessi.front());
    });
  }
}

// IN lists of numbers: a boolean, number or numeric text of a listed value passes as that number.
void passo_numeri(ImportazioneNorvik& s, const SchemaTabellaNorvik& t, std::string_view tabella, RigaJson& riga,
                  std::string_view etichetta, bool scarta) {
  // true counts as 1 and false as 0, and "2,0" counts as 2. An INTEGER column, or a whole value,
  // is stored as an integer, so 2.0 becomes 2, while 2.5 in a REAL column stays 2.5.
  for (const auto& [nome, ammessi] : t.numeri_ammessi) {
    auto it = riga.find(nome);
    if (it == riga.end()) continue;
    const ColonnaNorvik* col = t.colonna(nome);
    const bool intero = col && col->tipo == "INTEGER";
    auto numero = [&](double x) { return intero || x == std::trunc(x) ? RigaJson(intero_norvik_arrotonda(x)) : RigaJson(x); };
    auto ammesso = [&](std::optional<double> x) { return x && std::find(ammessi.begin(), ammessi.end(), *x) != ammessi.end(); };
    std::optional<double> x = it->is_boolean() ? std::optional<double>(it->get<bool>() ? 1.0 : 0.0) : numero_di(*it);
    if (ammesso(x)) {
      *it = numero(*x);
      continue;
    }
    // Arrays and objects are shown as JSON text in the warning. A null gives "", so a nullable
    // column gets null without a warning.
    std::string testo = it->is_array() || it->is_object() ? json_scrivi(*it) : valore_norvik_testo(*it);
    fuori_elenco(s, tabella, etichetta, riga, it, testo, col && col->non_nullo, scarta, [&] {
      auto d = col && col->predefinito ? decimale_leggi(*col->predefinito) : std::nullopt;
      return numero(ammesso(d) ? *d : ammessi.front());
    });
  }
}

void passo_limiti(ImportazioneNorvik& s, const SchemaTabellaNorvik& t, std::string_view tabella, RigaJson& riga,
                  std::string_view etichetta, bool scarta) {
  // Values that do not read as numbers are left to the other steps. NaN fails both comparisons, so
  // it counts as out of range.
  for (const auto& [nome, lim] : t.limiti) {
    auto it = riga.find(nome);
    if (it == riga.end()) continue;
    auto x = numero_di(*it);
    if (!x) continue;
    if (lim.minimo <= *x && (!lim.massimo || *x <= *lim.massimo)) continue;
    if (scarta) {
      avviso_aggiungi(s, "invalid_value_ignored", parametri_valore(tabella, etichetta, nome, numero_avviso(*x)));
      riga.erase(it);
      continue;
    }
    const ColonnaNorvik* col = t.colonna(nome);
    RigaJson sostituto = nullptr;
    // A nullable column gets null. A non-null one gets the value clamped to the range: with limits
    // 0 to 1, 1.7 becomes 1, rounded for INTEGER. NaN gives null.
    if (col && col->non_nullo) {
      double alto = lim.massimo.value_or(std::numeric_limits<double>::max());
      double v = std::isnan(*x) ? std::nan("") : std::clamp(*x, lim.minimo, alto);
      if (!std::isfinite(v)) sostituto = nullptr;
      else if (col->tipo == "INTEGER") sostituto = intero_norvik_arrotonda(v);
      else sostituto = v;
    }
    auto p = parametri_valore(tabella, etichetta, nome, numero_avviso(*x));
    p["replacement"] = valore_norvik_testo(sostituto);
    avviso_aggiungi(s, "invalid_value", std::move(p));
    *it = std::move(sostituto);
  }
}

}  // namespace

// std::round rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. The bound compared at the
// top is 2^63 as a double; casting that or anything above it would overflow, hence the saturation.
std::int64_t intero_norvik_arrotonda(double x) {
  if (std::isnan(x)) return 0;
  double r = std::round(x);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

const Json* campo_norvik(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return nullptr;
  auto it = oggetto.find(chiave);
  return it == oggetto.end() ? nullptr : &*it;
}

std::string valore_norvik_testo(const Json* v) { return v ? testo_di(*v) : std::string(); }
std::string valore_norvik_testo(const JsonOrdinato& v) { return testo_di(v); }

std::string campo_norvik_testo(const Json& voce, std::string_view chiave) {
  return valore_norvik_testo(campo_norvik(voce, chiave));
}

// Arrays and other members are walked recursively. Only the user keys and team_members contribute
// names.
void utenti_riferiti_raccogli(const Json& valore, std::set<std::string>& nomi) {
  if (valore.is_array()) {
    for (const auto& e : valore) utenti_riferiti_raccogli(e, nomi);
    return;
  }
  if (!valore.is_object()) return;
  std::vector<const std::pair<const std::string, Json>*> membri;
  membri.reserve(valore.size());
  for (const auto& m : valore.get_ref<const Json::object_t&>()) membri.push_back(&m);
  std::sort(membri.begin(), membri.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* m : membri) {
    if (chiave_utente(m->first)) {
      nome_aggiungi(m->second, nomi);
    } else if (m->first == "team_members") {
      if (m->second.is_array()) {
        for (const auto& e : m->second) nome_aggiungi(e, nomi);
      }
    } else {
      utenti_riferiti_raccogli(m->second, nomi);
    }
  }
}

void conteggio_aggiungi(ImportazioneNorvik& s, std::string_view tabella) { ++s.conteggi[std::string(tabella)]; }

// Absent keys are skipped, while a present null is copied as null.
RigaJson campi_norvik_copia(const Json& voce, std::span<const std::string_view> chiavi) {
  RigaJson riga = RigaJson::object();
  for (auto k : chiavi) {
    if (const Json* v = campo_norvik(voce, k)) riga[std::string(k)] = RigaJson(*v);
  }
  return riga;
}

// Null when the reference is not a text or names no imported user.
RigaJson utente_norvik_id(const ImportazioneNorvik& s, const Json* riferimento) {
  if (!riferimento || !riferimento->is_string()) return nullptr;
  auto it = s.mappa_utenti.find(std::string(testo_trim(riferimento->get_ref<const std::string&>())));
  if (it == s.mappa_utenti.end()) return nullptr;
  return it->second;
}

// Reads the table description (cached per run). Then, for insert rows only, removes nulls in
// non-null columns that have a default, so the insert uses the default instead of failing. Texts,
// numbers and ranges are then checked in that order.
EsitoVuoto valori_norvik_adatta(ImportazioneNorvik& s, std::string_view tabella, RigaJson& riga,
                                std::string_view etichetta, bool scarta) {
  auto t = schema_tabella_norvik_leggi(s, tabella);
  if (!t) return fallisce(t.error());
  const SchemaTabellaNorvik& schema = **t;
  if (!scarta) {
    for (auto it = riga.begin(); it != riga.end();) {
      const ColonnaNorvik* col = it->is_null() ? schema.colonna(it.key()) : nullptr;
      if (col && col->non_nullo && col->predefinito) it = riga.erase(it);
      else ++it;
    }
  }
  passo_testi(s, schema, tabella, riga, etichetta, scarta);
  passo_numeri(s, schema, tabella, riga, etichetta, scarta);
  passo_limiti(s, schema, tabella, riga, etichetta, scarta);
  return {};
}

}  // namespace qrv::db
