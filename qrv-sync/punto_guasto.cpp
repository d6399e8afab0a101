// The fault points' action, read from the environment at every point so that a process started for one
// kill needs nothing else. Compiled to nothing outside the fault-test build.
#include "qrv-sync/punto_guasto.h"

#ifdef QRV_PUNTI_GUASTO
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <chrono>
#include <unistd.h>

namespace qrv::sync {

void punto_guasto(std::string_view nome) {
  const char* v = std::getenv("QRV_FAILPOINT");
  if (v == nullptr) return;
  const std::string_view testo(v);
  if (testo.size() <= nome.size() || testo.substr(0, nome.size()) != nome || testo[nome.size()] != ':') return;
  const std::string_view azione = testo.substr(nome.size() + 1);
  if (azione == "kill") {
    ::kill(::getpid(), SIGKILL);
    ::pause();
  }
  if (azione.starts_with("sleep:")) {
    const double secondi = std::strtod(std::string(azione.substr(6)).c_str(), nullptr);
    std::this_thread::sleep_for(std::chrono::duration<double>(secondi));
  }
}

}  // namespace qrv::sync
#endif
