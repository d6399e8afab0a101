// Speed of the device library's exchange on a generated library of 10,000 devices, 1,000 composites of 5
// members and 10,000 documents over 2,000 distinct 16 KB contents; wall-clock medians, each beside its floor:
// - ZIP export, target under 5 s and at most 2x its floor (the same entries written by the ZIP writer from
//   memory); preview into an empty library, target under 3 s; import into an empty library, under 10 s
//   (floor: the same device rows written plainly, one prepared INSERT per row in one transaction); an
//   "update" re-import that changes nothing, under 5 s;
// - CSV export, under 1 s; CSV import of 10,000 new records and again as updates, each under 5 s.
// The exit status is 1 when a target is missed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/libreria_grande.h"
#include "qrv-base/zip.h"
#include "qrv-db/libreria/scambio_csv.h"
#include "qrv-db/libreria/scambio_zip.h"

using namespace qrv;
using namespace qrv::db;
using namespace qrv::bench;
namespace fs = std::filesystem;

namespace {

// 16 KB of content that differs for each of the 2,000 values of `n`.
std::string contenuto_16k(int n) {
  std::string s = "%PDF certificate " + numero(n) + "\n";
  s.resize(16384, static_cast<char>('a' + n % 26));
  return s;
}

// The device rows of the library written plainly into a fresh file: one prepared INSERT per row.
double pavimento_righe(const fs::path& sorgente, const fs::path& destinazione) {
  auto da = ok(Connessione::apri(sorgente), "open");
  auto righe = ok(tabella_righe_leggi(da, "SELECT * FROM library_device"), "rows");
  fs::remove(destinazione);
  auto a = ok(libreria_file_apri(destinazione), "create");
  std::vector<std::string> nomi;
  for (auto& [k, v] : righe.front().items()) {
    if (k != "id") nomi.push_back(k);
  }
  std::string sql = "INSERT INTO library_device (";
  for (std::size_t i = 0; i < nomi.size(); ++i) sql += (i ? ", \"" : "\"") + nomi[i] + "\"";
  sql += ") VALUES (";
  for (std::size_t i = 0; i < nomi.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  auto t = Orologio::now();
  ok(a.esegui("BEGIN"), "begin");
  auto st = ok(a.prepara(sql), "prepare");
  for (const auto& r : righe) {
    st.azzera();
    std::vector<ValoreSql> valori;
    for (const auto& n : nomi) {
      const auto& v = r[n];
      if (v.is_null()) valori.emplace_back(nullptr);
      else if (v.is_number_integer()) valori.emplace_back(v.get<std::int64_t>());
      else if (v.is_number()) valori.emplace_back(v.get<double>());
      else valori.emplace_back(v.get<std::string>());
    }
    ok(st.lega_tutti(valori), "bind");
    (void)ok(st.esegui(), "insert");
  }
  ok(a.esegui("COMMIT"), "commit");
  return ms(t, Orologio::now());
}

}  // namespace

int main() {
  const fs::path cartella = fs::temp_directory_path() / ("qrv-bench-scambio-" + uuid_v4_genera());
  fs::create_directories(cartella);
  const fs::path lib = cartella / "bench.qrvlib";
  auto t0 = Orologio::now();
  libreria_costruisci(lib, [](int i) { return contenuto_16k(i % 2000); });
  std::printf("library built in %.0f ms\n", ms(t0, Orologio::now()));

  const fs::path pacchetto = cartella / "lib.zip";
  auto c = ok(libreria_file_apri(lib), "open");
  Manifest m;
  const double esporta = mediana(5, [] {}, [&] { m = ok(libreria_esporta_zip_esegui(c, pacchetto, std::nullopt, "0.1.0"), "export"); });
  // Floor: the same entries, held in memory, through the ZIP writer.
  std::vector<std::pair<std::string, std::string>> voci;
  {
    auto z = ArchivioZip::apri(pacchetto);
    if (!z) return 1;
    for (const auto& v : z->voci()) voci.emplace_back(v.nome, *z->leggi(v, UINT64_MAX));
  }
  const double zip_pavimento = mediana(5, [] {}, [&] {
    auto w = ScrittoreZip::in_memoria();
    for (const auto& [n, d] : voci) (void)w.aggiungi(n, d);
    (void)w.chiudi();
  });

  const fs::path vuota = cartella / "vuota.qrvlib";
  auto nuova = [&] {
    fs::remove(vuota);
    return ok(libreria_file_apri(vuota), "empty");
  };
  double anteprima = 0;
  {
    auto v = nuova();
    anteprima = mediana(5, [] {}, [&] { (void)ok(libreria_zip_leggi(v, pacchetto), "preview"); });
  }
  const double importa = mediana(3, [] {}, [&] {
    auto v = nuova();
    (void)ok(libreria_zip_importa(v, pacchetto, ModoZip::salta), "import");
  });
  const double righe_pavimento = pavimento_righe(lib, cartella / "pavimento.qrvlib");
  double reimporta = 0;
  {
    auto v = nuova();
    (void)ok(libreria_zip_importa(v, pacchetto, ModoZip::salta), "import");
    reimporta = mediana(3, [] {}, [&] { (void)ok(libreria_zip_importa(v, pacchetto, ModoZip::aggiorna), "re-import"); });
  }

  const fs::path csv = cartella / "lib.csv";
  const double csv_esporta = mediana(5, [] {}, [&] { (void)ok(libreria_csv_esporta(c, csv), "csv export"); });
  const double csv_nuovi = mediana(3, [] {}, [&] {
    auto v = nuova();
    (void)ok(libreria_csv_importa(v, csv), "csv import");
  });
  double csv_aggiorna = 0;
  {
    auto v = nuova();
    (void)ok(libreria_csv_importa(v, csv), "csv import");
    csv_aggiorna = mediana(3, [] {}, [&] { (void)ok(libreria_csv_importa(v, csv), "csv update"); });
  }

  std::printf("ZIP export of %lld devices, %lld documents, %lld files: %.0f ms (target < 5000 ms, at most 2x the "
              "floor); floor, the same entries through the ZIP writer from memory: %.0f ms, ratio %.2f\n",
              static_cast<long long>(m.devices), static_cast<long long>(m.documents), static_cast<long long>(m.files),
              esporta, zip_pavimento, esporta / zip_pavimento);
  std::printf("ZIP preview into an empty library: %.0f ms (target < 3000 ms)\n", anteprima);
  std::printf("ZIP import into an empty library: %.0f ms (target < 10000 ms); floor, the device rows written "
              "plainly: %.0f ms\n", importa, righe_pavimento);
  std::printf("ZIP re-import in mode update, nothing changed: %.0f ms (target < 5000 ms)\n", reimporta);
  std::printf("CSV export: %.0f ms (target < 1000 ms); CSV import of new records: %.0f ms, as updates: %.0f ms "
              "(targets < 5000 ms; floor, the device rows written plainly: %.0f ms)\n",
              csv_esporta, csv_nuovi, csv_aggiorna, righe_pavimento);
  c = Connessione();
  fs::remove_all(cartella);
  const bool bene = esporta < 5000 && esporta <= 2 * zip_pavimento && anteprima < 3000 && importa < 10000 &&
                    reimporta < 5000 && csv_esporta < 1000 && csv_nuovi < 5000 && csv_aggiorna < 5000;
  std::printf("%s\n", bene ? "targets met" : "TARGETS MISSED");
  return bene ? 0 : 1;
}
