// qrv-invoke as a child process for the benchmarks: requests are written to its standard input one per
// line and its replies read back one line at a time, as the shell would exchange them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace qrv::bench {

namespace fs = std::filesystem;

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
    // A list of thousands of rows is megabytes: read in 4 KiB pieces through a 64 KiB pipe, the exchange
    // between the two processes would weigh on the figure more than the command (the window's bridge
    // passes a reply without a pipe). Failures leave the defaults.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    std::setvbuf(leggi_, nullptr, _IOFBF, 1 << 20);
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
  // One line, read whole: a reply of a few hundred rows read a character at a time would cost the driver
  // more than the command.
  std::string leggi() {
    char* buf = nullptr;
    std::size_t capacita = 0;
    const ssize_t n = ::getline(&buf, &capacita, leggi_);
    std::string riga = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    std::free(buf);
    if (!riga.empty() && riga.back() == '\n') riga.pop_back();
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

// The qrv-invoke of this build: $QRV_BUILD_DIR/tools, else the tools folder beside this program's.
inline fs::path invoke_predefinito() {
  if (const char* b = std::getenv("QRV_BUILD_DIR")) return fs::path(b) / "tools" / "qrv-invoke";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "qrv-invoke";
}

}  // namespace qrv::bench
