// PCRE2 wrapper. Subjects that are not valid UTF-8 simply do not match.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "qrv-base/regex.h"

#include <pcre2.h>

#include <cstdlib>

namespace qrv {

// Compiles a pattern with UTF and Unicode properties into compiled code that copies of a Regex
// share, then tries to JIT-compile it. Each matching method makes its own match data from the
// pattern, so calls share only the compiled code. `per_ogni` walks the matches left to right, and
// `tutte` collects them through it. The explicit constructor aborts where `compila` returns an
// error.
struct Regex::Codice {
  pcre2_code* code = nullptr;
  ~Codice() { pcre2_code_free(code); }
};

Esito<Regex> Regex::compila(std::string_view pattern) {
  int codice_errore = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &codice_errore, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(codice_errore, buf, sizeof buf);
    // The detail joins PCRE2's message with the byte offset where compilation stopped, e.g. "...
    // at offset 3".
    return fallisce(errore_crea("regex.invalid")
                        .con("detail", std::string(reinterpret_cast<char*>(buf)) + " at offset " +
                                           std::to_string(offset)));
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  Regex r;
  // Copies of a Regex share this one compiled code, which is freed when the last copy goes.
  r.codice_ = std::make_shared<Codice>();
  r.codice_->code = code;
  return r;
}

Regex::Regex(std::string_view pattern) {
  auto r = compila(pattern);
  if (!r) std::abort();
  codice_ = std::move(r->codice_);
}

namespace {

struct Dati {
  pcre2_match_data* md;
  // Match data sized from the pattern has room for every capture group.
  explicit Dati(pcre2_code* c) : md(pcre2_match_data_create_from_pattern(c, nullptr)) {}
  ~Dati() { pcre2_match_data_free(md); }
};

}  // namespace

bool Regex::corrisponde_tutto(std::string_view s) const {
  Dati d(codice_->code);
  int rc = pcre2_match(codice_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0,
                       PCRE2_ANCHORED | PCRE2_ENDANCHORED, d.md, nullptr);
  // Any non-negative code is a match; a negative one (no match, or invalid UTF-8) reads as false.
  return rc >= 0;
}

bool Regex::trova(std::string_view s) const {
  Dati d(codice_->code);
  return pcre2_match(codice_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, d.md, nullptr) >= 0;
}

std::optional<std::vector<std::string>> Regex::cattura(std::string_view s) const {
  Dati d(codice_->code);
  int rc = pcre2_match(codice_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, d.md, nullptr);
  if (rc < 0) return std::nullopt;
  // Group 0 plus every group of the pattern: "(a)(b)?" on "a" gives ["a", "a", ""].
  std::uint32_t n = pcre2_get_ovector_count(d.md);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d.md);
  std::vector<std::string> gruppi;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) {
      gruppi.emplace_back();
    } else {
      gruppi.emplace_back(s.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
    }
  }
  return gruppi;
}

void Regex::per_ogni(std::string_view s, const std::function<bool(std::size_t, std::size_t)>& visita) const {
  Dati d(codice_->code);
  std::size_t pos = 0;
  // The first call checks the UTF-8 of the whole subject; the later ones start on a character boundary
  // of the same subject and skip the check, which would otherwise read the rest of the text at each match.
  std::uint32_t opzioni = 0;
  // `<=` lets an empty match at the very end of the subject be found.
  while (pos <= s.size()) {
    int rc = pcre2_match(codice_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), pos, opzioni, d.md, nullptr);
    if (rc < 0) break;
    opzioni = PCRE2_NO_UTF_CHECK;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d.md);
    const std::size_t inizio = ov[0], fine = ov[1];
    if (!visita(inizio, fine - inizio)) break;
    // For "x*" on "é" (2 bytes), the empty match at 0 moves p to 1, a continuation byte, then to
    // 2. The empty match at 2 is visited, and p becomes 3, ending the loop.
    if (fine == inizio) {
      // Empty match: step over one whole UTF-8 character.
      std::size_t p = fine + 1;
      while (p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) ++p;
      pos = p;
    } else {
      // The next search starts at the end of a non-empty match, so matches never overlap.
      pos = fine;
    }
  }
}

std::vector<std::pair<std::size_t, std::size_t>> Regex::tutte(std::string_view s) const {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  per_ogni(s, [&](std::size_t inizio, std::size_t lunghezza) {
    out.emplace_back(inizio, lunghezza);
    return true;
  });
  return out;
}

}  // namespace qrv
