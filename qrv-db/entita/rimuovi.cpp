// Deleting rows: the guards the schema alone does not give, and the marking walk over the foreign keys
// of the synchronised tables, so that every row the deletion removes or changes is in the next version.
#include <string>

#include "qrv-db/entita/chiavi_esterne.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db {

// Marks the row itself as modified, then reads the foreign keys and handles only those whose
// referenced table is `tabella`. For each such key it selects the child rows whose column holds
// `rowid`. On CASCADE it recurses, so grandchildren are marked as well. On SET NULL it marks the
// children only, because they stay but their column changes. Any other action leaves the children
// unmarked.
EsitoVuoto entita_dipendenti_elimina(Connessione& c, std::string_view tabella, std::int64_t rowid) {
  if (auto r = tabella_verifica(tabella); !r) return r;
  if (auto r = entita_segna_modificata(c, tabella, rowid); !r) return r;
  auto chiavi = chiavi_esterne_leggi(c);
  if (!chiavi) return fallisce(chiavi.error());
  for (const auto& k : **chiavi) {
    if (k.tabella_riferita != tabella) continue;
    // Table and column names cannot be bound as parameters, so they come from the foreign key list
    // and are spliced into the text. Only the parent rowid is bound, as ?1.
    auto st = c.prepara("SELECT rowid FROM " + k.tabella + " WHERE \"" + k.colonna + "\" = ?1");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({rowid}); !r) return r;
    auto figli = id_elenco_leggi(*st);
    if (!figli) return fallisce(figli.error());
    // The action is compared as an exact string. Only "CASCADE" and "SET NULL" lead to any
    // marking.
    if (k.azione_eliminazione == "CASCADE") {
      for (auto figlio : *figli) {
        if (auto r = entita_dipendenti_elimina(c, k.tabella, figlio); !r) return r;
      }
    } else if (k.azione_eliminazione == "SET NULL") {
      for (auto figlio : *figli) {
        if (auto r = entita_segna_modificata(c, k.tabella, figlio); !r) return r;
      }
    }
  }
  return {};
}

// The stored row is loaded first, so an error while loading stops the removal before any guard or
// write. That copy is kept for the composite recalculation at the end.
EsitoVuoto entita_rimuovi(Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid) {
  auto memorizzata = entita_carica(c, tabella, rowid);
  if (!memorizzata) return fallisce(memorizzata.error());

  // A SIF link row is guarded by the status of its program, and a program row by its own status.
  // If the link row is not found, or its program column is null, `programma` stays empty and no
  // status guard applies.
  std::optional<std::int64_t> programma;
  if (tabella == "application_program_sif") {
    auto st = c.prepara("SELECT application_program_id FROM application_program_sif WHERE id = ?1");
    if (!st) return fallisce(st.error());
    if (auto r = st->lega_tutti({rowid}); !r) return r;
    auto p = st->passo();
    if (!p) return fallisce(p.error());
    if (*p && !st->nullo(0)) programma = st->intero(0);
  } else if (tabella == "application_program") {
    programma = rowid;
  }
  if (programma) {
    auto stato = programma_stato_leggi(c, programma);
    if (!stato) return fallisce(stato.error());
    // A null status passes. A released or superseded program blocks both deleting the program
    // (not_deletable) and deleting one of its SIF links (not_editable), and the status goes into
    // the error.
    if (*stato && (**stato == "released" || **stato == "superseded")) {
      const char* chiave =
          tabella == "application_program" ? "application_program.not_deletable" : "application_program.not_editable";
      return fallisce(errore_crea(chiave).con("status", **stato));
    }
  }

  // One value is bound to both ?1 placeholders. One sif_device reference plus zero component
  // references gives 1, which is enough to refuse the deletion.
  if (tabella == "device") {
    auto n = c.intero(
        "SELECT (SELECT COUNT(*) FROM sif_device WHERE device_id = ?1) + "
        "(SELECT COUNT(*) FROM device_component WHERE device_id = ?1)",
        {rowid});
    if (!n) return fallisce(n.error());
    if (*n > 0) return fallisce(errore_crea("device.in_use"));
  }

  // The marking walk must run before the DELETE. Once the DELETE has run, cascaded children are
  // gone and the walk's SELECT would no longer find them.
  if (auto r = entita_dipendenti_elimina(c, tabella, rowid); !r) return r;
  if (auto r = sql_esegui_con_id(c, "DELETE FROM " + std::string(tabella) + " WHERE rowid = ?1", rowid); !r) {
    return fallisce(r.error());
  }
  // Composites linked to a device component are recalculated after the deletion, and they receive
  // the row as it was before it was removed.
  if (tabella == "device_component") return compositi_collegati_ricalcola(c, attore, tabella, rowid, &*memorizzata);
  return {};
}

}  // namespace qrv::db
