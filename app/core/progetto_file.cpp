// Project extension and the session after opening a project file.
#include "app/core/progetto_file.h"

#include "qrv-base/file.h"

namespace qrv::app {
namespace fs = std::filesystem;

Esito<fs::path> progetto_estensione_normalizza(const fs::path& percorso) {
  auto nome_file = percorso_nome_file(percorso);
  if (!nome_file) return fallisce(nome_file.error());
  std::string nome = nome_file->string();
  std::size_t punto = nome.find_last_of('.');
  if (punto != std::string::npos && punto > 0) {
    if (nome.compare(punto + 1, std::string::npos, PROGETTO_ESTENSIONE) == 0) return percorso;
    nome.resize(punto);
  }
  nome += ".";
  nome += PROGETTO_ESTENSIONE;
  return percorso.parent_path() / nome;
}

void progetto_sessione_apri(StatoApp& stato, const fs::path& conservato) {
  // The recent list is a convenience; failing to save it must not undo a project that is already open.
  (void)recenti_aggiungi(stato, conservato);
  stato.con_sessione([&](DatiSessione& s) {
    s.percorso_progetto = conservato;
    s.attore.reset();
  });
}

}  // namespace qrv::app
