// Opening a Norvik export and reading its data member.
#include "qrv-db/importa_norvik/esportazione.h"

#include <optional>
#include <system_error>

#include "qrv-base/limiti.h"
#include "qrv-db/entita/limiti_colonne.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/importa_norvik/valori.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

// The first value of `v`, at any depth, beyond the limit of the column its key names (a value in an
// array counts under the array's key): a text longer than the column holds gives "io.too_large" {max,
// field}, a failure rate or interval above its limit "validation.value_too_large" {field, max}, a
// probability outside 0..1 the column's own key {field}.
std::optional<ErroreApp> valore_fuori_limite(const Json& v, const std::string& campo) {
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    const std::size_t massimo = testo_colonna_massimo(campo);
    if (t.size() > massimo) {
      return errore_crea("io.too_large").con("max", static_cast<std::int64_t>(massimo)).con("field", campo);
    }
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (auto e = valore_fuori_limite(*it, it.key())) return e;
    }
    return std::nullopt;
  } else if (v.is_array()) {
    for (const auto& e : v) {
      if (auto r = valore_fuori_limite(e, campo)) return r;
    }
    return std::nullopt;
  }
  if (!numero_colonna_limitato(campo)) return std::nullopt;
  // A number as the import would store it: a JSON number or a text that reads as one.
  auto numero = valore_json_numero(v);
  if (!numero) return std::nullopt;
  return numero_colonna_verifica(campo, *numero);
}

}  // namespace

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
  // Every stored value keeps the limits the rest of the program keeps: the import refuses an export with
  // a longer text or a rate beyond sense before any file exists, rather than store it or skip its item
  // (the project row and the values written after an insert do not pass the entity layer's check).
  for (auto it = dati->begin(); it != dati->end(); ++it) {
    if (!it->is_object() && !it->is_array()) continue;
    if (auto e = valore_fuori_limite(*it, "")) {
      e->params["member"] = it.key();
      return fallisce(std::move(*e));
    }
  }
  return std::move(*dati);
}

Esito<std::optional<RiferimentoBlob>> file_voce_importa(ImportazioneNorvik& s, std::string_view percorso_membro,
                                                        std::string_view codice) {
  auto avviso = [&](const char* codice_avviso) {
    avviso_aggiungi(s, codice_avviso,
                    {{"code", std::string(codice)}, {"entity", "document"}, {"path", std::string(percorso_membro)}});
    return std::optional<RiferimentoBlob>();
  };
  auto byte = membro_zip_leggi(s.archivio, percorso_membro, ALLEGATO_MASSIMO_BYTE);
  if (!byte) {
    if (byte.error().key == "file.too_large") return avviso("file_too_large");
    return fallisce(byte.error());
  }
  if (!*byte) return avviso("file_missing");
  RiferimentoBlob r;
  auto separatore = percorso_membro.find_last_of("/\\");
  r.file_name = std::string(separatore == std::string_view::npos ? percorso_membro : percorso_membro.substr(separatore + 1));
  r.file_size = static_cast<std::int64_t>((*byte)->size());
  if (s.importazione_reale) {
    auto sha = blob_salva(s.connessione, r.file_name, **byte);
    if (!sha) return fallisce(sha.error());
    r.file_sha256 = std::move(*sha);
  } else {
    r.file_sha256 = sha256_hex(**byte);
  }
  return std::optional<RiferimentoBlob>(std::move(r));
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
