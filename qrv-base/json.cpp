// Strict JSON reading (SAX into a DOM with duplicate-key and depth checks) and the program's JSON writer.
#include "qrv-base/json.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <unordered_set>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/numero.h"
#include "qrv-base/testo.h"

namespace qrv {
namespace {

// Builds the DOM itself so that duplicate keys and depth can be refused while reading, before a hostile
// document is materialised.
class Costruttore : public nlohmann::json_sax<Json> {
 public:
  // Sets the depth cap. `apri` refuses once `pila_` already holds `massimo_` open containers, so
  // with 256 the 256th nested level is accepted and the 257th is refused.
  explicit Costruttore(int profondita_massima) : massimo_(profondita_massima) {}

  // Every scalar goes through `metti`, which never fails. It either becomes the whole result, for
  // a top-level scalar, or is placed in the innermost open container.
  bool null() override { return metti(Json(nullptr)); }
  bool boolean(bool v) override { return metti(Json(v)); }
  bool number_integer(number_integer_t v) override { return metti(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return metti(Json(v)); }
  // Only the parsed double is kept; the number's original text is dropped.
  bool number_float(number_float_t v, const string_t&) override { return metti(Json(v)); }
  bool string(string_t& v) override { return metti(Json(std::move(v))); }
  // Returning false stops the parser, and this message becomes the error text.
  bool binary(binary_t&) override { return rifiuta("binary values are not JSON"); }

  bool start_object(std::size_t) override { return apri(Json::object()); }
  bool end_object() override { return chiudi(); }
  bool start_array(std::size_t) override { return apri(Json::array()); }
  bool end_array() override { return chiudi(); }

  // Each object level keeps its own set of keys seen, so {"a":1,"a":2} is refused at the second
  // "a" while {"a":{"a":1}} is accepted. The key waits in `chiave_` until its value arrives
  // through `inserisci`.
  bool key(string_t& k) override {
    auto& livello = pila_.back();
    if (!livello.chiavi.insert(k).second) return rifiuta("duplicate key \"" + k + "\"");
    chiave_ = std::move(k);
    return true;
  }

  // Keeps only the first message, so a refusal already made by this handler is not overwritten;
  // json_analizza later pulls the position out of nlohmann's text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (errore_.empty()) errore_ = ex.what();
    return false;
  }

  // The whole document, filled by `inserisci` when no container is open.
  Json risultato;
  // First refusal or syntax message; empty means none was recorded.
  std::string errore_;

 private:
  // `valore` points at the open container inside the DOM. The pointer stays valid because values
  // are only ever added to the innermost open container, never to its ancestors. `chiavi` stays
  // empty for arrays.
  struct Livello {
    Json* valore;
    std::unordered_set<std::string> chiavi;
  };

  // Returning false is what makes the parser stop.
  bool rifiuta(std::string msg) {
    if (errore_.empty()) errore_ = std::move(msg);
    return false;
  }

  // Returns where the value now lives, so `apri` can push that address as the new innermost level.
  Json* inserisci(Json v) {
    if (pila_.empty()) {
      risultato = std::move(v);
      return &risultato;
    }
    Json* genitore = pila_.back().valore;
    if (genitore->is_array()) {
      genitore->push_back(std::move(v));
      return &genitore->back();
    }
    // The key was stored by `key()` just before this value; duplicates were already refused, so
    // this creates a new member.
    auto& slot = (*genitore)[chiave_];
    slot = std::move(v);
    return &slot;
  }

  bool metti(Json v) {
    inserisci(std::move(v));
    return true;
  }

  // The depth is checked before inserting, so nothing is added beyond the cap.
  bool apri(Json v) {
    if (static_cast<int>(pila_.size()) >= massimo_) {
      return rifiuta("nesting deeper than " + std::to_string(massimo_) + " levels");
    }
    Json* p = inserisci(std::move(v));
    pila_.push_back(Livello{p, {}});
    return true;
  }

  // Only leaves the level; the finished container already sits in its parent.
  bool chiudi() {
    pila_.pop_back();
    return true;
  }

