// SIFs from cause and effect matrices and matrix copies.
#include "qrv-db/sif/matrici.h"

#include <string>

#include "qrv-base/testo.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/sif/codici.h"
#include "qrv-db/sif/righe.h"

namespace qrv::db {

namespace {

// Present, not null and not a blank text; numbers and booleans count.
bool fornito(const RigaJson& riga, const char* colonna) {
  // A missing key and a JSON null both count as not provided.
  auto it = riga.find(colonna);
  if (it == riga.end() || it->is_null()) return false;
  // Numbers, booleans, lists and objects always count as provided; only a string that testo_vuoto
  // judges blank counts as absent. For example, a title of "  " gets the matrix default below.
  return !it->is_string() || !testo_vuoto(it->get_ref<const std::string&>());
}

}  // namespace

// The role check runs before the transaction opens, so a caller without the role reads and writes
// nothing.
Esito<std::int64_t> sif_da_matrice_crea(Connessione& c, const Attore& attore, std::int64_t matrice_id,
                                        const RigaJson& dati) {
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER}); !r) {
    return fallisce(r.error());
  }
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    auto matrice = entita_carica(c, "ce_matrix", matrice_id);
    if (!matrice) return fallisce(matrice.error());
    // Any SIF already pointing at this matrix blocks creation. The inner optional is empty when
    // that row's sif_id is NULL, and the error then carries an empty code.
    auto collegata = c.testo_opzionale("SELECT sif_id FROM sif WHERE ce_matrix_id = ?1", {matrice_id});
    if (!collegata) return fallisce(collegata.error());
    if (*collegata) {
      return fallisce(errore_crea("sif.ce_matrix_already_linked").con("sif", (*collegata)->value_or("")));
    }

    // The caller's data loses its identity columns, so entita_inserisci assigns new ones. The
    // calculated result columns are dropped whatever the caller sent.
    RigaJson riga = riga_copia_senza_identita(dati);
    for (auto colonna : {"sil_achieved", "pfd_total", "pfh_total", "rrf_achieved", "spurious_trip_rate"}) {
      riga.erase(colonna);
    }
    // The caller's code is kept when given; otherwise sif_codice_prossimo supplies one.
    if (!fornito(riga, "sif_id")) {
      auto codice = sif_codice_prossimo(c, "");
      if (!codice) return fallisce(codice.error());
      riga["sif_id"] = *codice;
    }
    // Example: matrix_id "CE-12" gives "SIF CE-12". A matrix without a code gives "SIF ", because
    // riga_testo returns empty text.
    if (!fornito(riga, "title")) riga["title"] = "SIF " + riga_testo(*matrice, "matrix_id");
    if (!fornito(riga, "description")) riga["description"] = riga_testo(*matrice, "effect_description");
    // The matrix's target wins over the caller's when it is an integer of at least 1. With a
    // matrix value of 2 and a caller value of 3, the SIF gets 2. When the matrix has 0, null or
    // text, a provided caller value stays; with neither, the SIF gets 1.
    if (auto sil = riga_intero(*matrice, "sil_target"); sil && *sil >= 1) {
      riga["sil_target"] = *sil;
    } else if (!fornito(riga, "sil_target")) {
      riga["sil_target"] = 1;
    }
    // These columns overwrite whatever the caller sent. Votings are copied as trimmed text, which
    // is empty when the matrix has none.
    riga["ce_matrix_id"] = matrice_id;
    riga["input_voting"] = riga_testo(*matrice, "input_voting_required");
    riga["logic_voting"] = riga_testo(*matrice, "logic_voting_required");
    riga["output_voting"] = riga_testo(*matrice, "output_voting_required");
    riga["status"] = "design";
    return entita_inserisci(c, attore, "sif", std::move(riga));
  });
}

Esito<std::int64_t> ce_matrice_duplica(Connessione& c, const Attore& attore, std::int64_t matrice_id) {
  if (auto r = permesso_verifica(c, attore.id, {RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER, RUOLO_SAFETY_ENGINEER});
      !r) {
    return fallisce(r.error());
  }
  return in_transazione(c, [&]() -> Esito<std::int64_t> {
    auto matrice = entita_carica(c, "ce_matrix", matrice_id);
    if (!matrice) return fallisce(matrice.error());
    // The copy keeps every other column of the source matrix as stored.
    RigaJson copia = riga_copia_senza_identita(*matrice);

    // Codes are tried in order: "M1-CPY", then "M1-CPY2", "M1-CPY3" and so on. The first one with
    // no matching row is taken. n starts at 2, so "-CPY1" is never produced.
    const std::string base = riga_testo(*matrice, "matrix_id") + "-CPY";
    std::string codice = base;
    for (std::int64_t n = 2;; ++n) {
      auto usato = c.intero("SELECT COUNT(*) FROM ce_matrix WHERE matrix_id = ?1", {codice});
      if (!usato) return fallisce(usato.error());
      if (*usato == 0) break;
      codice = base + std::to_string(n);
    }
    copia["matrix_id"] = codice;
    copia["status"] = "draft";
    // Review and approval are cleared, so the copy starts unreviewed whatever state the source was
    // in.
    copia["reviewed_by"] = nullptr;
    copia["approved_by"] = nullptr;
    copia["approval_date"] = nullptr;
    auto nuova = entita_inserisci(c, attore, "ce_matrix", std::move(copia));
    if (!nuova) return fallisce(nuova.error());

    // Inputs and outputs are read in id order and inserted in that order. Each is stripped of
    // identity and repointed at the new matrix. Any failure ends the whole copy with that error.
    auto io = elenco_interi_leggi(c, "SELECT id FROM ce_io WHERE matrix_id = ?1 ORDER BY id", matrice_id);
    if (!io) return fallisce(io.error());
    for (std::int64_t id : *io) {
      auto riga = entita_carica(c, "ce_io", id);
      if (!riga) return fallisce(riga.error());
      RigaJson copia_io = riga_copia_senza_identita(*riga);
      copia_io["matrix_id"] = *nuova;
      if (auto r = entita_inserisci(c, attore, "ce_io", std::move(copia_io)); !r) return fallisce(r.error());
    }
    // SIFs linked to the source keep their ce_matrix_id; the new matrix has no SIF.
    return *nuova;
  });
}

}  // namespace qrv::db
