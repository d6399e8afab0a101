// The device library's ZIP package: exporting devices with their members, documents and file contents,
// reading and analysing a package against the library (the preview), and importing it all or nothing.
//
// A package is read only through the qrv-base ZIP reader, entries by exact name, nothing extracted; its
// JSON entries go through the strict reader (a repeated key refuses the package).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-base/zip.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

inline constexpr std::string_view FORMATO_LIBRERIA_ZIP = "quorvel-device-library";
inline constexpr std::uint32_t VERSIONE_FORMATO_LIBRERIA_ZIP = 1;
// Caps on what one entry decompresses to: the two JSON entries, and each file content.
inline constexpr std::uint64_t ZIP_JSON_MASSIMO_BYTE = 268'435'456;
inline constexpr std::uint64_t ZIP_FILE_MASSIMO_BYTE = 209'715'200;

struct Manifest {
  std::string format{FORMATO_LIBRERIA_ZIP};
  std::uint32_t format_version = VERSIONE_FORMATO_LIBRERIA_ZIP;
  std::string created_at;
  std::string app_version;
  std::int64_t devices = 0, components = 0, documents = 0, files = 0;
};
// The eight members in their fixed order.
Json manifest_serializza(const Manifest& m);

// Writes the chosen devices (all when `ids` is none; a chosen composite brings its members) atomically
// to `percorso`; the package's manifest. A database file of the process or its journals are refused as
// destinations (file.h).
Esito<Manifest> libreria_esporta_zip_esegui(Connessione& c, const std::filesystem::path& percorso,
                                            const std::optional<std::vector<std::int64_t>>& ids,
                                            std::string_view versione_app);

struct ComponenteZip {
  std::string global_uid, device_uid;
  RigaJson colonne;
};
struct DocumentoZip {
  std::string global_uid, file_name, file_sha256;
  RigaJson colonne;
};
struct DispositivoZip {
  std::string global_uid;
  std::vector<ComponenteZip> componenti;
  std::vector<DocumentoZip> documenti;
  RigaJson colonne;
};

struct VoceAnteprimaZip {
  std::string global_uid, manufacturer, model, device_type;
  bool is_composite = false;
  std::string stato = "new";  // "new", "existing" or "conflict"
  std::optional<std::string> motivo;
  std::optional<std::int64_t> id_locale;
  std::vector<std::string> campi_diversi;
  std::int64_t documenti = 0, documenti_nuovi = 0;
};
struct AnteprimaZip {
  Manifest manifest;
  std::vector<VoceAnteprimaZip> voci;
};

// The ZIP reader's failures for library packages: "io.error", "file.too_large" or "library.zip_invalid".
ErroreApp errore_da_zip_libreria(const ErroreZip& e);
// The package's manifest and device records, with the checks of the format.
Esito<std::pair<Manifest, std::vector<DispositivoZip>>> libreria_zip_contenuto_leggi(ArchivioZip& archivio);
// One preview entry per device record, in package order; reads the library only.
Esito<std::vector<VoceAnteprimaZip>> libreria_zip_analizza(Connessione& c, const std::vector<DispositivoZip>& dispositivi);
// Opens, reads and analyses the package at `percorso`.
Esito<AnteprimaZip> libreria_zip_leggi(Connessione& c, const std::filesystem::path& percorso);

enum class ModoZip { salta, aggiorna };
struct EsitoImportZip {
  std::int64_t creati = 0, aggiornati = 0, saltati = 0, conflitti = 0, documenti_importati = 0;
};
// Reads and analyses the package as the preview does, then acts on every entry in one transaction.
Esito<EsitoImportZip> libreria_zip_importa(Connessione& c, const std::filesystem::path& percorso, ModoZip modo);

}  // namespace qrv::db
