// Speed of hub synchronisation: A publishes, B clones, A changes 10,000 rows in one saved version (5,000
// updates of rows the hub has, 5,000 new rows); `sync_push` on A and `sync_anteprima_pull`, then
// `sync_applica_pull` on B, all through the dispatcher, beside a floor: the same rows written into a copy
// of B by plain prepared statements in one transaction. Prints each time, how long the hub lock was held
// (watched from another thread) and the ratios; target: push + pull under 2 s. Exit status 1 when missed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "bench/progetto_grande.h"
#include "qrv-base/json.h"
#include "qrv-base/uuid.h"

namespace {

using namespace qrv;
using namespace qrv::bench;
namespace fs = std::filesystem;

// The counts of updated and new rows, also checked against what push and pull report.
constexpr int kAggiornate = 5000;
constexpr int kNuove = 5000;
constexpr double kObiettivoMs = 2000.0;
// Set as the initial administrator password through the environment and used for every sign-in.
const char* const PASSWORD = "password-del-banco";

// Dispatches a command and parses its JSON reply. A missing or non-JSON reply ends with status 2,
// which is kept apart from the missed-target status 1; a reply that does not parse becomes an
// empty Json.
Json comando(app::StatoApp& stato, const char* nome, Json args = Json::object()) {
  auto r = app::comando_instrada(stato, nome, std::move(args));
  if (!r || r->tipo != app::RispostaComando::Tipo::json) {
    std::fprintf(stderr, "%s: %s\n", nome, r ? r->testo.c_str() : "not dispatched");
    std::exit(2);
  }
  return json_analizza(r->testo).value_or(Json());
}

// Opens its own connection outside the application's session and runs the script; the connection
// closes when the function returns.
void sql(const fs::path& p, const std::string& s) {
  auto c = Connessione::apri(p);
  if (!c) muori("open", c.error());
  ok(c->esegui(s), "sql");
}

// Watches hub.lock from another thread: the time between the first and the last moment it was seen.
class OsservaBlocco {
 public:
  // The thread starts in the initialiser list. filo_ is declared last, so lock_, fine_ and visto_
  // are already set when gira first reads them.
  explicit OsservaBlocco(fs::path lock) : lock_(std::move(lock)), filo_([this] { gira(); }) {}
  ~OsservaBlocco() { ferma(); }
  // Can be called twice: the destructor calls it again, when the thread is no longer joinable.
  // visto_ and the times are read only after join, so no reading overlaps the thread's writes; a
  // lock never seen gives 0.
  double ferma() {
    fine_ = true;
    if (filo_.joinable()) filo_.join();
    return visto_ ? ms(primo_, ultimo_) : 0.0;
  }

 private:
  void gira() {
    while (!fine_) {
      std::error_code ec;
      // The error_code overload keeps a lock file that vanishes mid-check from throwing.
      if (fs::exists(lock_, ec)) {
        const auto ora = Orologio::now();
        if (!visto_) primo_ = ora;
        ultimo_ = ora;
        visto_ = true;
      }
      // Polled every millisecond, so a hold shorter than the poll step may go unseen and read as
      // 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  fs::path lock_;
  std::atomic<bool> fine_{false};
  bool visto_ = false;
  Orologio::time_point primo_, ultimo_;
  std::thread filo_;
};

}  // namespace

int main() {
  // Must be set before the state is created and the project made, so the first administrator gets
  // this password.
  setenv("QRV_INITIAL_ADMIN_PASSWORD", PASSWORD, 1);
  // A fresh folder per run, named with a new UUID, removed at the end.
  const fs::path cartella = fs::temp_directory_path() / ("qrv-bench-sync-" + uuid_v7_genera());
  fs::create_directories(cartella);
  const fs::path a = cartella / "a.quorvel", b = cartella / "b.quorvel", hub = cartella / "hub";
  auto stato = app::stato_per_cartella(cartella / "config");
  auto accedi = [&](const fs::path& p) {
    comando(*stato, "progetto_apri", {{"percorso", p.string()}});
    comando(*stato, "accedi", {{"uid", "admin"}, {"password", PASSWORD}});
  };

  // A with 5,000 categories, published and cloned.
  comando(*stato, "progetto_crea", {{"percorso", a.string()}, {"dati", {{"name", "Bench"}, {"projectCode", "B1"}}}});
  // Creating the project leaves no one signed in, so the administrator signs in before saving
  // versions.
  comando(*stato, "accedi", {{"uid", "admin"}, {"password", PASSWORD}});
  // 5,000 categories with global_uid cat-1 to cat-5000, each listed in dirty_entity since the
  // script writes around the application.
  sql(a, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kAggiornate) +
             ") INSERT INTO hazard_category (global_uid, name, description) SELECT 'cat-' || i, 'Categoria ' || i, 'prima' FROM n;"
             " INSERT INTO dirty_entity (entity, entity_id) SELECT 'hazard_category', id FROM hazard_category WHERE global_uid LIKE 'cat-%';");
  // The base version is saved before publishing, so the hub and the clone B start from these rows.
  comando(*stato, "versione_salva", {{"messaggio", "base"}});
  comando(*stato, "sync_pubblica", {{"cartella", hub.string()}});
  comando(*stato, "sync_clona", {{"cartella", hub.string()}, {"destinazione", b.string()}});

