// Opening a Norvik export and reading its data member.
#include "qrv-db/importa_norvik/esportazione.h"

#include <system_error>

#include "qrv-db/importa_norvik/valori.h"

namespace qrv::db {
namespace fs = std::filesystem;

Esito<ArchivioZip> export_norvik_apri(const fs::path& percorso) {
  std::error_code ec;
  if (!fs::is_regular_file(percorso, ec)) {
    return fallisce(errore_crea("norvik.file_not_found").con("path", percorso.string()));
  }
  auto a = ArchivioZip::apri(percorso);
  if (!a) return fallisce(errore_da_zip_norvik(a.error()));
  return std::move(*a);
}

Esito<std::optional<std::string>> membro_zip_leggi(ArchivioZip& archivio, std::string_view nome,
                                                   std::uint64_t limite) {
  auto r = archivio.leggi(nome, limite);
  if (!r) return fallisce(errore_da_zip_norvik(r.error()));
  return std::move(*r);
}

Esito<Json> dati_progetto_norvik_leggi(ArchivioZip& archivio) {
  auto byte = membro_zip_leggi(archivio, "project_data.json", DATI_PROGETTO_NORVIK_MASSIMO);
  if (!byte) return fallisce(byte.error());
  if (!*byte) return fallisce(errore_crea("norvik.not_an_export"));
  auto dati = json_analizza(**byte);
  if (!dati) {
    ErroreApp e = errore_crea("norvik.json_invalid");
    e.params = dati.error().params;
    return fallisce(std::move(e));
  }
  if (!dati->is_object()) return fallisce(errore_crea("norvik.not_an_export"));
  auto p = dati->find("project");
  if (p == dati->end() || !p->is_object()) return fallisce(errore_crea("norvik.not_an_export"));
  return std::move(*dati);
}

NuovoProgetto anteprima_norvik_leggi(const Json& dati) {
  const Json* p = campo_norvik(dati, "project");
  auto testo = [&](const char* chiave) { return valore_norvik_testo(p && p->is_object() ? campo_norvik(*p, chiave) : nullptr); };
  NuovoProgetto n;
  n.name = testo("name");
  n.projectCode = testo("project_code");
  n.description = testo("description");
  n.client = testo("client_code");
  n.location = testo("location");
  if (n.name.empty()) n.name = n.projectCode.empty() ? "Norvik project" : n.projectCode;
  if (n.projectCode.empty()) n.projectCode = "NORVIK";
  return n;
}

}  // namespace qrv::db
