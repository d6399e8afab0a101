// Speed and peak memory of attaching a 100 MiB file to a register document and of exporting it again,
// through the dispatcher, each printed beside its floor measured in the same run: for attaching, a plain
// read of the file, its SHA-256 and one SQLite INSERT of the bytes in a transaction; for exporting, one
// SQLite SELECT of the bytes and an atomic write of them.
//
//   bench_documenti_file
//
// Every measured operation runs in a fresh child process (this program started again with --figlio) on
// its own copy of a new project, so the peak resident memory the kernel reports for that child is the
// operation's own. Targets: each command within 1.5 times its floor; peak memory under 2.5 times the
// file. Medians of three runs; the exit status is 1 when a target is missed.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/uuid.h"
#include "qrv-db/blob.h"
#include "qrv-db/progetto/progetto_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qrv;
using namespace qrv::app;
using Orologio = std::chrono::steady_clock;

constexpr std::size_t DIMENSIONE = 100u << 20;

[[noreturn]] void muori(const std::string& perche) {
  std::fprintf(stderr, "bench_documenti_file: %s\n", perche.c_str());
  std::exit(2);
}

template <typename T>
T ok(Esito<T> r, const char* cosa) {
  if (!r) muori(std::string(cosa) + ": " + json_scrivi(errore_in_json(r.error())));
  return std::move(*r);
}
void ok(EsitoVuoto r, const char* cosa) {
  if (!r) muori(std::string(cosa) + ": " + json_scrivi(errore_in_json(r.error())));
}

// One command as the front end sends it, signed in as the seeded administrator; fails the run on error.
void comando(StatoApp& stato, const char* nome, const std::string& argomenti) {
  auto r = comando_instrada(stato, nome, ok(json_analizza(argomenti), "request"));
  if (!r || r->tipo != RispostaComando::Tipo::json) muori(std::string(nome) + ": " + (r ? r->testo : "unknown"));
}

