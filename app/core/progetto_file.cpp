// Project extension, session after opening a project file, and exported copies.
#include "app/core/progetto_file.h"

#include <system_error>

#include "qrv-base/testo.h"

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

namespace {

EsitoVuoto identita_nuova(const fs::path& destinazione, const std::string& segreto, const std::string& impronta) {
  auto copia = Connessione::apri(destinazione);
  if (!copia) return fallisce(copia.error());
  // Each statement is committed on its own; the copy is discarded whole if any of them fails.
  if (auto r = copia->esegui("DELETE FROM hub_sync_state; DELETE FROM login_attempt; DELETE FROM document_access; "
                             "DELETE FROM dirty_entity;");
      !r) {
    return r;
  }
  if (auto r = copia->esegui_con("UPDATE project SET sync_secret = ?1, sync_fingerprint = ?2", {segreto, impronta}); !r) {
    return fallisce(r.error());
  }
  return copia->esegui("VACUUM");
}

}  // namespace

EsitoVuoto progetto_copia_scrivi(Connessione& origine, const fs::path& destinazione, const std::string& segreto,
                                 const std::string& impronta) {
  std::error_code ec;
  if (fs::exists(destinazione, ec)) {
    return fallisce(errore_crea("project.file_exists").con("path", destinazione.string()));
  }
  if (!utf8_valido(destinazione.native())) return fallisce(errore_crea("io.invalid_path"));
  auto r = origine.esegui_con("VACUUM INTO ?1", {destinazione.string()});
  EsitoVuoto esito = r ? identita_nuova(destinazione, segreto, impronta) : EsitoVuoto(fallisce(r.error()));
  if (!esito) {
    fs::remove(destinazione, ec);
    for (const char* suffisso : {"-journal", "-wal", "-shm"}) fs::remove(destinazione.string() + suffisso, ec);
  }
  return esito;
}

}  // namespace qrv::app
