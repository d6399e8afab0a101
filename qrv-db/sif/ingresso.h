// The calculation input of a SIF, assembled from the project file: the SIF's own settings and, for each
// of its three subsystems, the voting, the common-cause factors, the declared independence and the
// devices with their failure data (a composite device enters with the values its members give it).
//
// The loader only reads, on the caller's connection and inside the caller's transaction when there is
// one. It does not judge the input: an absent or ill-typed stored value takes its default and the engine
// decides what an incomplete input means. A device row is read by ingresso_dispositivo_compila, the reader
// the write path derives the stored values with, so the calculation and the stored values agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/ingresso.h"
#include "qrv-db/entita/riga_json.h"

namespace qrv::db {

// The three subsystems in calculation order, as stored in sif_device.subsystem.
inline constexpr std::string_view SOTTOSISTEMI[3] = {"input", "logic", "output"};

// One sif_device row as the calculation reads it; a value of another type than the column's is none.
struct RigaSifDispositivo {
  std::string_view sottosistema;  // one of SOTTOSISTEMI
  std::optional<std::int64_t> device_id;
  std::optional<std::int64_t> quantity;
  std::optional<std::string> tag_numbers;
};
// Every sif_device row of the SIF whose subsystem is one of SOTTOSISTEMI, ordered as the calculation
// input is (sort_order, then id), read in one pass: the table has no index on sif_id, so each subsystem
// takes its rows from this list rather than from a query of its own.
Esito<std::vector<RigaSifDispositivo>> sif_dispositivi_righe_leggi(Connessione& c, std::int64_t sif_id);

// "db.not_found" {entity, id} for a missing SIF, device or member link; database errors converted.
Esito<calc::IngressoSif> sif_ingresso_carica(Connessione& c, std::int64_t sif_id);
// One subsystem ("input", "logic" or "output") of the SIF row.
Esito<calc::IngressoSottosistema> sif_dispositivi_carica(Connessione& c, const RigaJson& sif,
                                                         std::string_view sottosistema);

}  // namespace qrv::db
