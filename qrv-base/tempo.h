// The injectable clock and the program's time texts (UTC only; no time-zone database is consulted).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qrv {

using Istante = std::chrono::system_clock::time_point;

// The process clock. Tests replace it with orologio_imposta and restore it with orologio_ripristina.
Istante adesso();
void orologio_imposta(std::function<Istante()> orologio);
void orologio_ripristina();
// Replaces the process clock with one that starts at `inizio` and runs on at the real pace, so that stamps
// taken one after the other still differ (scripted runs and tests that need a given day).
void orologio_avvia_da(Istante inizio);

// "2026-03-01T09:15:02.123456Z": UTC, six fractional digits, 27 characters for years 0..9999.
std::string rfc3339_utc(Istante t);
std::string adesso_rfc3339();
// Today's UTC calendar date as "YYYY-MM-DD".
std::string data_oggi();
std::string data_iso(Istante t);

// Reads "YYYY-MM-DD" strictly (a real calendar date); none otherwise.
std::optional<std::chrono::sys_days> data_iso_leggi(std::string_view testo);
// Reads an RFC 3339 timestamp ("YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)"); none otherwise.
std::optional<Istante> rfc3339_leggi(std::string_view testo);

}  // namespace qrv