  // One version on A: every category changed, 5,000 new ones.
  accedi(a);
  // Changes every cat- category and adds nuova-1 to nuova-5000, listing all 10,000 in dirty_entity
  // for the one version saved next.
  sql(a, "UPDATE hazard_category SET description = 'dopo ' || id WHERE global_uid LIKE 'cat-%';"
         " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kNuove) +
         ") INSERT INTO hazard_category (global_uid, name, description) SELECT 'nuova-' || i, 'Nuova ' || i, 'creata' FROM n;"
         " INSERT INTO dirty_entity (entity, entity_id) SELECT 'hazard_category', id FROM hazard_category"
         " WHERE global_uid LIKE 'cat-%' OR global_uid LIKE 'nuova-%';");
  const Json versione = comando(*stato, "versione_salva", {{"messaggio", "10.000 righe"}});

  // Watching starts just before the push and stops right after it, so the lock time belongs to the
  // push alone.
  OsservaBlocco osserva(hub / "hub.lock");
  const auto t0 = Orologio::now();
  const Json push = comando(*stato, "sync_push");
  const auto t1 = Orologio::now();
  const double blocco_ms = osserva.ferma();
  // The push must report all 10,000 rows, or the timings mean nothing and the run ends with status
  // 2.
  if (push.value("righe", 0) != kAggiornate + kNuove) {
    std::fprintf(stderr, "push sent %s\n", push.dump().c_str());
    return 2;
  }

  // The floor: the same rows into a copy of B, plain prepared statements, one transaction.
  const fs::path pavimento = cartella / "pavimento.quorvel";
  // Copied before B pulls, so the floor starts from the same rows B has.
  fs::copy_file(b, pavimento);
  double pavimento_ms = 0;
  {
    auto c = Connessione::apri(pavimento);
    if (!c) muori("open floor", c.error());
    const auto p0 = Orologio::now();
    // BEGIN IMMEDIATE takes the write lock at once, and all 10,000 writes share one commit.
    ok(c->esegui("BEGIN IMMEDIATE"), "begin");
    auto agg = c->prepara("UPDATE hazard_category SET description = ?1 WHERE global_uid = ?2");
    if (!agg) muori("prepare", agg.error());
    for (int i = 1; i <= kAggiornate; ++i) {
      // Reset before each bind so the prepared statement can run again for the next row.
      agg->azzera();
      ok(agg->lega_tutti({"dopo " + std::to_string(i), "cat-" + std::to_string(i)}), "bind");
      if (auto r = agg->passo(); !r) muori("update", r.error());
    }
    auto ins = c->prepara("INSERT INTO hazard_category (global_uid, name, description) VALUES (?1, ?2, 'creata')");
    if (!ins) muori("prepare", ins.error());
    for (int i = 1; i <= kNuove; ++i) {
      ins->azzera();
      ok(ins->lega_tutti({"nuova-" + std::to_string(i), "Nuova " + std::to_string(i)}), "bind");
      if (auto r = ins->passo(); !r) muori("insert", r.error());
    }
    ok(c->esegui("COMMIT"), "commit");
    pavimento_ms = ms(p0, Orologio::now());
  }

  // Switch to B and sign in there before previewing and pulling.
  accedi(b);
  const auto t2 = Orologio::now();
  const Json anteprima = comando(*stato, "sync_anteprima_pull");
  const auto t3 = Orologio::now();
  // Empty resolution and exclusion lists, so every row of the version is applied.
  const Json pull = comando(*stato, "sync_applica_pull", {{"risoluzioni", Json::array()}, {"escludi", Json::array()}});
  const auto t4 = Orologio::now();
  if (anteprima["righe"].size() != kAggiornate + kNuove || pull.value("righeApplicate", 0) != kAggiornate + kNuove) {
    std::fprintf(stderr, "preview %zu rows, pull %s\n", anteprima["righe"].size(), pull.dump().c_str());
    return 2;
  }

  const double push_ms = ms(t0, t1), anteprima_ms = ms(t2, t3), pull_ms = ms(t3, t4);
  std::printf("rows: %d updated, %d created, in one version\n", kAggiornate, kNuove);
  std::printf("sync_push           %8.1f ms  (hub lock held about %.1f ms)\n", push_ms, blocco_ms);
  std::printf("sync_anteprima_pull %8.1f ms\n", anteprima_ms);
  std::printf("sync_applica_pull   %8.1f ms\n", pull_ms);
  std::printf("floor (plain SQL)   %8.1f ms\n", pavimento_ms);
  std::printf("ratios to the floor: push %.1fx, preview %.1fx, pull %.1fx\n", push_ms / pavimento_ms,
              anteprima_ms / pavimento_ms, pull_ms / pavimento_ms);
  // The target counts push and pull; the preview and the floor are printed but not added.
  const double totale = push_ms + pull_ms;
  std::printf("push + pull         %8.1f ms  (target under %.0f ms: %s)\n", totale, kObiettivoMs,
              totale < kObiettivoMs ? "met" : "MISSED");
  (void)versione;
  fs::remove_all(cartella);
  return totale < kObiettivoMs ? 0 : 1;
}
