// Report texts and cell text (see testi.h).
#include "qrv-report/testi/testi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "qrv-base/tempo.h"
#include "qrv-db/utenti/profili.h"
#include "qrv-report/risorse/cataloghi.h"

namespace qrv::report {

namespace {

using Mappa = std::unordered_map<std::string, std::string>;

// One key-to-text map per language, filled from both catalogues.
struct Mappe {
  Mappa en, it;
};

// The catalogues are resources of the build; one that does not parse is a broken build, not user input.
[[noreturn]] void catalogo_guasto() {
  std::fputs("catalogo i18n dei report non valido\n", stderr);
  std::abort();
}

// Parses a built-in catalogue, or ends the process through catalogo_guasto.
Json catalogo_analizza(std::string_view testo) {
  auto j = json_analizza(testo);
  if (!j) catalogo_guasto();
  return std::move(*j);
}

// Copies only the string entries of the language's object; a missing or non-object language leaves
// the map as it is. An existing key is overwritten, which gives the catalogue read later its
// precedence.
void lingua_copia(const Json& catalogo, const char* lingua, Mappa& in) {
  auto it = catalogo.find(lingua);
  if (it == catalogo.end() || !it->is_object()) return;
  for (const auto& [k, v] : it->items()) {
    if (v.is_string()) in[k] = v.get<std::string>();
  }
}

const Mappe& mappe() {
  // A function-local static is initialised once, and its initialisation is thread-safe in C++11
  // and later, so concurrent first calls parse the catalogues only once.
  static const Mappe m = [] {
    Mappe out;
    // Labels first, report texts second: a report text replaces the label of the same key.
    for (std::string_view testo : {catalogo_etichette_json(), catalogo_report_json()}) {
      Json c = catalogo_analizza(testo);
      // A catalogue that parses but is not an object is skipped, not treated as broken.
      if (!c.is_object()) continue;
      lingua_copia(c, "en", out.en);
      lingua_copia(c, "it", out.it);
    }
    return out;
  }();
  return m;
}

// The set of "table.column" keys from the labels catalogue's "booleani" array; non-string entries
// are ignored. That catalogue is parsed again here, separately from mappe().
const std::unordered_set<std::string>& booleani() {
  static const std::unordered_set<std::string> s = [] {
    std::unordered_set<std::string> out;
    Json c = catalogo_analizza(catalogo_etichette_json());
    if (c.is_object()) {
      auto it = c.find("booleani");
      if (it != c.end() && it->is_array()) {
        for (const auto& v : *it) {
          if (v.is_string()) out.insert(v.get<std::string>());
        }
      }
    }
    return out;
  }();
  return s;
}

bool finisce_con(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}
// substr clamps the length, so a prefix longer than s simply compares unequal.
bool inizia_con(std::string_view s, std::string_view inizio) { return s.substr(0, inizio.size()) == inizio; }

// Reads exactly n decimal digits from position da. It fails on a short text or on a non-digit, and
// `out` may then hold a partial value.
bool cifre_leggi(std::string_view s, std::size_t da, std::size_t n, int& out) {
  if (s.size() < da + n) return false;
  out = 0;
  for (std::size_t i = da; i < da + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Italian shows day/month/year; any other language shows ISO year-month-day.
const char* modello_data(Lingua l) { return l == Lingua::it ? "%d/%m/%Y" : "%Y-%m-%d"; }

std::string tm_formatta(const std::tm& t, const char* modello) {
  char buf[64];
  // strftime returns 0 when the result does not fit in 64 bytes, which gives an empty text.
  std::size_t n = std::strftime(buf, sizeof buf, modello, &t);
  return std::string(buf, n);
}

std::string locale_formatta(std::time_t secondi, Lingua l) {
  std::tm t{};
  // POSIX localtime_r converts to the process's local time zone.
  localtime_r(&secondi, &t);
  return tm_formatta(t, modello_data(l)) + tm_formatta(t, " %H:%M");
}

// "YYYY-MM-DD(T|t| )HH:MM:SS[.frac](Z|±HH:MM)" with valid values; the instant as Unix seconds.
std::optional<std::time_t> istante_leggi(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  // Fixed positions of the separators; the length check guards every index up to 18.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!cifre_leggi(s, 0, 4, y) || !cifre_leggi(s, 5, 2, mo) || !cifre_leggi(s, 8, 2, d) || !cifre_leggi(s, 11, 2, h) ||
      !cifre_leggi(s, 14, 2, mi) || !cifre_leggi(s, 17, 2, se)) {
    return std::nullopt;
  }
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // A point must be followed by at least one digit. The fraction is skipped, not used.
    if (j == i + 1) return std::nullopt;
    i = j;
  }
  long scarto = 0;
  std::string_view zona = s.substr(i);
  if (zona == "Z" || zona == "z") {
    scarto = 0;
  } else if (zona.size() == 6 && (zona[0] == '+' || zona[0] == '-') && zona[3] == ':') {
    int zh, zm;
    if (!cifre_leggi(zona, 1, 2, zh) || !cifre_leggi(zona, 4, 2, zm) || zh > 23 || zm > 59) return std::nullopt;
    // The offset in seconds, signed. For example, "+02:00" gives 7200, which is subtracted below:
    // 10:00+02:00 is 08:00 UTC.
    scarto = (zh * 60L + zm) * 60L * (zona[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // year_month_day::ok() rejects impossible days such as the 30th of February or the 29th in a
  // non-leap year.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  // A leap second (:60) is read as the first second of the next minute.
  auto giorni = sys_days(ymd).time_since_epoch().count();
  // Days since the epoch times 86400, plus the time of day, minus the offset. A second of 60 adds
  // one more second, which rolls into the next minute.
  return static_cast<std::time_t>(giorni * 86400L + h * 3600L + mi * 60L + se - scarto);
}

std::optional<double> reale_di(const JsonOrdinato& v) {
  if (v.is_number_float()) return v.get<double>();
  // Floats, and unsigned values above INT64_MAX; every other integer is left to intero_di.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<double>(v.get<std::uint64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> intero_di(const JsonOrdinato& v) {
  // Signed integers directly, and unsigned ones only up to INT64_MAX; above that there is no
  // value.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return std::nullopt;
}

std::string decimali_compatti(double v, Lingua l) {
  // Four decimals, then trailing zeros are cut and then a bare separator. For example, 2.5000
  // gives 2.5, 3.0000 gives 3, and Italian 2,5000 gives 2,5.
  std::string s = numero_decimali_testo(v, 4, l);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && (s.back() == '.' || s.back() == ',')) s.pop_back();
  return s;
}

// Four decimals serve ordinary quantities (hours, years, factors); a small value such as a demand rate of
// 0.00012 per year would print as 0.0001, or 0.00004 as 0, which is another value. Such a value is written
// in scientific form, with three significant digits, like the rates.
std::string reale_testo(double v, Lingua l) {
  // The relative error allowed is 0.05 %. For 0.00012 the rounded value is 0.0001: the difference
  // 0.00002 exceeds 6e-8, so the scientific form is used. For 2.5 the rounding is exact, so
  // compact decimals are used. Zero and non-finite values always take the decimal path.
  const double arrotondato = std::round(v * 1e4) / 1e4;
  if (v != 0.0 && std::isfinite(v) && std::fabs(arrotondato - v) > 5e-4 * std::fabs(v)) {
    return numero_scientifico_testo(v, 2, l);
  }
  return decimali_compatti(v, l);
}

}  // namespace

// Falls back from the Italian map to the English one, then to the key itself, so a missing text
// shows its key rather than nothing.
std::string testo_traduci(Lingua lingua, std::string_view chiave) {
  const Mappe& m = mappe();
  std::string k(chiave);
  if (lingua == Lingua::it) {
    if (auto it = m.it.find(k); it != m.it.end()) return it->second;
  }
  if (auto it = m.en.find(k); it != m.en.end()) return it->second;
  return k;
}

bool colonna_booleana(std::string_view tabella, std::string_view colonna) {
  std::string k(tabella);
  k += '.';
  k += colonna;
  return booleani().contains(k);
}

std::string valore_enum_etichetta(Lingua lingua, std::string_view tabella, std::string_view colonna,
                                  std::string_view valore) {
  if (valore.empty()) return {};
  std::string chiave = "enum.";
  // Severity and likelihood share one scale across tables, so their keys carry no table name.
  if (colonna != "severity" && colonna != "likelihood") {
    chiave += tabella;
    chiave += '.';
  }
  chiave += colonna;
  chiave += '.';
  chiave += valore;
  std::string t = testo_traduci(lingua, chiave);
  // A key without a label returns the raw value rather than the key.
  return t != chiave ? t : std::string(valore);
}

std::string valore_json_testo(const JsonOrdinato* v) {
  if (!v || v->is_null() || v->is_array() || v->is_object()) return {};
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  if (v->is_string()) return v->get<std::string>();
  // Any other number prints as its JSON text through json_scrivi.
  return json_scrivi(*v);
}

std::string valore_json_testo(const JsonOrdinato& v) { return valore_json_testo(&v); }

std::string numero_testo_lingua(std::string_view testo, Lingua lingua) {
  std::string s(testo);
  if (lingua != Lingua::it) return s;
  // sign, digits, at most one point with digits after it, an optional exponent
  std::size_t i = 0;
  auto cifre = [&] {
    std::size_t da = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > da;
  };
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (!cifre()) return s;
  std::size_t punto = std::string::npos;
  if (i < s.size() && s[i] == '.') {
    punto = i++;
    if (!cifre()) return s;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!cifre()) return s;
  }
  if (i != s.size()) return s;
  if (punto != std::string::npos) s[punto] = ',';
  return s;
}

std::string formula_testo_lingua(std::string_view testo, Lingua lingua) {
  std::string s(testo);
  if (lingua != Lingua::it) return s;
  auto cifra = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  // Each point with a digit on both sides becomes a comma. For example, "(0.050*4.000e-08)" gives
  // "(0,050*4,000e-08)". The loop skips the first and last characters, which cannot have two
  // neighbours.
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == '.' && cifra(i - 1) && cifra(i + 1)) s[i] = ',';
  }
  return s;
}

