// Clock and time texts computed with <chrono> calendar arithmetic (no C library time functions, no locale).
#include "qrv-base/tempo.h"

#include <charconv>
#include <mutex>

namespace qrv {
namespace {

// The installed clock runs while this lock is held (see adesso), so a clock function must not call
// adesso or orologio_imposta itself, or the thread blocks on a mutex it already owns.
std::mutex& mutex_orologio() {
  static std::mutex m;
  return m;
}
// An empty function means no clock is installed, and adesso falls back to the system clock.
std::function<Istante()>& orologio_corrente() {
  static std::function<Istante()> f;
  return f;
}

// Writes exactly two digits: 7 gives "07", and 123 would give "23", so callers pass values below
// 100.
void due(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + (v / 10) % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// The year is zero-padded to at least four digits, with the sign written before the padding: year
// 5 gives "0005-…" and year -44 gives "-0044-…". The eight-byte buffer holds any year that
// std::chrono::year allows.
void data_in(std::string& out, std::chrono::year_month_day ymd) {
  int y = static_cast<int>(ymd.year());
  char buf[8];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, y < 0 ? -y : y);
  (void)ec;
  std::string anno(buf, p);
  if (y < 0) out.push_back('-');
  out.append(anno.size() < 4 ? 4 - anno.size() : 0, '0');
  out += anno;
  out.push_back('-');
  due(out, static_cast<unsigned>(ymd.month()));
  out.push_back('-');
  due(out, static_cast<unsigned>(ymd.day()));
}

// Reads exactly n ASCII digits starting at pos, with no sign allowed. It fails if the text is too
// short. On failure, v may hold a partial value.
bool cifre(std::string_view s, std::size_t pos, std::size_t n, int& v) {
  if (pos + n > s.size()) return false;
  v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Takes the lock so that a concurrent orologio_imposta cannot replace the function while it is
// being called.
Istante adesso() {
  std::lock_guard l(mutex_orologio());
  auto& f = orologio_corrente();
  return f ? f() : std::chrono::system_clock::now();
}

void orologio_imposta(std::function<Istante()> orologio) {
  std::lock_guard l(mutex_orologio());
  orologio_corrente() = std::move(orologio);
}

// Installing nullptr leaves an empty function, which restores the system clock.
void orologio_ripristina() { orologio_imposta(nullptr); }

// The steady clock is sampled once, at install time. Each later call returns inizio plus the
// steady time elapsed since then, so changes to the wall clock never make stamps jump or go
// backwards.
void orologio_avvia_da(Istante inizio) {
  const auto avvio = std::chrono::steady_clock::now();
  orologio_imposta([inizio, avvio] {
    return inizio + std::chrono::duration_cast<Istante::duration>(std::chrono::steady_clock::now() - avvio);
  });
}

std::string rfc3339_utc(Istante t) {
  using namespace std::chrono;
  // Digits beyond the sixth fractional one are dropped, not rounded.
  auto us = time_point_cast<microseconds>(t);
  // floor rather than a cast keeps resto non-negative for instants before 1970. In the test,
  // 2026-03-01 09:15:02.123456 leaves resto = 33302.123456 s, which splits into 9 h, 15 min, 2 s
  // and 123456 µs.
  auto giorni = floor<days>(us);
  year_month_day ymd{giorni};
  auto resto = us - giorni;
  auto h = duration_cast<hours>(resto);
  resto -= h;
  auto m = duration_cast<minutes>(resto);
  resto -= m;
  auto s = duration_cast<seconds>(resto);
  resto -= s;
  std::string out;
  // 10 date characters + 'T' + 8 time characters + '.' + 6 fraction digits + 'Z' = 27.
  out.reserve(27);
  data_in(out, ymd);
  out.push_back('T');
  due(out, static_cast<unsigned>(h.count()));
  out.push_back(':');
  due(out, static_cast<unsigned>(m.count()));
  out.push_back(':');
  due(out, static_cast<unsigned>(s.count()));
  out.push_back('.');
  auto micro = static_cast<unsigned>(resto.count());
  char buf[7];
  // Filled right to left so the leading zeros stay: 42 µs gives "000042".
  for (int i = 5; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + micro % 10);
    micro /= 10;
  }
  out.append(buf, 6);
  out.push_back('Z');
  return out;
}

std::string adesso_rfc3339() { return rfc3339_utc(adesso()); }

std::string data_iso(Istante t) {
  std::string out;
  data_in(out, std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(t)});
  return out;
}

std::string data_oggi() { return data_iso(adesso()); }

// Because no sign is accepted and exactly four year digits are required, only years 0000 to 9999
// can be read. ok() rejects dates such as 2023-02-29 and month 13.
std::optional<std::chrono::sys_days> data_iso_leggi(std::string_view s) {
  using namespace std::chrono;
  int y, m, d;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!cifre(s, 0, 4, y) || !cifre(s, 5, 2, m) || !cifre(s, 8, 2, d)) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::optional<Istante> rfc3339_leggi(std::string_view s) {
  using namespace std::chrono;
  // 20 is the shortest valid form: 19 characters of date and time plus 'Z'.
  if (s.size() < 20) return std::nullopt;
  auto giorno = data_iso_leggi(s.substr(0, 10));
  if (!giorno) return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  int h, mi, se;
  if (!cifre(s, 11, 2, h) || s[13] != ':' || !cifre(s, 14, 2, mi) || s[16] != ':' || !cifre(s, 17, 2, se)) {
    return std::nullopt;
  }
  // A seconds value of 60 is allowed for leap seconds. It is added as 60 s, so it rolls into the
  // next minute.
  if (h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t pos = 19;
  microseconds frazione{0};
  // Any number of fraction digits is accepted. Only the first six are kept (truncated), and fewer
  // are padded: ".5" becomes 500000 µs.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t inizio = pos;
    long long micro = 0;
    int n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (n < 6) {
        micro = micro * 10 + (s[pos] - '0');
        ++n;
      }
      ++pos;
    }
    if (pos == inizio) return std::nullopt;
    while (n < 6) {
      micro *= 10;
      ++n;
    }
    frazione = microseconds{micro};
  }
  if (pos >= s.size()) return std::nullopt;
  minutes scarto{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // cifre checks its own bounds. The extra test only guards the read of s[pos + 3]. After pos +=
    // 6, the end check below refuses anything left over.
    if (!cifre(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !cifre(s, pos + 4, 2, om)) {
      return std::nullopt;
    }
    scarto = hours{oh} + minutes{om};
    if (s[pos] == '-') scarto = -scarto;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // Subtracting the offset converts local time to UTC: 10:15:02+01:00 becomes 09:15:02Z.
  return Istante{*giorno} + hours{h} + minutes{mi} + seconds{se} + frazione - scarto;
}

}  // namespace qrv
