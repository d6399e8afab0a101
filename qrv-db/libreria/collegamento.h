// The link between project devices and the device library: copying a library device (with its members)
// into a project, comparing a project copy with its library device, updating the copy from the library,
// and importing the library device's documents into the project's document register.
//
// The library connection is only read. Project writes run on the caller's project connection: the copy
// and the update inside the caller's transaction, the document import in a transaction of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/entita/riga_json.h"
#include "qrv-db/utenti/utenti.h"

namespace qrv::db {

// One member of a library composite: the member's global uid (trimmed; empty when not text) and the link
// columns quantity, voting, beta_factor and sort_order as the library holds them.
struct MembroLibreria {
  std::string figlio_uid;
  RigaJson collegamento;
};

// The trimmed library_uid of a project device row; "device.not_from_library" when it has none.
Esito<std::string> dispositivo_uid_libreria_leggi(const RigaJson& riga);
// The library device with that global uid, every column; none when there is none.
Esito<std::optional<RigaJson>> libreria_dispositivo_per_uid(Connessione& libreria, std::string_view uid);
// As above; "library.device_not_found" {uid} when there is none.
Esito<RigaJson> libreria_dispositivo_richiedi(Connessione& libreria, std::string_view uid);
// The lowest id of a project device with this library_uid.
Esito<std::optional<std::int64_t>> dispositivo_per_library_uid(Connessione& progetto, std::string_view uid);
// The shared device columns that the library row holds, nulls included, and nothing else.
RigaJson dispositivo_riga_da_libreria(const RigaJson& riga_libreria);
// The members of a library composite, by sort_order then link id.
Esito<std::vector<MembroLibreria>> componenti_libreria_leggi(Connessione& libreria, std::int64_t padre);
// Inserts a project member link through the entity layer; the new link's id.
Esito<std::int64_t> componente_progetto_inserisci(Connessione& progetto, const Attore& attore, std::int64_t padre,
                                                  std::int64_t membro, const RigaJson& collegamento);

// The project device standing for the library device: the one already carrying its uid, or a new copy
// (the composite's row first, then each member, reused when the project has it, and its link).
Esito<std::int64_t> dispositivo_libreria_copia(Connessione& progetto, Connessione& libreria, const Attore& attore,
                                               std::string_view uid);
// Overwrites the project device's library columns from the library and, for a library composite,
// updates or copies its members and replaces its links. A library composite that reaches itself
// through its members fails with "validation.nested_composite".
EsitoVuoto dispositivo_albero_aggiorna(Connessione& progetto, Connessione& libreria, const Attore& attore,
                                       std::int64_t id);

// The commands' bodies: the role check (amministratore, safety_engineer), then the copy or the update in
// one project transaction.
Esito<std::int64_t> dispositivo_da_libreria_esegui(Connessione& progetto, Connessione& libreria,
                                                   const Attore& attore, std::string_view uid);
EsitoVuoto dispositivo_aggiorna_da_libreria_esegui(Connessione& progetto, Connessione& libreria,
                                                   const Attore& attore, std::int64_t id);

struct DifferenzaCampo {
  std::string campo;
  RigaJson progetto;
  RigaJson libreria;
};
struct ConfrontoLibreria {
  std::string library_uid;
  bool in_libreria = false;
  std::optional<std::string> library_synced_at, library_updated_at;
  std::vector<DifferenzaCampo> differenze;
  bool componenti_diversi = false;
};
// The shared device columns whose values differ (tolerant comparison), in the fixed column order.
std::vector<DifferenzaCampo> differenze_dispositivo_calcola(const RigaJson& progetto, const RigaJson& libreria);
// Compares the project device with its library device; writes nothing.
Esito<ConfrontoLibreria> dispositivo_libreria_confronta(Connessione& progetto, Connessione& libreria,
                                                        std::int64_t id);

struct EsitoImportDocumenti {
  std::int64_t importati = 0;
  std::int64_t gia_presenti = 0;
};
// Checks the user's roles, then copies the documents of the device's library device (and of its members)
// that the register lacks, in one transaction; documents already present are counted.
Esito<EsitoImportDocumenti> documenti_libreria_importa(Connessione& progetto, Connessione& libreria,
                                                       const Attore& attore, std::int64_t id);

}  // namespace qrv::db
