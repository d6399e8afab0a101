// Speed of publishing a large project as a hub: `hub_pubblica` (the master copy written into its held
// folder and cleaned of the workstation's private rows, the hub's folders and state) beside a plain
// `VACUUM INTO` of the same project file by the SQLite library into the same folder, in the same run; and
// of an exported copy (`progetto_copia_esporta`, the same rewrite and clean-up under a new identity) beside
// the same floor.
//
// Project: the large project of `progetto_grande.h` with 40,000 hazards of 1,000-character descriptions,
// 20,000 sign-in records and 20,000 document-access records (about 50 MB). Target: the publish and the
// exported copy each within 1.5 times the plain copy (medians of 5 alternated runs). Exit status 1 when missed.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/progetto_grande.h"
#include "qrv-db/progetto/copia.h"
#include "qrv-sync/pubblica.h"

using namespace qrv;
using namespace qrv::bench;
namespace fs = std::filesystem;

namespace {

constexpr double kObiettivo = 1.5;
constexpr int kVolte = 5;

void progetto_ingrandisci(const fs::path& percorso) {
  auto c = ok(Connessione::apri(percorso), "open");
  ok(c.esegui(R"(
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
    INSERT INTO hazard (global_uid, hazard_id, title, description, severity, likelihood, risk_level, sil_target,
                        created_at, updated_at)
    SELECT lower(hex(randomblob(16))), 'BIG' || i, 'Bulk ' || i, hex(randomblob(500)), 3, 3, 'medium', 2,
           '2026-01-01T00:00:00.000000Z', '2026-01-01T00:00:00.000000Z' FROM n;
    INSERT INTO document (global_uid, document_number, title, document_type, revision_date, created_at, updated_at)
    VALUES (lower(hex(randomblob(16))), 'DOC-BIG', 'Bulk', 'report', '2026-01-01', '2026-01-01T00:00:00.000000Z',
            '2026-01-01T00:00:00.000000Z');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
    INSERT INTO login_attempt (user_uid, ts, success, failure_reason)
    SELECT 'user' || (i % 50), '2026-01-01T00:00:00Z', i % 2, CASE i % 2 WHEN 0 THEN 'wrong_password' ELSE '' END FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
    INSERT INTO document_access (document_id, user_uid, access_type, access_date)
    SELECT (SELECT id FROM document WHERE document_number = 'DOC-BIG'), 'user' || (i % 50), 'view', '2026-01-01' FROM n;
    DELETE FROM dirty_entity;
    COMMIT;
  )"),
     "bulk rows");
}

// The floor: SQLite's own rewrite of the file into a new one, on a connection of its default VFS.
void vacuum_into(const fs::path& da, const fs::path& a) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(da.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
  const std::string sql = "VACUUM INTO '" + a.string() + "'";
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::fprintf(stderr, "VACUUM INTO: %s\n", msg ? msg : "?");
    std::exit(2);
  }
  sqlite3_close(db);
}

double mediana_di(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  const fs::path percorso = progetto_bench_crea("bench.quorvel", [](const fs::path& p) {
    progetto_grande_costruisci(p);
    progetto_ingrandisci(p);
  });
  const fs::path cartella = percorso.parent_path();
  std::printf("project file: %.1f MB\n", static_cast<double>(fs::file_size(percorso)) / 1e6);

  std::string global_uid;
  {
    auto c = ok(Connessione::apri(percorso), "open");
    global_uid = ok(c.testo_opzionale("SELECT global_uid FROM user_profile LIMIT 1"), "user")->value_or("");
  }
  std::vector<double> pubblicazioni, copie, esportate;
  std::uintmax_t dimensione_hub = 0, dimensione_copia = 0;
  for (int i = 0; i < kVolte; ++i) {
    const fs::path hub = cartella / ("hub" + std::to_string(i));
    {
      auto c = ok(progetto_file_apri(percorso), "open");
      const auto a = Orologio::now();
      ok(sync::hub_pubblica(c, global_uid, hub), "publish");
      pubblicazioni.push_back(ms(a, Orologio::now()));
    }
    dimensione_hub = fs::file_size(hub / "hub.quorvel");
    // The next publish makes a new hub: the project's record of this one names a folder that is gone.
    fs::remove_all(hub);

    const fs::path copia = cartella / ("copia" + std::to_string(i) + ".quorvel");
    const auto a = Orologio::now();
    vacuum_into(percorso, copia);
    copie.push_back(ms(a, Orologio::now()));
    dimensione_copia = fs::file_size(copia);
    fs::remove(copia);

    const fs::path esportata = cartella / ("esportata" + std::to_string(i) + ".quorvel");
    {
      auto c = ok(progetto_file_apri(percorso), "open");
      const auto e = Orologio::now();
      ok(progetto_copia_esporta(c, esportata, "bench-secret", "bench-fingerprint"), "export copy");
      esportate.push_back(ms(e, Orologio::now()));
    }
    fs::remove(esportata);
  }
  const double pubblica = mediana_di(pubblicazioni), piano = mediana_di(copie), esporta = mediana_di(esportate);
  std::printf("master copy %.1f MB, plain copy %.1f MB\n", static_cast<double>(dimensione_hub) / 1e6,
              static_cast<double>(dimensione_copia) / 1e6);
  std::printf("sync publish: %.0f ms; plain VACUUM INTO of the same file: %.0f ms; ratio %.2f (target <= %.1f)\n",
              pubblica, piano, pubblica / piano, kObiettivo);
  std::printf("exported copy: %.0f ms; ratio %.2f to the plain copy (target <= %.1f)\n", esporta, esporta / piano,
              kObiettivo);
  progetto_bench_rimuovi(percorso);
  const bool bene = pubblica <= kObiettivo * piano && esporta <= kObiettivo * piano;
  std::printf("%s\n", bene ? "target met" : "TARGET MISSED");
  return bene ? 0 : 1;
}
