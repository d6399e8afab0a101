// Exported copies of a project file under a new sync identity.
#include "qrv-db/progetto/copia.h"

#include <system_error>

#include "qrv-base/file.h"
#include "qrv-base/testo.h"

namespace qrv {
namespace fs = std::filesystem;

namespace {

// The old secret is overwritten in its page too: the update runs with the deletes' secure_delete.
EsitoVuoto identita_nuova(Connessione& copia, const std::string& segreto, const std::string& impronta) {
  if (auto r = righe_postazione_rimuovi(copia); !r) return r;
  if (auto r = copia.esegui("DELETE FROM hub_sync_state"); !r) return r;
  if (auto r = copia.esegui_con("UPDATE project SET sync_secret = ?1, sync_fingerprint = ?2", {segreto, impronta}); !r) {
    return fallisce(r.error());
  }
  return {};
}

}  // namespace

EsitoVuoto righe_postazione_rimuovi(Connessione& copia) {
  return copia.esegui(
      "PRAGMA secure_delete = ON; DELETE FROM login_attempt; DELETE FROM document_access; DELETE FROM dirty_entity;");
}

EsitoVuoto progetto_copia_esporta(Connessione& origine, const fs::path& destinazione, const std::string& segreto,
                                  const std::string& impronta) {
  if (percorso_occupato(destinazione)) {
    return fallisce(errore_crea("project.file_exists").con("path", destinazione.string()));
  }
  if (!utf8_valido(destinazione.native())) return fallisce(errore_crea("io.invalid_path"));
  // An absolute name, so that SQLite never reads one beginning with "file:" as a URI.
  std::error_code ec;
  fs::path assoluto = fs::absolute(destinazione, ec);
  if (ec) return fallisce(errore_da_io(ec));

  auto esito = file_scrivi_atomico_con(
      assoluto,
      [&](const fs::path& tmp) -> EsitoVuoto {
        // Rewritten in one pass into the temporary file, in the write's own folder, and edited there.
        auto copia = database_riscrivi_in(origine, tmp);
        if (!copia) return fallisce(copia.error());
        return identita_nuova(*copia, segreto, impronta);
      },
      SeEsiste::rifiuta, OpzioniScrittura{.database = true});
  // Something that appeared at the destination while the copy was made stays as it is.
  if (!esito && percorso_occupato(assoluto)) {
    return fallisce(errore_crea("project.file_exists").con("path", destinazione.string()));
  }
  return esito;
}

}  // namespace qrv
