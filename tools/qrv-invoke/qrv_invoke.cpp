// qrv-invoke: runs commands through the real dispatcher and application state without a window, for
// tests, benchmarks and fault tests.
//
//   qrv-invoke --config DIR [--bytes-dir DIR] [--clock RFC3339] < requests.jsonl
//
// Each input line is one request {"cmd": NAME, "args": {...}} ("args" may be left out: an empty object).
// The requests run one at a time, as the shell runs them, and each gets one output line:
//   {"ok": RESULT}                       the command's JSON reply
//   {"err": {"key": ..., "params": ...}} the command's error value
//   {"text": TEXT}                       a plain refusal (unknown command, bad argument, bad request line)
//   {"bytes": LENGTH, "sha256": HEX}     a byte reply; with --bytes-dir also written to DIR/reply-<line>.bin
// --clock starts the process clock at that instant, for scripted runs that depend on today's date.
// DIR is both the configuration and the data folder, as QRV_CONFIG_DIR makes it for the program. Opening
// an attachment makes its temporary copy and launches nothing. Blank
// lines are skipped. The exit status is 0 once every line has been answered, 2 for bad usage, 1 when a
// byte reply could not be written to --bytes-dir.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "qrv-base/cripto.h"
#include "qrv-base/file.h"
#include "qrv-base/json.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/memoria.h"
#include "qrv-base/tempo.h"

namespace {

using namespace qrv;
using namespace qrv::app;

// Writes the pieces and a line break with one system call where the pipe takes them whole: a reply sent in
// several writes wakes a caller that waits for the whole line once per piece. One reply per request must be
// visible at once to a caller that waits for it before sending the next, so nothing stays buffered.
void scrivi_pezzi(std::initializer_list<std::string_view> pezzi) {
  std::vector<iovec> v;
  v.reserve(pezzi.size() + 1);
  for (auto p : pezzi) v.push_back(iovec{const_cast<char*>(p.data()), p.size()});
  static char a_capo = '\n';
  v.push_back(iovec{&a_capo, 1});
  std::size_t i = 0;
  while (i < v.size()) {
    const ssize_t n = ::writev(STDOUT_FILENO, v.data() + i, static_cast<int>(std::min<std::size_t>(v.size() - i, IOV_MAX)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads the replies any more: this one is dropped, as stdio would drop it
    }
    // Skips what was written, which may end inside a piece.
    auto resto = static_cast<std::size_t>(n);
    while (i < v.size() && resto >= v[i].iov_len) resto -= v[i++].iov_len;
    if (i < v.size()) {
      v[i].iov_base = static_cast<char*>(v[i].iov_base) + resto;
      v[i].iov_len -= resto;
    }
  }
}

void scrivi_riga(const std::string& riga) { scrivi_pezzi({riga}); }

std::string testo_riga(std::string_view testo) {
  std::string out = "{\"text\":";
  json_stringa_scrivi(out, testo);
  out += "}";
  return out;
}

int uso() {
  std::fputs("usage: qrv-invoke --config DIR [--bytes-dir DIR] [--clock RFC3339] < requests.jsonl\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  heap_processo_configura();
  std::optional<std::filesystem::path> config, cartella_byte;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "--config" || a == "--bytes-dir") && i + 1 < argc) {
      (a == "--config" ? config : cartella_byte) = std::filesystem::path(argv[++i]);
    } else if (a == "--clock" && i + 1 < argc) {
      auto istante = rfc3339_leggi(argv[++i]);
      if (!istante) return uso();
      orologio_avvia_da(*istante);
    } else {
      return uso();
    }
  }
  if (!config) return uso();

  // Opening an attachment writes its private copy but starts no application.
  LanciatoreRegistro lanciatore_registro;
  LanciatoreInstallato lanciatore_installato(lanciatore_registro);
  auto stato = stato_per_cartella(*config);
  std::ios::sync_with_stdio(false);
  int esito = 0;
  std::string riga;
  long numero = 0;
  while (std::getline(std::cin, riga)) {
    ++numero;
    if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto richiesta = json_analizza(riga);
    if (!richiesta || !richiesta->is_object()) {
      scrivi_riga(testo_riga("invalid request line " + std::to_string(numero) + ": expected {\"cmd\": ..., \"args\": {...}}"));
      continue;
    }
    auto cmd = richiesta->find("cmd");
    if (cmd == richiesta->end() || !cmd->is_string()) {
      scrivi_riga(testo_riga("invalid request line " + std::to_string(numero) + ": \"cmd\" must be a string"));
      continue;
    }
    const std::string nome = cmd->get<std::string>();
    auto args_it = richiesta->find("args");
    Json args = args_it == richiesta->end() ? Json::object() : std::move(*args_it);

    auto risposta = comando_instrada(*stato, nome, std::move(args));
    if (!risposta) {
      scrivi_riga(testo_riga(comando_sconosciuto_testo(nome)));
      continue;
    }
    switch (risposta->tipo) {
      case RispostaComando::Tipo::json: scrivi_pezzi({"{\"ok\":", risposta->testo, "}"}); break;
      case RispostaComando::Tipo::errore: scrivi_pezzi({"{\"err\":", risposta->testo, "}"}); break;
      case RispostaComando::Tipo::testo: scrivi_riga(testo_riga(risposta->testo)); break;
      case RispostaComando::Tipo::byte: {
        const auto& b = risposta->byte;
        scrivi_riga("{\"bytes\":" + std::to_string(b.size()) + ",\"sha256\":\"" +
                    esadecimale(sha256(b.data(), b.size())) + "\"}");
        if (cartella_byte) {
          std::string_view contenuto(reinterpret_cast<const char*>(b.data()), b.size());
          auto percorso = *cartella_byte / ("reply-" + std::to_string(numero) + ".bin");
          if (auto r = file_scrivi_atomico(percorso, contenuto); !r) {
            std::fprintf(stderr, "qrv-invoke: cannot write %s: %s\n", percorso.c_str(),
                         json_scrivi(errore_in_json(r.error())).c_str());
            esito = 1;
          }
        }
        break;
      }
    }
  }
  return esito;
}
