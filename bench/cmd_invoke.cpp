// Benchmark of the command path as the headless driver sees it: qrv-invoke runs as a child process and is
// fed requests over a pipe and answers them one at a time, as the shell does.
//
//   bench_cmd_invoke [PATH-TO-qrv-invoke]
//
// Commands per second are measured with the requests streamed ahead of the replies; the median latency
// with each reply awaited before the next request. Prints, for `sessione`, the commands per second and
// the median latency next to `versione`, the cheapest command, over the same pipe. Then, for
// `entita_elenco` of the hazard categories on a small project (200 rows) and on a large one (1,000 SIFs,
// 5,000 devices, 20,000 other rows), and of the 5,000 devices of the large one, the median latency next
// to its floor measured in the same run: the pipe's round trip (`versione`) plus, in this process, the
// same query on a connection kept open (as the driver keeps its own) with the rows written as the same
// JSON text. Every project command opens the file; these commands find it unchanged since the previous
// one. On the large project the list is also timed right after the program's own write (an entity update
// through the same driver) and right after another process committed (so the opening runs its checks and
// upkeep in full). Targets: `sessione` above 50,000 per second; the small project within 1.5 times its
// floor; the large project under 5 ms median; the list right after the program's own write within 3 times
// the list after nothing changed; the 5,000 devices within 1.5 times their floor. When the project
// commands are not part of the build, that part reports why it was skipped.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/invoke_figlio.h"
#include "bench/progetto_grande.h"
#include "qrv-db/entita/riga_json.h"

namespace {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using qrv::bench::Invoke;
using qrv::bench::invoke_predefinito;

struct Misura {
  double al_secondo = 0;
  double mediana_us = 0;
  std::string ultima;
};

// Throughput with the requests streamed ahead of the replies (the driver is never idle), then latency
// with each reply awaited before the next request.
Misura misura(Invoke& invoke, const std::string& richiesta, int volte) {
  Misura m;
  auto inizio = Orologio::now();
  std::thread scrittore([&] {
    for (int i = 0; i < volte; ++i) invoke.invia(richiesta, i + 1 == volte);
  });
  for (int i = 0; i < volte; ++i) m.ultima = invoke.leggi();
  scrittore.join();
  m.al_secondo = volte / std::chrono::duration<double>(Orologio::now() - inizio).count();

  std::vector<double> tempi;
  tempi.reserve(volte);
  for (int i = 0; i < volte; ++i) {
    auto t0 = Orologio::now();
    m.ultima = invoke.chiama(richiesta);
    tempi.push_back(std::chrono::duration<double, std::micro>(Orologio::now() - t0).count());
  }
  std::nth_element(tempi.begin(), tempi.begin() + volte / 2, tempi.end());
  m.mediana_us = tempi[volte / 2];
  return m;
}

void stampa(const char* nome, const Misura& m, const Misura& base) {
  std::printf("%-14s %10.0f commands/s   median %8.1f us   (floor `versione`: %.0f/s, %.1f us; ratio %.2f)\n", nome,
              m.al_secondo, m.mediana_us, base.al_secondo, base.mediana_us, m.mediana_us / base.mediana_us);
}

// The floor of a list in this process: the generic list's query on a connection kept open, every row
// written as the same JSON text the command answers. Returns microseconds.
double lettura_semplice_us(qrv::Connessione& c, const std::string& sql, std::string* testo = nullptr) {
  auto t0 = Orologio::now();
  auto st = qrv::bench::ok(c.prepara(sql), "prepare");
  auto righe = qrv::bench::ok(qrv::db::righe_json_testo(st, true), "rows");
  const double us = std::chrono::duration<double, std::micro>(Orologio::now() - t0).count();
  if (righe.righe == 0) std::abort();
  if (testo) *testo = std::move(righe.json);
  return us;
}

double mediana_di(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// A command's median latency and that of its floor's plain read, taken in alternating blocks so that a
// change in the machine's load weighs on both alike (within a block each process stays warm). `prima`
// runs untimed before each command.
struct Accanto {
  double comando_us = 0;
  double piano_us = 0;
  std::string ultima;
  bool stesso_testo = false;  // the floor wrote the very text of the command's last reply
};

template <typename P>
Accanto misura_accanto(Invoke& invoke, const std::string& richiesta, const fs::path& percorso, const std::string& sql,
                       int volte, P prima) {
  constexpr int BLOCCO = 50;
  Accanto a;
  std::vector<double> comando, piano;
  auto kept = qrv::bench::ok(qrv::Connessione::apri(percorso), "floor connection");
  for (int i = 0; i < volte;) {
    const int fine = std::min(volte, i + BLOCCO);
    for (int k = i; k < fine; ++k) {
      prima(k);
      auto t0 = Orologio::now();
      a.ultima = invoke.chiama(richiesta);
      comando.push_back(std::chrono::duration<double, std::micro>(Orologio::now() - t0).count());
      if (a.ultima.rfind("{\"ok\":", 0) != 0) return a;
    }
    std::string testo;
    for (int k = i; k < fine; ++k) piano.push_back(lettura_semplice_us(kept, sql, &testo));
    a.stesso_testo = a.ultima == "{\"ok\":" + testo + "}";
    i = fine;
  }
  a.comando_us = mediana_di(comando);
  a.piano_us = mediana_di(piano);
  return a;
}

// The median beside its floor: the pipe's round trip plus the plain read. Returns the ratio; a floor that
// did not write the command's own reply compares nothing, and counts as a missed target.
double stampa_pavimento(const char* nome, const Accanto& a, const Misura& base) {
  const double pavimento = base.mediana_us + a.piano_us;
  std::printf("%-22s median %8.1f us   (floor %.1f us = pipe %.1f + query and JSON on a kept connection %.1f; "
              "ratio %.2f)\n",
              nome, a.comando_us, pavimento, base.mediana_us, a.piano_us, a.comando_us / pavimento);
  if (!a.stesso_testo) {
    std::printf("  the floor's JSON is not the text of the command's reply\n");
    return 1e9;
  }
  return a.comando_us / pavimento;
}

// Others may be building on the same machine: the load beside the figures says how far to trust them.
void stampa_carico(const char* quando) {
  char riga[128] = "";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(riga, sizeof riga, f)) riga[0] = 0;
    std::fclose(f);
  }
  std::printf("load average %s: %s", quando, riga[0] ? riga : "unknown\n");
}

