// qrv-e2e-sonda: the real window shell with a fixed test router instead of the core, so the end-to-end
// tests can check every kind of reply the bridge carries (JSON, bytes, error value, plain text) and count
// what reached the router. It serves the small test page table of the shell's unit tests.
#include <gtk/gtk.h>

#include "app/shell/avvio.h"
#include "app/shell/shell.h"
#include "qrv-base/errore.h"

namespace qrv::app {
const AssetIncorporati& asset_prova();
}

using namespace qrv;
using namespace qrv::app;

namespace {

int conteggio = 0;

std::optional<RispostaComando> instrada(std::string_view nome, Json argomenti) {
  using T = RispostaComando::Tipo;
  if (nome == "prova_conta") {
    ++conteggio;
    return RispostaComando{T::json, json_scrivi(Json(conteggio)), {}};
  }
  if (nome == "prova_conteggio") return RispostaComando{T::json, json_scrivi(Json(conteggio)), {}};
  if (nome == "prova_eco") return RispostaComando{T::json, json_scrivi(argomenti), {}};
  if (nome == "prova_nulla") return RispostaComando{T::json, "null", {}};
  if (nome == "prova_byte") {
    RispostaComando r{T::byte, {}, {}};
    for (int i = 0; i < 256; ++i) r.byte.push_back(static_cast<unsigned char>(i));
    return r;
  }
  if (nome == "prova_errore")
    return RispostaComando{T::errore, json_scrivi(errore_in_json(errore_crea("db.unique").con("detail", "code"))), {}};
  if (nome == "prova_testo") return RispostaComando{T::testo, "invalid args `sifId` for command prova_testo", {}};
  if (nome == "preferenze")
    return RispostaComando{T::json, R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})", {}};
  return std::nullopt;
}

}  // namespace

int main() {
  gtk_disable_setlocale();
  OpzioniShell opzioni;
  opzioni.instrada = instrada;
  opzioni.evento = finestra_evento_gestisci;
  shell_esegui(asset_prova(), std::move(opzioni));
}