// The child's work: prints the seconds the operation took.
int figlio(const std::string& modo, const fs::path& cartella) {
  const fs::path progetto = cartella / "progetto.quorvel", sorgente = cartella / "grande.pdf",
                 uscita = cartella / "uscita.pdf";
  const std::string q_sorgente = json_scrivi(Json(sorgente.string())), q_uscita = json_scrivi(Json(uscita.string()));
  auto stato = stato_per_cartella(cartella / "config");
  stato->con_sessione([&](DatiSessione& s) {
    s.percorso_progetto = progetto;
    s.attore = Attore{1, "admin", "Administrator", "", {"amministratore"}};
  });
  if (modo == "attach") comando(*stato, "documento_crea", R"({"dati":{"documento":{"title":"B","document_type":"other"}}})");
  auto inizio = Orologio::now();
  if (modo == "attach") {
    comando(*stato, "documento_carica_file", R"({"id":1,"percorso":)" + q_sorgente + "}");
  } else if (modo == "export") {
    comando(*stato, "documento_esporta_file", R"({"id":1,"destinazione":)" + q_uscita + "}");
  } else if (modo == "floor_attach") {
    std::string byte = ok(file_leggi_inizio(sorgente, DIMENSIONE, DIMENSIONE), "read");
    std::string digest = db::sha256_hex(byte);
    auto c = ok(Connessione::apri(progetto), "open");
    ok(c.esegui("BEGIN IMMEDIATE"), "begin");
    auto st = ok(c.prepara("INSERT INTO blob (sha256, size, mime, content, created_at) VALUES (?1, ?2, 'application/pdf', ?3, 'x')"), "prepare");
    ok(st.lega(1, digest), "bind");
    ok(st.lega(2, static_cast<std::int64_t>(byte.size())), "bind");
    if (sqlite3_bind_blob64(st.handle(), 3, byte.data(), byte.size(), SQLITE_STATIC) != SQLITE_OK) muori("bind blob");
    ok(st.esegui(), "insert");
    st = Istruzione();
    ok(c.esegui("COMMIT"), "commit");
  } else if (modo == "floor_export") {
    auto c = ok(Connessione::apri(progetto), "open");
    auto st = ok(c.prepara("SELECT content FROM blob LIMIT 1"), "prepare");
    if (!ok(st.passo(), "step")) muori("no blob");
    std::string_view byte(static_cast<const char*>(sqlite3_column_blob(st.handle(), 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(st.handle(), 0)));
    ok(file_scrivi_atomico(uscita, byte), "write");
  } else {
    muori("unknown mode " + modo);
  }
  std::printf("%.6f\n", std::chrono::duration<double>(Orologio::now() - inizio).count());
  return 0;
}

struct Misura {
  double secondi = 0;
  long picco_kib = 0;
};

Misura esegui_figlio(const std::string& modo, const fs::path& cartella) {
  int tubo[2];
  if (::pipe(tubo) != 0) muori("pipe");
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  std::string se = fs::read_symlink("/proc/self/exe").string(), c = cartella.string(), m = modo;
  char* argv[] = {se.data(), const_cast<char*>("--figlio"), m.data(), c.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, se.c_str(), &azioni, nullptr, argv, environ) != 0) muori("spawn");
  posix_spawn_file_actions_destroy(&azioni);
  ::close(tubo[1]);
  std::string testo;
  char buf[64];
  ssize_t n = 0;
  while ((n = ::read(tubo[0], buf, sizeof buf)) > 0) testo.append(buf, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int st = 0;
  rusage uso{};
  if (::wait4(pid, &st, 0, &uso) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) muori(modo + " failed");
  return {std::strtod(testo.c_str(), nullptr), uso.ru_maxrss};
}

Misura mediana(std::vector<Misura> m) {
  std::sort(m.begin(), m.end(), [](const Misura& a, const Misura& b) { return a.secondi < b.secondi; });
  Misura out = m[m.size() / 2];
  for (const auto& x : m) out.picco_kib = std::max(out.picco_kib, x.picco_kib);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--figlio") return figlio(argv[2], argv[3]);
  const fs::path base = fs::temp_directory_path() / ("qrv-bench-doc-" + uuid_v4_genera());
  fs::create_directories(base);
  const fs::path modello = base / "modello.quorvel";
  ok(progetto_file_crea(modello, NuovoProgetto{"Bench", "B1", "", "", "", "en"}), "create project");
  std::string contenuto(DIMENSIONE, '\0');
  std::mt19937_64 caso(42);
  for (std::size_t i = 0; i + 8 <= contenuto.size(); i += 8) {
    const std::uint64_t v = caso();
    std::memcpy(contenuto.data() + i, &v, 8);
  }

  std::vector<Misura> allega, allega_base, esporta, esporta_base;
  for (int giro = 0; giro < 3; ++giro) {
    for (const char* modo : {"attach", "floor_attach"}) {
      const fs::path cartella = base / (std::string(modo) + std::to_string(giro));
      fs::create_directories(cartella);
      fs::copy_file(modello, cartella / "progetto.quorvel");
      ok(file_scrivi_atomico(cartella / "grande.pdf", contenuto), "write file");
      (std::string(modo) == "attach" ? allega : allega_base).push_back(esegui_figlio(modo, cartella));
      if (std::string(modo) == "attach") {
        esporta.push_back(esegui_figlio("export", cartella));
        esporta_base.push_back(esegui_figlio("floor_export", cartella));
      }
      fs::remove_all(cartella);
    }
  }
  contenuto = std::string();
  fs::remove_all(base);

  bool bene = true;
  const double mib = static_cast<double>(DIMENSIONE) / (1 << 20);
  auto stampa = [&](const char* nome, const std::vector<Misura>& cmd, const std::vector<Misura>& pavimento) {
    Misura a = mediana(cmd), b = mediana(pavimento);
    const double rapporto = a.secondi / b.secondi;
    const double memoria = static_cast<double>(a.picco_kib) / 1024.0 / mib;
    std::printf("%-7s %.0f MiB: command %7.1f ms, floor %7.1f ms, ratio %.2f (target <= 1.5); "
                "peak memory %.0f MiB = %.2f x file (target < 2.5; floor %.2f x)\n",
                nome, mib, a.secondi * 1000, b.secondi * 1000, rapporto, a.picco_kib / 1024.0, memoria,
                static_cast<double>(b.picco_kib) / 1024.0 / mib);
    bene = bene && rapporto <= 1.5 && memoria < 2.5;
  };
  stampa("attach", allega, allega_base);
  stampa("export", esporta, esporta_base);
  return bene ? 0 : 1;
}
