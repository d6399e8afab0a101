// The calculation preview of a SIF: its calculation input evaluated by the engine and checked against
// IEC 61508, IEC 61511 and the SIF's SRS, with the SIL bands of its demand mode and the achieved risk
// reduction. Nothing is written. The recording of a verification runs the same chain inside its
// transaction and shares the compliance loading and the conversion of engine errors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-calc/conformita.h"
#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"
#include "qrv-calc/sif.h"

namespace qrv::db {

struct AnteprimaCalcolo {
  std::uint8_t sil_target = 0;
  calc::ValutazioneSif valutazione;
  calc::Conformita conformita;
  std::array<calc::BandaSil, 4> bande{};
  std::optional<double> rrf;  // low demand with a positive PFDavg only
};

// Reads only; the loader's, the engine's and the database's failures come back as ErroreApp.
Esito<AnteprimaCalcolo> verifica_calcola(Connessione& c, std::int64_t sif_id);

// The chain that the preview and the recording share: input loaded, evaluated and checked.
struct CalcoloSif {
  calc::IngressoSif ingresso;
  calc::ValutazioneSif valutazione;
  calc::Conformita conformita;
};
Esito<CalcoloSif> sif_calcolo_esegui(Connessione& c, std::int64_t sif_id);

// The engine evaluated on a loaded input, with the engine's failure converted.
Esito<calc::ValutazioneSif> sif_valuta_app(const calc::IngressoSif& ingresso);

// The compliance checks of an evaluation against the SIF's SRS (none when the SIF has no SRS row) and
// the systematic capabilities of its devices.
Esito<calc::Conformita> requisiti_srs_carica(Connessione& c, std::int64_t sif_id, const calc::IngressoSif& ingresso,
                                             const calc::ValutazioneSif& valutazione);

// One optional capability per sif_device row of the subsystem, in the order of the calculation input.
Esito<std::vector<std::optional<std::uint8_t>>> capacita_sistematiche_sottosistema(Connessione& c, std::int64_t sif_id,
                                                                                   std::string_view sottosistema);

// The systematic capability of a project device: its own when it states one; for a composite without
// one, the lowest of its members' (none as soon as a member has none, or without members).
// "db.not_found" {entity: "device", id} for a missing device.
Esito<std::optional<std::uint8_t>> capacita_sistematica_leggi(Connessione& c, std::int64_t dispositivo_id);

// The message key and parameters of an engine failure.
ErroreApp errore_calcolo_converti(const calc::ErroreCalcolo& e);

// The reply of the preview: {"silTarget", "valutazione", "conformita", "bande", "rrf"}.
Json anteprima_json(const AnteprimaCalcolo& a);

}  // namespace qrv::db
