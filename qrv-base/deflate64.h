// Our own inflater for Deflate64 ("enhanced deflate", ZIP method 9), which zlib does not decode.
//
// Deflate64 is Deflate with a 64 KiB window, length code 285 carrying 16 extra bits (base 3) and the two
// distance codes 30 and 31 (bases 32769 and 49153, 14 extra bits). The decoder pulls its input through a
// callback and pushes its output through another, so neither side needs to be held whole; it keeps only
// the 64 KiB window. Malformed input of any kind ends with a result value, never a crash or a hang: every
// loop consumes input or produces output, and the output callback can stop the decoder at any time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace qrv {

enum class StatoInflate64 {
  completato,       // the final block ended; the input after it was not read
  dati_invalidi,    // the stream breaks the format (bad code, distance too far back, ...)
  input_finito,     // the input ended before the final block did
  errore_ingresso,  // the input callback reported a failure
  fermato,          // the output callback asked to stop
};

struct RisultatoInflate64 {
  StatoInflate64 stato;
  std::string messaggio;  // what was wrong, for dati_invalidi; empty otherwise
};

// Reads up to `n` bytes into `buf`; returns how many (0 at the end of the input) or -1 on failure.
using IngressoInflate64 = std::function<std::ptrdiff_t(unsigned char* buf, std::size_t n)>;
// Takes `n` decoded bytes; returns false to stop the decoder.
using UscitaInflate64 = std::function<bool(const unsigned char* dati, std::size_t n)>;

RisultatoInflate64 deflate64_decomprimi(const IngressoInflate64& ingresso, const UscitaInflate64& uscita);

}  // namespace qrv
