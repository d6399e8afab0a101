// Benchmark of the command path as the headless driver sees it: qrv-invoke runs as a child process and is
// fed requests over a pipe and answers them one at a time, as the shell does.
//
//   bench_cmd_invoke [PATH-TO-qrv-invoke]
//
// Commands per second are measured with the requests streamed ahead of the replies; the median latency
// with each reply awaited before the next request. Prints, for `sessione` and for `entita_elenco` on a 200-row table of a small project, the commands per
// second and the median latency, next to the floor measured in the same run: `versione`, the cheapest
// command, over the same pipe. Targets: `sessione` above 50,000 per second; a project command on a small
// project under 2 ms median (each opens and closes the project file with its upkeep). When the project
// commands are not part of the build, that part reports why it was skipped.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;

class Invoke {
 public:
  Invoke(const fs::path& programma, const fs::path& config) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in[0], 0);
    posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
    posix_spawn_file_actions_addclose(&azioni, in[1]);
    posix_spawn_file_actions_addclose(&azioni, out[0]);
    std::string p = programma.string(), c = config.string();
    char* argv[] = {p.data(), const_cast<char*>("--config"), c.data(), nullptr};
    if (posix_spawn(&pid_, p.c_str(), &azioni, nullptr, argv, environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", p.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&azioni);
    ::close(in[0]);
    ::close(out[1]);
    scrivi_ = ::fdopen(in[1], "w");
    leggi_ = ::fdopen(out[0], "r");
  }
  ~Invoke() {
    std::fclose(scrivi_);
    std::fclose(leggi_);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  void invia(const std::string& richiesta, bool svuota) {
    std::fputs(richiesta.c_str(), scrivi_);
    std::fputc('\n', scrivi_);
    if (svuota) std::fflush(scrivi_);
  }
  std::string leggi() {
    std::string riga;
    int ch;
    while ((ch = std::fgetc(leggi_)) != EOF && ch != '\n') riga.push_back(static_cast<char>(ch));
    return riga;
  }
  std::string chiama(const std::string& richiesta) {
    invia(richiesta, true);
    return leggi();
  }

 private:
  pid_t pid_ = 0;
  FILE* scrivi_ = nullptr;
  FILE* leggi_ = nullptr;
};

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

fs::path invoke_predefinito() {
  if (const char* b = std::getenv("QRV_BUILD_DIR")) return fs::path(b) / "tools" / "qrv-invoke";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "qrv-invoke";
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int VOLTE = 10000;
  fs::path programma = argc > 1 ? fs::path(argv[1]) : invoke_predefinito();
  fs::path cartella = fs::temp_directory_path() / ("qrv-bench-invoke-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  int esito = 0;
  {
    Invoke invoke(programma, cartella / "config");
    Misura base = misura(invoke, R"({"cmd":"versione"})", VOLTE);
    Misura sessione = misura(invoke, R"({"cmd":"sessione"})", VOLTE);
    stampa("sessione", sessione, base);
    std::printf("  target: above 50000/s -> %s\n", sessione.al_secondo > 50000 ? "met" : "NOT met");

    // A small project with a 200-row table, listed through the generic entity command.
    std::string progetto = (cartella / "bench.quorvel").string();
    std::string r = invoke.chiama(R"({"cmd":"progetto_crea","args":{"percorso":")" + progetto +
                                  R"(","dati":{"name":"Bench","projectCode":"B1"}}})");
    if (r.rfind("{\"ok\":", 0) != 0) {
      std::printf("entita_elenco  skipped: creating the project answered %s\n", r.c_str());
    } else {
      // The initial administrator of a new project; its password is a setting with a documented default.
      const char* pw = std::getenv("QRV_INITIAL_ADMIN_PASSWORD");
      std::string password = pw ? pw : "qexol";
      r = invoke.chiama(R"({"cmd":"accedi","args":{"uid":"admin","password":")" + password + R"("}})");
      bool pronto = r.rfind("{\"ok\":", 0) == 0;
      for (int i = 0; pronto && i < 200; ++i) {
        char riga[256];
        std::snprintf(riga, sizeof riga,
                      R"({"cmd":"entita_crea","args":{"tabella":"hazard_category","dati":{"name":"Categoria %03d"}}})", i);
        r = invoke.chiama(riga);
        pronto = r.rfind("{\"ok\":", 0) == 0;
      }
      if (!pronto) {
        std::printf("entita_elenco  skipped: preparing the table answered %s\n", r.c_str());
        esito = 1;
      } else {
        Misura elenco = misura(invoke, R"({"cmd":"entita_elenco","args":{"tabella":"hazard_category"}})", VOLTE);
        stampa("entita_elenco", elenco, base);
        std::printf("  target: median under 2000 us -> %s\n", elenco.mediana_us < 2000 ? "met" : "NOT met");
      }
    }
  }
  fs::remove_all(cartella);
  return esito;
}