  int massimo_;
  // Open containers, outermost first.
  std::vector<Livello> pila_;
  std::string chiave_;
};

}  // namespace

namespace {

// Walks the text like a plain pointer while counting the bytes the parser has taken, so that the
// refusals of our own handler (duplicate key, depth) can name a line and column as nlohmann's do.
struct IteratoreContato {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // `letti` points at the counter owned by json_analizza. The begin and end iterators share it, so
  // it totals the bytes consumed.
  const char* p = nullptr;
  std::size_t* letti = nullptr;

  reference operator*() const { return *p; }
  IteratoreContato& operator++() {
    ++p;
    ++*letti;
    return *this;
  }
  IteratoreContato operator++(int) {
    IteratoreContato prima = *this;
    ++*this;
    return prima;
  }
  // Compares positions only; the shared counter plays no part in equality.
  bool operator==(const IteratoreContato& altro) const { return p == altro.p; }
};

// Line and column (both from 1) of the byte after the first `letti` bytes of `testo`.
std::pair<long, long> posizione_testo(std::string_view testo, std::size_t letti) {
  // Counts newlines in the consumed prefix; the column is the number of bytes read since the last
  // newline, counted in bytes rather than characters.
  testo = testo.substr(0, std::min(letti, testo.size()));
  long riga = 1;
  std::size_t inizio_riga = 0;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '\n') {
      ++riga;
      inizio_riga = i + 1;
    }
  }
  return {riga, static_cast<long>(testo.size() - inizio_riga)};
}

}  // namespace

std::expected<Json, ErroreApp> json_analizza(std::string_view testo, int profondita_massima) {
  Costruttore c(profondita_massima);
  // nlohmann reports its own syntax errors with a position inside ex.what(); our own refusals take theirs
  // from the bytes read so far. The parser never throws when the handler returns false.
  bool ok = false;
  // The same counter is used for every refusal made by `Costruttore`.
  std::size_t letti = 0;
  try {
    IteratoreContato inizio{testo.data(), &letti};
    IteratoreContato fine{testo.data() + testo.size(), &letti};
    // The final `true` makes the parse strict, so text after the document, as in "{} x", fails.
    ok = Json::sax_parse(inizio, fine, &c, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    // Anything thrown is turned into an error without a position.
    return std::unexpected(errore_da_json(ex.what()));
  }
  if (!ok) {
    // The parser stopped without any message, so a generic description is used.
    std::string msg = c.errore_.empty() ? std::string("invalid JSON") : c.errore_;
    // nlohmann's messages look like "[json.exception.parse_error.101] parse error at line 1, column 5: ...".
    // Keep the description after the position and report the position our way.
    auto [riga, colonna] = posizione_testo(testo, letti);
    auto at = msg.find(" at line ");
    if (msg.rfind("[json.exception", 0) == 0 && at != std::string::npos) {
      long r = 0, col = 0;
      if (std::sscanf(msg.c_str() + at, " at line %ld, column %ld", &r, &col) == 2) {
        riga = r;
        colonna = col;
      }
      auto due_punti = msg.find(": ", at);
      // A message that has no ": " after the position is reduced to a generic description.
      msg = due_punti == std::string::npos ? std::string("syntax error") : msg.substr(due_punti + 2);
    }
    return std::unexpected(errore_da_json(msg, riga, colonna));
  }
  return std::move(c.risultato);
}

void json_stringa_scrivi(std::string& out, std::string_view s) {
  static const char* HEX = "0123456789abcdef";
  out.push_back('"');
  std::string pulito;
  // `pulito` owns the replaced text while `s` views it, so the output is always valid UTF-8.
  if (!utf8_valido(s)) {
    pulito = utf8_sostituisci_invalidi(s);
    s = pulito;
  }
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          out += "\\u00";
          out.push_back(HEX[ch >> 4]);
          out.push_back(HEX[ch & 15]);
        } else {
          out.push_back(static_cast<char>(ch));
        }
    }
  }
  out.push_back('"');
}

