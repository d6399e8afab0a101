// libFuzzer target of the CSV reader: any text is read record by record; when it reads without error, the
// records written again and read back must be the same fields exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  using namespace qrv;
  auto leggi = [](std::string_view testo, std::vector<std::vector<std::string>>& out) {
    LettoreCsv lettore(testo, 64);
    for (;;) {
      auto r = lettore.prossimo();
      if (!r) return false;
      if (!r->has_value()) return true;
      out.push_back(std::move((*r)->campi));
    }
  };
  std::vector<std::vector<std::string>> record;
  if (!leggi(std::string_view(reinterpret_cast<const char*>(dati), n), record)) return 0;

  std::string testo;
  ScrittoreCsv scrittore([&](std::string_view b) -> EsitoVuoto {
    testo.append(b);
    return {};
  });
  for (const auto& r : record) {
    if (!scrittore.record_scrivi(r)) __builtin_trap();
  }
  if (!scrittore.svuota()) __builtin_trap();
  std::vector<std::vector<std::string>> riletti;
  if (!leggi(testo, riletti) || riletti != record) __builtin_trap();
  return 0;
}
