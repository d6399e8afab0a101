// Project extension and the session after opening a project file.
#include "app/core/progetto_file.h"

namespace qrv::app {
namespace fs = std::filesystem;

fs::path progetto_estensione_normalizza(const fs::path& percorso) {
  std::string s = percorso.native();
  // The file name is the last component; trailing separators do not make a component.
  std::size_t fine = s.find_last_not_of('/');
  if (fine == std::string::npos) return percorso;
  std::size_t inizio = s.find_last_of('/', fine);
  inizio = inizio == std::string::npos ? 0 : inizio + 1;
  std::string nome = s.substr(inizio, fine + 1 - inizio);
  if (nome == "." || nome == "..") return percorso;
  std::size_t punto = nome.find_last_of('.');
  if (punto != std::string::npos && punto > 0) {
    if (nome.compare(punto + 1, std::string::npos, PROGETTO_ESTENSIONE) == 0 && fine + 1 == s.size()) return percorso;
    nome.resize(punto);
  }
  nome += ".";
  nome += PROGETTO_ESTENSIONE;
  return fs::path(s.substr(0, inizio) + nome);
}

void progetto_sessione_apri(StatoApp& stato, const fs::path& percorso) {
  // The recent list is a convenience; failing to save it must not undo a project that is already open.
  (void)recenti_aggiungi(stato, percorso);
  stato.con_sessione([&](DatiSessione& s) {
    s.percorso_progetto = percorso;
    s.attore.reset();
  });
}

}  // namespace qrv::app