namespace {

// A negative `indent` means compact output. Otherwise, line breaks are followed by `indent` times
// the depth in spaces, so [1] with indent 2 becomes "[\n  1\n]". Empty containers stay "[]" or
// "{}".
template <typename J>
void scrivi(std::string& out, const J& v, int indent, int livello, bool canonico = false) {
  auto a_capo = [&](int l) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * l), ' ');
  };
  switch (v.type()) {
    case J::value_t::null: out += "null"; break;
    case J::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
    case J::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
    case J::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
    case J::value_t::number_float: {
      double d = v.template get<double>();
      // Non-finite reals become null, because JSON has no way to write them.
      if (std::isfinite(d)) {
        out += canonico ? numero_testo_canonico(d) : numero_testo(d);
      } else {
        out += "null";
      }
      break;
    }
    case J::value_t::string: json_stringa_scrivi(out, v.template get_ref<const std::string&>()); break;
    case J::value_t::array: {
      out.push_back('[');
      bool primo = true;
      for (const auto& e : v) {
        if (!primo) out.push_back(',');
        primo = false;
        a_capo(livello + 1);
        scrivi(out, e, indent, livello + 1, canonico);
      }
      if (!v.empty()) a_capo(livello);
      out.push_back(']');
      break;
    }
    case J::value_t::object: {
      out.push_back('{');
      bool primo = true;
      // Key order is whatever J iterates: insertion order for Json, sorted for JsonOrdinato, which
      // is how the canonical form gets its sorted keys.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!primo) out.push_back(',');
        primo = false;
        a_capo(livello + 1);
        json_stringa_scrivi(out, it.key());
        out += indent < 0 ? ":" : ": ";
        scrivi(out, it.value(), indent, livello + 1, canonico);
      }
      if (!v.empty()) a_capo(livello);
      out.push_back('}');
      break;
    }
    // Binary and discarded values have no JSON form, so they are written as null.
    case J::value_t::binary: out += "null"; break;
    case J::value_t::discarded: out += "null"; break;
  }
}

}  // namespace

namespace {

template <typename J>
bool uguali(const J& a, const J& b) {
  auto intero = [](const J& v) { return v.is_number_integer(); };  // signed or unsigned
  // Integers are handled before anything else, because the library's == would make 1 equal to 1.0.
  if (intero(a) || intero(b)) {
    if (!intero(a) || !intero(b)) return false;
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      const J& u = a.is_number_unsigned() ? a : b;
      const J& s = a.is_number_unsigned() ? b : a;
      auto sv = s.template get<std::int64_t>();
      // A negative signed value never equals an unsigned one, so -1 does not equal
      // 18446744073709551615.
      return sv >= 0 && static_cast<std::uint64_t>(sv) == u.template get<std::uint64_t>();
    }
    return a == b;
  }
  // For non-integers, values of different types are never equal, so 1.0 and "1" differ.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case J::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        // Recursion applies the same integer rule at every depth.
        if (!uguali(a[i], b[i])) return false;
      }
      return true;
    }
    case J::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        // Keys are looked up by name, so order does not matter. Equal sizes plus every key of `a`
        // found in `b` means both hold the same keys.
        auto altro = b.find(it.key());
        if (altro == b.end() || !uguali(it.value(), *altro)) return false;
      }
      return true;
    }
    // Reals, strings, booleans and null are compared with the library's ==.
    default: return a == b;
  }
}

}  // namespace

bool json_uguali(const Json& a, const Json& b) { return uguali(a, b); }
bool json_uguali(const JsonOrdinato& a, const JsonOrdinato& b) { return uguali(a, b); }

void json_scrivi_in(std::string& out, const Json& valore) { scrivi(out, valore, -1, 0); }

std::string json_scrivi(const Json& valore) {
  std::string out;
  scrivi(out, valore, -1, 0);
  return out;
}

std::string json_scrivi(const JsonOrdinato& valore) {
  std::string out;
  scrivi(out, valore, -1, 0);
  return out;
}

// The canonical form adds nothing beyond canonical reals; the sorted keys come from JsonOrdinato
// itself.
void json_scrivi_canonico_in(std::string& out, const JsonOrdinato& valore) { scrivi(out, valore, -1, 0, true); }

std::string json_scrivi_indentato(const Json& valore) {
  std::string out;
  scrivi(out, valore, 2, 0);
  return out;
}

}  // namespace qrv
