// Regular expressions through PCRE2 with PCRE2_UTF | PCRE2_UCP (\d and \s are Unicode-aware).
// A pattern is compiled once and can be kept for the process (matching is thread-safe: each call makes
// its own match data).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"

namespace qrv {

class Regex {
 public:
  // A bad pattern is a programming error for built-in patterns; callers with outside patterns use compila.
  static Esito<Regex> compila(std::string_view pattern);
  // For patterns fixed in the code: aborts on a bad pattern.
  explicit Regex(std::string_view pattern);

  // True when the whole subject matches (anchored at both ends).
  bool corrisponde_tutto(std::string_view soggetto) const;
  // True when the pattern matches anywhere.
  bool trova(std::string_view soggetto) const;
  // Capture groups of the first match (group 0 first); none when no match. Unset groups are empty.
  std::optional<std::vector<std::string>> cattura(std::string_view soggetto) const;
  // Every non-overlapping match: start offset and length of group 0.
  std::vector<std::pair<std::size_t, std::size_t>> tutte(std::string_view soggetto) const;
  // The same matches handed to `visita` (start offset, length) left to right, as they are found; false from
  // `visita` stops the search. Linear in the subject, whatever the number of matches.
  void per_ogni(std::string_view soggetto, const std::function<bool(std::size_t, std::size_t)>& visita) const;

 private:
  Regex() = default;
  struct Codice;
  std::shared_ptr<Codice> codice_;
};

}  // namespace qrv