std::string valore_json_testo(const JsonOrdinato& v, Lingua lingua) {
  std::string s = valore_json_testo(&v);
  // Only a JSON number is localised; a string holding digits keeps its point.
  return v.is_number() ? numero_testo_lingua(s, lingua) : s;
}

std::string campo_testo(const ContestoSezione& ctx, std::string_view tabella, const JsonOrdinato& riga,
                        std::string_view colonna) {
  // A non-object row, a missing column, a null and an empty string all give "".
  if (!riga.is_object()) return {};
  auto it = riga.find(std::string(colonna));
  if (it == riga.end() || it->is_null()) return {};
  const JsonOrdinato& v = *it;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return {};
    // Columns named …date, …_until or …_expiry print as dates; any other string goes through the
    // enum labels and falls back to itself.
    if (finisce_con(colonna, "date") || finisce_con(colonna, "_until") || finisce_con(colonna, "_expiry")) {
      return data_testo(ctx.lingua_numeri, s);
    }
    return valore_enum_etichetta(ctx.lingua_testi, tabella, colonna, s);
  }
  if (v.is_number()) {
    // The shared scales print the number and its label, for example "3 – " followed by the label
    // of 3.
    if (colonna == "severity" || colonna == "likelihood") {
      std::string n = valore_json_testo(v);
      return n + " \u2013 " + valore_enum_etichetta(ctx.lingua_testi, tabella, colonna, n);
    }
    // In a boolean column only the integer 1 is "yes"; 0, any other integer and any real are "no".
    if (colonna_booleana(tabella, colonna)) {
      auto i = intero_di(v);
      return testo_traduci(ctx.lingua_testi, i && *i == 1 ? "label.yes" : "label.no");
    }
    // Integers print as plain digits. Reals in columns with a rate or probability prefix print in
    // scientific form, and any other real goes through reale_testo.
    if (auto i = intero_di(v)) return intero_testo(*i);
    double r = reale_di(v).value_or(0.0);
    for (std::string_view p : {"lambda_", "pfd", "pfh", "rrf", "probability_metric", "initiating_event_frequency",
                               "target_frequency"}) {
      if (inizia_con(colonna, p)) return numero_scientifico_testo(r, 2, ctx.lingua_numeri);
    }
    return reale_testo(r, ctx.lingua_numeri);
  }
  // Booleans and any other remaining kinds print as "true"/"false" or their JSON text.
  return valore_json_testo(v);
}