bool risposta_ok(const std::string& r) { return r.rfind("{\"ok\":", 0) == 0; }


}  // namespace

int main(int argc, char** argv) {
  constexpr int VOLTE = 10000;
  constexpr int VOLTE_PROGETTO = 2000;
  const std::string elenca = R"({"cmd":"entita_elenco","args":{"tabella":"hazard_category"}})";
  const std::string elenca_dispositivi = R"({"cmd":"entita_elenco","args":{"tabella":"device"}})";
  // The generic list's own queries (its registry order).
  const std::string sql_categorie = "SELECT * FROM hazard_category ORDER BY priority_order, name";
  const std::string sql_dispositivi = "SELECT * FROM device ORDER BY manufacturer, model, id";
  fs::path programma = argc > 1 ? fs::path(argv[1]) : invoke_predefinito();
  fs::path cartella = fs::temp_directory_path() / ("qrv-bench-invoke-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  // The initial administrator of a new project; its password is a setting with a documented default.
  const char* pw = std::getenv("QRV_INITIAL_ADMIN_PASSWORD");
  const std::string accedi = R"({"cmd":"accedi","args":{"uid":"admin","password":")" + std::string(pw ? pw : "qexol") +
                             R"("}})";
  int esito = 0;
  stampa_carico("at the start");
  {
    Invoke invoke(programma, cartella / "config");
    Misura base = misura(invoke, R"({"cmd":"versione"})", VOLTE);
    Misura sessione = misura(invoke, R"({"cmd":"sessione"})", VOLTE);
    stampa("sessione", sessione, base);
    std::printf("  target: above 50000/s -> %s\n", sessione.al_secondo > 50000 ? "met" : "NOT met");

    // A small project with a 200-row table, listed through the generic entity command.
    const fs::path piccolo = cartella / "bench.quorvel";
    std::string r = invoke.chiama(R"({"cmd":"progetto_crea","args":{"percorso":")" + piccolo.string() +
                                  R"(","dati":{"name":"Bench","projectCode":"B1"}}})");
    if (!risposta_ok(r)) {
      std::printf("entita_elenco  skipped: creating the project answered %s\n", r.c_str());
    } else {
      r = invoke.chiama(accedi);
      bool pronto = risposta_ok(r);
      for (int i = 0; pronto && i < 200; ++i) {
        char riga[256];
        std::snprintf(riga, sizeof riga,
                      R"({"cmd":"entita_crea","args":{"tabella":"hazard_category","dati":{"name":"Categoria %03d"}}})", i);
        r = invoke.chiama(riga);
        pronto = risposta_ok(r);
      }
      if (!pronto) {
        std::printf("entita_elenco  skipped: preparing the table answered %s\n", r.c_str());
        esito = 1;
      } else {
        Misura elenco = misura(invoke, elenca, VOLTE_PROGETTO);
        stampa("entita_elenco", elenco, base);
        const auto piccolo_accanto = misura_accanto(invoke, elenca, piccolo, sql_categorie, VOLTE_PROGETTO, [](int) {});
        const bool met = stampa_pavimento("  small project", piccolo_accanto, base) <= 1.5;
        std::printf("  target: within 1.5x the floor -> %s\n", met ? "met" : "NOT met");
        if (!met) esito = 1;

        // The large project, built here and opened by qrv-invoke as a user would.
        const fs::path grande = cartella / "grande.quorvel";
        qrv::bench::progetto_grande_costruisci(grande);
        r = invoke.chiama(R"({"cmd":"progetto_apri","args":{"percorso":")" + grande.string() + R"("}})");
        if (risposta_ok(r)) r = invoke.chiama(accedi);
        if (!risposta_ok(r)) {
          std::printf("large project skipped: opening it answered %s\n", r.c_str());
          esito = 1;
        } else {
          const auto grande_accanto = misura_accanto(invoke, elenca, grande, sql_categorie, VOLTE_PROGETTO, [](int) {});
          stampa_pavimento("  large project", grande_accanto, base);
          const bool met_grande = grande_accanto.comando_us < 5000;
          std::printf("  target: median under 5000 us -> %s\n", met_grande ? "met" : "NOT met");
          if (!met_grande) esito = 1;

          // The program's own write before each list: an entity update through the same driver.
          bool scritto = true;
          const auto dopo_scrittura = misura_accanto(invoke, elenca, grande, sql_categorie, 200, [&](int i) {
            const std::string w = invoke.chiama(R"({"cmd":"entita_aggiorna","args":{"tabella":"project","id":1,)"
                                                R"("dati":{"description":"own )" + std::to_string(i) + R"("}}})");
            scritto = scritto && risposta_ok(w);
          });
          stampa_pavimento("  large, own write", dopo_scrittura, base);
          const double rapporto_proprio = dopo_scrittura.comando_us / grande_accanto.comando_us;
          const bool met_proprio = scritto && rapporto_proprio <= 3.0;
          std::printf("  target: after the program's own write within 3x the list after nothing changed "
                      "(%.1f us) -> ratio %.2f %s\n",
                      grande_accanto.comando_us, rapporto_proprio, met_proprio ? "met" : "NOT met");
          if (!met_proprio) esito = 1;

          // The 5,000 devices: the writing of a long list against the same writing on a kept connection.
          const auto dispositivi = misura_accanto(invoke, elenca_dispositivi, grande, sql_dispositivi, 200, [](int) {});
          const bool met_dispositivi = stampa_pavimento("  large, 5000 devices", dispositivi, base) <= 1.5;
          std::printf("  target: within 1.5x the floor -> %s\n", met_dispositivi ? "met" : "NOT met");
          if (!met_dispositivi) esito = 1;

          // Another process commits before each command, so every opening is a full one.
          auto altro = qrv::bench::ok(qrv::Connessione::apri(grande), "writer");
          const auto cambiato = misura_accanto(invoke, elenca, grande, sql_categorie, 31, [&](int i) {
            // A new value: SQLite commits an update that changes no byte without touching the file.
            qrv::bench::ok(altro.esegui_con("UPDATE project SET description = ?1", {std::to_string(i)}), "write");
          });
          stampa_pavimento("  large, just changed", cambiato, base);
          for (const Accanto* a : {&cambiato, &grande_accanto, &piccolo_accanto, &dopo_scrittura, &dispositivi}) {
            if (risposta_ok(a->ultima) && a->stesso_testo) continue;
            std::printf("a command failed or its floor wrote another text: %s\n", a->ultima.substr(0, 300).c_str());
            esito = 1;
            break;
          }
        }
      }
    }
  }
  stampa_carico("at the end");
  fs::remove_all(cartella);
  return esito;
}
