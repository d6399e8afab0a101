// Files the program writes for the user: written to a temporary file in the same folder, flushed, and
// renamed into place, so a failure never destroys the previous file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "qrv-base/errore.h"

namespace qrv {

EsitoVuoto file_scrivi_atomico(const std::filesystem::path& percorso, std::string_view contenuto);

// For large outputs: `scrittore` writes into the temporary path it is given; on success the temporary
// file is synced and renamed onto `percorso`, on failure it is removed.
EsitoVuoto file_scrivi_atomico_con(const std::filesystem::path& percorso,
                                   const std::function<EsitoVuoto(const std::filesystem::path&)>& scrittore);

// Reads a whole file, refusing files larger than `massimo` bytes ("io.too_large" with max).
Esito<std::string> file_leggi(const std::filesystem::path& percorso, std::size_t massimo = SIZE_MAX);

}  // namespace qrv