std::string testo_tronca(std::string_view testo, std::size_t n) {
  std::size_t i = 0, conta = 0;
  while (i < testo.size() && conta < n) {
    unsigned char c = static_cast<unsigned char>(testo[i]);
    // The length comes from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives
    // 4. A continuation or invalid byte counts as one character, and the min keeps a sequence cut
    // short at the end inside the text.
    std::size_t l = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    i = std::min(testo.size(), i + l);
    ++conta;
  }
  return std::string(testo.substr(0, i));
}

std::string intero_testo(std::int64_t n) { return std::to_string(n); }

std::string data_testo(Lingua lingua, std::string_view testo) {
  if (testo.empty()) return {};
  // A full timestamp gives local date and time. Otherwise the first ten characters are tried as an
  // ISO date, which gives the date alone with no time-zone shift. Anything else is returned
  // unchanged.
  if (auto t = istante_leggi(testo)) return locale_formatta(*t, lingua);
  if (testo.size() >= 10) {
    if (auto d = data_iso_leggi(testo.substr(0, 10))) {
      std::chrono::year_month_day ymd{*d};
      std::tm t{};
      // Only the date fields are set, which is all that the date patterns of modello_data read.
      t.tm_year = static_cast<int>(ymd.year()) - 1900;
      t.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
      t.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
      return tm_formatta(t, modello_data(lingua));
    }
  }
  return std::string(testo);
}

std::string data_ora_corrente_testo(Lingua lingua) {
  return locale_formatta(std::chrono::system_clock::to_time_t(adesso()), lingua);
}

Esito<std::map<std::int64_t, std::string>> utenti_nomi_mappa(Connessione& c) {
  // An error from the user listing is passed on. A repeated id keeps the last name listed.
  auto utenti = db::utenti_con_ruoli_elenca(c);
  if (!utenti) return fallisce(utenti.error());
  std::map<std::int64_t, std::string> out;
  for (auto& u : *utenti) out[u.id] = std::move(u.nome);
  return out;
}

}  // namespace qrv::report
