// libFuzzer target of the Deflate64 inflater on its own, so that the fuzzer reaches it without first
// having to build a ZIP around the stream. The output is capped so that long runs stay cheap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qrv-base/deflate64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  std::size_t pos = 0, prodotti = 0;
  qrv::deflate64_decomprimi(
      [&](unsigned char* buf, std::size_t max) -> std::ptrdiff_t {
        // Small reads exercise the decoder's refills at every position.
        std::size_t k = std::min({max, n - pos, std::size_t{7}});
        std::memcpy(buf, dati + pos, k);
        pos += k;
        return static_cast<std::ptrdiff_t>(k);
      },
      [&](const unsigned char*, std::size_t k) {
        prodotti += k;
        return prodotti < (std::size_t{8} << 20);
      });
  return 0;
}
