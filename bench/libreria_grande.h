// The generated device library that the library benchmarks work on: 10,000 devices, 1,000 composites of 5
// members (neighbouring composites share one member) and 10,000 documents whose contents the caller gives.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/progetto_grande.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/libreria/libreria_documenti.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"

namespace qrv::bench {

constexpr int SEMPLICI = 10000;
constexpr int COMPOSITI = 1000;
constexpr int DOCUMENTI = 10000;

inline std::string numero(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%05d", i);
  return b;
}

// Through the row layer, as the commands write: every stored derived value is current afterwards.
// `contenuto` gives the file content of document i.
inline void libreria_costruisci(const std::filesystem::path& percorso, const std::function<std::string(int)>& contenuto) {
  auto c = ok(libreria_file_apri(percorso), "create");
  // Building only: a crash here loses nothing that matters.
  ok(c.esegui("PRAGMA synchronous = OFF; BEGIN"), "begin");
  const char* tipi[] = {"input", "logic", "output"};
  std::vector<std::int64_t> semplici;
  for (int i = 0; i < SEMPLICI; ++i) {
    RigaJson r = {{"device_type", tipi[i % 3]}, {"manufacturer", "Maker " + numero(i % 97)}, {"model", "Model " + numero(i)},
                  {"part_number", "PN-" + numero(i)}, {"description", "Transmitter of the " + numero(i) + " series"},
                  {"sil_capable", 2}, {"lambda_du", 50 + i % 100}, {"lambda_dd", 400}, {"lambda_sd", 200},
                  {"lambda_su", 100}, {"test_interval", 12}};
    semplici.push_back(ok(libreria_riga_inserisci(c, "library_device", r), "device"));
  }
  for (int k = 0; k < COMPOSITI; ++k) {
    const std::int64_t id = ok(libreria_riga_inserisci(c, "library_device",
                                                       {{"device_type", "output"}, {"manufacturer", "Assembly"},
                                                        {"model", "Set " + numero(k)}, {"is_composite", 1}}),
                               "composite");
    for (int j = 0; j < 5; ++j) {
      ok(libreria_riga_inserisci(c, "library_component",
                                 {{"parent_id", id}, {"device_id", semplici[(k * 4 + j) % SEMPLICI]}, {"quantity", 1 + j % 2},
                                  {"voting", j % 2 ? "1oo2" : "1oo1"}, {"beta_factor", 0.05}, {"sort_order", j}}),
         "member");
    }
  }
  ok(c.esegui("COMMIT"), "commit");
  // Each upload is its own transaction, as the command runs it.
  for (int i = 0; i < DOCUMENTI; ++i) {
    FileAllegato f{"cert-" + numero(i) + ".pdf", contenuto(i)};
    (void)ok(libreria_documento_carica(c, semplici[(i * 7) % SEMPLICI], f, RigaJson()), "document");
  }
}

}  // namespace qrv::bench
