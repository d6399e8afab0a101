// Conflict detection between this workstation's saved, unpushed rows and the rows of the hub's packages:
// most overlaps merge because each side changed other columns; the rest are conflicts that the user
// settles by choosing a side. Pure computation on two lists of portable rows; nothing is read or kept.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qrv-base/json.h"
#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-sync/package.h"

namespace qrv::sync {

enum class LatoConflitto { mio, loro };

struct ConflittoCampoDiverso {
  std::string campo;
  RigaJson valore_mio, valore_loro;
};
struct ConflittoEliminaVsModifica {
  LatoConflitto lato_elimina = LatoConflitto::mio;
};
struct ConflittoRigaIntera {
  std::vector<std::string> campi_sovrapposti;
};
using TipoConflitto = std::variant<ConflittoCampoDiverso, ConflittoEliminaVsModifica, ConflittoRigaIntera>;
struct ConflittoSync {
  std::string entity, entity_global_uid;
  TipoConflitto tipo;
};

// One side's changes to one row: every state seen, whether its last create or delete was a delete, and
// the last value of each column it changed (never updated_at, updated_by, global_uid).
struct RiepilogoRiga {
  std::vector<RigaJson> stati;
  bool eliminata = false;
  std::map<std::string, RigaJson> campi;
};
using ChiaveRiga = std::pair<std::string, std::string>;  // (table, global uid)

// Values compare with json_uguali (qrv-base): the integer 1 is not the real 1.0.
// The columns of `after` that the row changed, ascending: all of them for a create, none for a delete.
std::vector<std::pair<std::string, RigaJson>> campi_cambiati(const RigaPackage& r);
std::map<ChiaveRiga, RiepilogoRiga> riepiloghi_costruisci(const std::vector<RigaPackage>& righe);
// An approved SRS ("approved" or "implemented") or an approved SIL verification (`approved` the integer 1).
bool riga_approvata(std::string_view tabella, const RigaJson& stato);
bool campo_differisce(const RiepilogoRiga& mio, const RiepilogoRiga& loro, const std::string& campo);
// Conflicts by table, then global uid, then column.
std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo);

// The references of the synchronised tables by referencing table, split by what a delete of the
// referenced row does to the referencing one.
struct IndiceRiferimenti {
  std::map<std::string, std::vector<db::ChiaveEsterna>, std::less<>> vincolanti;  // CASCADE, RESTRICT
  std::map<std::string, std::vector<db::ChiaveEsterna>, std::less<>> annullabili; // SET NULL
};
IndiceRiferimenti indice_riferimenti(const std::vector<db::ChiaveEsterna>& chiavi);
// The rows that a state names through CASCADE or RESTRICT references: it cannot live without them.
std::vector<ChiaveRiga> riferimenti_vincolanti(const IndiceRiferimenti& indice, std::string_view tabella, const RigaJson& stato);
// The rows of `righe` that are alive at the end of the list and need one of `radici` through such
// references, directly or through one another, in the order they were found (a needing row after the row
// it needs).
std::vector<ChiaveRiga> dipendenti_vincolati(const IndiceRiferimenti& indice, const std::vector<RigaPackage>& righe,
                                             const std::set<ChiaveRiga>& radici);

// As above, and also the reference conflicts: when one side deletes a row P while the other side creates
// or changes a row that needs P, one eliminaVsModifica on P with the deleting side, so that one choice
// decides whether P lives on both sides. No such conflict where P already has one.
std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& arrivo,
                                            const IndiceRiferimenti& indice);

}  // namespace qrv::sync
