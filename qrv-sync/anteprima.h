// The preview of a pull: what the hub's packages above the known revision would bring, row by row against
// the project file's current rows, with the conflicts against the local unpushed rows and the count of
// unsaved changes. It writes nothing and takes no hub lock. For display, a value that refers to another
// row is shown as that row's label.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-sync/conflitti.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

struct VersioneAnteprima {
  std::int64_t revisione = 0;
  std::string versionUid, autore, messaggio, data;
  std::string tipo;  // the version's kind, for the interface to name it in its own language
};

struct CampoAnteprima {
  std::string campo;
  RigaJson valorePrima, valoreDopo;
};

// The conflict resolution of another workstation that an incoming row comes from: that workstation kept
// its own version of the row over what this one had pushed.
struct RisoluzioneArrivo {
  std::string autore, data;
};

struct RigaAnteprima {
  std::string entity, entityGlobalUid, etichetta;
  bool eNuova = false;
  bool eliminata = false;
  std::vector<CampoAnteprima> campi;
  bool inConflitto = false;
  std::optional<RisoluzioneArrivo> risoluzione;  // the last resolution version among the row's changes
};

struct AnteprimaPull {
  std::uint64_t pacchetti = 0;
  std::optional<std::int64_t> revisioneHub;
  std::vector<VersioneAnteprima> versioni;
  std::vector<RigaAnteprima> righe;
  std::vector<ConflittoSync> conflitti;  // values of campoDiverso shown as for display
  std::int64_t modificheNonSalvate = 0;
};

// Labels of the rows the packages bring, by global uid (the last state of each wins).
using EtichetteArrivo = std::map<std::string, std::string, std::less<>>;

// The conflicts are found with the unsaved changes counted as if they were saved now, since the pull needs
// them saved first and then meets those conflicts.
//
// The value shown for a column: a reference as the referenced row's label (local first, then from the
// packages, else the first 8 characters of its global uid); any other value unchanged.
Esito<RigaJson> valore_anteprima(Connessione& c, const EtichetteArrivo& etichette, std::string_view tabella,
                                 std::string_view colonna, const RigaJson& valore);

Esito<AnteprimaPull> anteprima_pull_leggi(Connessione& c);

}  // namespace qrv::sync
