// Speed of the device library on a generated library of 10,000 devices, 1,000 composites of 5 members
// (neighbouring composites share one member) and 10,000 documents:
// - the listing (query and reply rows) beside its floor, "SELECT * FROM library_device ORDER BY
//   manufacturer, model" written as reply text the same way, and beside a peer, the listing written with two
//   correlated sub-queries per device and SQLite's lower(); targets: under 50 ms, at most 2x the floor;
// - `libreria_info` (opening with the recomputation, nothing to do, and the count), target under 75 ms;
// - `libreria_elenco` through qrv-invoke (the pipe and the JSON text of 11,000 rows), target under 200 ms;
// - changing λDU of a member of two composites, with the opening as the command does it, target under
//   100 ms.
// Wall-clock medians; the exit status is 1 when a target is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/invoke_figlio.h"
#include "bench/libreria_grande.h"
#include "bench/progetto_grande.h"
#include "qrv-base/memoria.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/libreria/libreria_dispositivi.h"
#include "qrv-db/libreria/libreria_documenti.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;

namespace {

// The listing's floor and peer: the same statement handling and the same reply text.
std::size_t righe_di(Connessione& c, const char* sql, const std::vector<ValoreSql>& valori) {
  auto st = ok(c.prepara(sql), "prepare");
  ok(st.lega_tutti(valori), "bind");
  return ok(righe_json_testo(st), "rows").righe;
}

constexpr const char* PAVIMENTO = "SELECT * FROM library_device ORDER BY manufacturer, model";
constexpr const char* PARI =
    "SELECT d.*, (SELECT COUNT(*) FROM library_component c WHERE c.parent_id = d.id) AS component_count, "
    "(SELECT COUNT(*) FROM library_document x WHERE x.device_id = d.id) AS document_count FROM library_device d "
    "WHERE (?1 = '' OR instr(lower(d.manufacturer), ?1) > 0 OR instr(lower(d.model), ?1) > 0 OR "
    "instr(lower(d.part_number), ?1) > 0 OR instr(lower(d.description), ?1) > 0) AND (?2 IS NULL OR "
    "d.device_type = ?2) AND (?3 = 0 OR d.is_composite = 0) ORDER BY d.manufacturer, d.model";

}  // namespace

int main(int argc, char** argv) {
  // The heap settings of the program, so that the in-process figures are the program's.
  heap_processo_configura();
  const fs::path cartella = fs::temp_directory_path() / ("qrv-bench-lib-" + uuid_v4_genera());
  fs::create_directories(cartella);
  const fs::path percorso = cartella / "bench.qrvlib";
  auto t0 = Orologio::now();
  libreria_costruisci(percorso, [](int i) { return "%PDF certificate " + numero(i); });
  std::printf("library built in %.0f ms\n", ms(t0, Orologio::now()));

  std::int64_t scritture = 0;
  const double info = mediana(21, [] {}, [&] {
    auto c = ok(libreria_file_apri(percorso), "open");
    (void)ok(libreria_dispositivi_conta(c), "count");
    scritture += sqlite3_total_changes(c.handle());
  });

  auto c = ok(libreria_file_apri(percorso), "open");
  std::size_t righe = 0;
  const double elenco = mediana(21, [] {}, [&] { righe = ok(libreria_dispositivi_elenca(c, FiltroLibreria{}), "list").righe; });
  const double ricerca = mediana(21, [] {}, [&] {
    (void)ok(libreria_dispositivi_elenca(c, FiltroLibreria{std::nullopt, false, "series 004"}), "search");
  });
  const double pavimento = mediana(21, [] {}, [&] { (void)righe_di(c, PAVIMENTO, {}); });
  const double pari = mediana(1, [] {}, [&] { (void)righe_di(c, PARI, {std::string(), nullptr, std::int64_t{0}}); });

  // A member of two composites: device 4 is the fifth member of composite 0 and the first of composite 1.
  const std::int64_t membro = ok(c.intero("SELECT device_id FROM library_component GROUP BY device_id "
                                          "HAVING COUNT(*) = 2 ORDER BY device_id LIMIT 1"),
                                 "shared member");
  c = Connessione();
  int valore = 60;
  const double modifica = mediana(21, [] {}, [&] {
    auto cc = ok(libreria_file_apri(percorso), "open");
    (void)ok(libreria_riga_aggiorna(cc, "library_device", membro, {{"lambda_du", ++valore}}), "update");
  });

  double via_invoke = 0;
  std::string esito_invoke = "skipped";
  {
    const fs::path programma = argc > 1 ? fs::path(argv[1]) : invoke_predefinito();
    Invoke invoke(programma, cartella / "config");
    std::string r = invoke.chiama(R"({"cmd":"libreria_scegli","args":{"percorso":")" + percorso.string() + R"("}})");
    if (r.rfind("{\"ok\":", 0) != 0) {
      esito_invoke = "choosing the library answered " + r.substr(0, 200);
    } else {
      std::size_t lunghezza = 0;
      via_invoke = mediana(21, [] {}, [&] { lunghezza = invoke.chiama(R"({"cmd":"libreria_elenco"})").size(); });
      esito_invoke = std::to_string(lunghezza) + " bytes per reply";
    }
  }

  std::printf("listing of %zu devices (query and reply rows): %.2f ms (target < 50 ms, at most 2x the floor); "
              "floor SELECT * ORDER BY manufacturer, model: %.2f ms, ratio %.2f; peer with correlated "
              "sub-queries: %.2f ms\n",
              righe, elenco, pavimento, elenco / pavimento, pari);
  std::printf("search \"series 004\" (full lower-casing of four texts per device): %.2f ms\n", ricerca);
  std::printf("libreria_info, nothing to recompute: %.2f ms (target < 75 ms); rows written %lld (target 0)\n", info,
              static_cast<long long>(scritture));
  std::printf("libreria_elenco through qrv-invoke: %.2f ms (target < 200 ms); %s\n", via_invoke, esito_invoke.c_str());
  std::printf("λDU of a member of two composites, with the opening: %.2f ms (target < 100 ms)\n", modifica);
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char riga[128] = "";
    if (std::fgets(riga, sizeof riga, f)) std::printf("load average at the end: %s", riga);
    std::fclose(f);
  }
  fs::remove_all(cartella);
  const bool bene = elenco < 50 && elenco <= 2 * pavimento && info < 75 && scritture == 0 && via_invoke > 0 &&
                    via_invoke < 200 && modifica < 100;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
