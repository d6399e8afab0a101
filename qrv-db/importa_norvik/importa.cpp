// The Norvik import run, its driver, and the import and preview command bodies.
#include "qrv-db/importa_norvik/importa.h"

#include <set>
#include <system_error>

#include "qrv-base/file.h"
#include "qrv-base/tempo.h"
#include "qrv-db/importa_norvik/esportazione.h"
#include "qrv-db/importa_norvik/importatori.h"
#include "qrv-db/importa_norvik/passi.h"
#include "qrv-db/importa_norvik/valori.h"
#include "qrv-db/importa_norvik/voci.h"
#include "qrv-db/libreria/ricalcolo.h"
#include "qrv-db/migrations/database.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/amministratore.h"
#include "qrv-db/versioni.h"

namespace qrv::db {

namespace {

namespace fs = std::filesystem;

// A step of the run and whether it runs only when device documents were requested.
struct PassoNorvik {
  EsitoVuoto (*esegui)(ImportazioneNorvik&);
  bool solo_documenti_dispositivi;
};

// The order of the run: each step finds in the state the ids the earlier ones mapped.
constexpr PassoNorvik PASSI_NORVIK[] = {
    {utenti_norvik_importa, false},
    {progetto_norvik_riga_scrivi, false},
    {hazard_norvik_importa, false},
    {hazop_norvik_importa, false},
    {matrici_norvik_importa, false},
    {dispositivi_norvik_importa, false},
    {sif_norvik_importa, false},
    {lopa_norvik_importa, false},
    {verifiche_sil_norvik_importa, false},
    {validazioni_sil_norvik_importa, false},
    {prove_periodiche_norvik_importa, false},
    {srs_norvik_importa, false},
    {documenti_norvik_importa, false},
    {documenti_dispositivi_norvik_importa, true},
};

std::optional<std::string> versione_formato_leggi(const Json& dati) {
  const Json* v = campo_norvik(dati, "format_version");
  // Falls back to "version" only when "format_version" is absent; a present but empty value gives
  // none.
  if (!v) v = campo_norvik(dati, "version");
  std::string t = valore_norvik_testo(v);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

Esito<Attore> autore_import_leggi(Connessione& c) {
  // The administrator is found by its fixed user uid; without that row the result is
  // "user.not_found".
  auto st = c.prepara("SELECT id, display_name, global_uid FROM user_profile WHERE user_uid = ?1");
  if (!st) return fallisce(st.error());
  if (auto r = st->lega(1, std::string(AMMINISTRATORE_UID)); !r) return fallisce(r.error());
  auto riga = st->passo();
  if (!riga) return fallisce(riga.error());
  if (!*riga) return fallisce(errore_crea("user.not_found"));
  Attore a;
  a.id = st->intero(0);
  a.uid = std::string(AMMINISTRATORE_UID);
  a.nome = st->testo(1);
  a.global_uid = st->testo(2);
  auto ruoli = utente_ruoli_leggi(c, a.id);
  if (!ruoli) return fallisce(ruoli.error());
  a.ruoli = std::move(*ruoli);
  return a;
}

EsitoVuoto dati_norvik_importa(ImportazioneNorvik& s) {
  for (const auto& passo : PASSI_NORVIK) {
    // Steps flagged for device documents are skipped unless the run asked for them. Rolling back
    // is left to the caller.
    if (passo.solo_documenti_dispositivi && !s.documenti_dispositivi) continue;
    if (auto r = passo.esegui(s); !r) return r;
  }
  return {};
}

Esito<EsitoImportNorvik> progetto_norvik_importa(Connessione& c, ArchivioZip& archivio, const Json& dati,
                                                 bool documenti_dispositivi, bool importazione_reale) {
  // The author is read before BEGIN, so a target without an administrator fails with no
  // transaction open.
  auto autore = autore_import_leggi(c);
  if (!autore) return fallisce(autore.error());
  if (auto r = c.esegui("BEGIN DEFERRED"); !r) return fallisce(r.error());
  ImportazioneNorvik s(c, archivio, dati);
  s.autore = std::move(*autore);
  s.adesso = adesso_rfc3339();
  s.documenti_dispositivi = documenti_dispositivi;
  s.importazione_reale = importazione_reale;
  // Any failing step rolls back every write of the run, leaving the seeded rows only.
  if (auto r = dati_norvik_importa(s); !r) {
    c.annulla_se_aperta();
    return fallisce(r.error());
  }
  NuovoProgetto identita = anteprima_norvik_leggi(dati);
  if (auto r = c.esegui("COMMIT"); !r) {
    c.annulla_se_aperta();
    return fallisce(r.error());
  }
  // The created users fill the field of users without a password; the version uid stays empty
  // here.
  return EsitoImportNorvik{std::move(identita.name), std::move(identita.projectCode), std::move(s.conteggi),
                           std::move(s.avvisi),       std::move(s.utenti_creati),    std::nullopt};
}

Esito<EsitoImportNorvik> norvik_importa(const fs::path& percorso, const fs::path& destinazione,
                                        bool documenti_dispositivi) {
  // The archive and its data are checked before the destination is touched, so an invalid export
  // creates no file.
  auto archivio = export_norvik_apri(percorso);
  if (!archivio) return fallisce(archivio.error());
  auto dati = dati_progetto_norvik_leggi(*archivio);
  if (!dati) return fallisce(dati.error());
  const NuovoProgetto identita = anteprima_norvik_leggi(*dati);

  auto occupato = [&] { return fallisce(errore_crea("project.file_exists").con("path", destinazione.string())); };
  // An occupied destination is refused early. It is checked again after the write, since something
  // may appear there meanwhile.
  if (percorso_occupato(destinazione)) return occupato();
  std::error_code ec;
  const fs::path assoluto = fs::absolute(destinazione, ec);
  if (ec) return fallisce(errore_da_io(ec));

  std::optional<EsitoImportNorvik> risultato;
  // The file is made under a hidden name beside the destination and appears there only when complete.
  auto scritto = file_scrivi_atomico_con(
      assoluto,
      [&](const fs::path& tmp) -> EsitoVuoto {
        auto c = progetto_file_crea(tmp, identita);
        if (!c) return fallisce(c.error());
        auto esito = [&]() -> Esito<EsitoImportNorvik> {
          // A real import, so attached files are stored in the blob table.
          auto e = progetto_norvik_importa(*c, *archivio, *dati, documenti_dispositivi, true);
          if (!e) return e;
          if (auto r = valori_memorizzati_ricalcola(*c); !r) return fallisce(r.error());
          // The administrator is read again, this time from the new file, before the first version
          // is saved in its name.
          auto autore = autore_import_leggi(*c);
          if (!autore) return fallisce(autore.error());
          auto v = versione_crea(*c, *autore, "Import from Norvik");
          if (!v) return fallisce(v.error());
          e->version_uid = v->version_uid;
          return e;
        }();
        { Connessione chiusa = std::move(*c); }
        if (!esito) {
          file_database_rimuovi(tmp);
          return fallisce(esito.error());
        }
        // The result is kept outside the callback, which can return only success or an error.
        risultato = std::move(*esito);
        return {};
      },
      SeEsiste::rifiuta, OpzioniScrittura{.database = true});
  if (!scritto) {
    // Whatever appeared at the destination meanwhile stays as it is.
    if (percorso_occupato(assoluto)) return occupato();
    return fallisce(scritto.error());
  }
  return std::move(*risultato);
}

Esito<AnteprimaNorvik> norvik_anteprima(const fs::path& percorso) {
  auto archivio = export_norvik_apri(percorso);
  if (!archivio) return fallisce(archivio.error());
  auto dati = dati_progetto_norvik_leggi(*archivio);
  if (!dati) return fallisce(dati.error());
  NuovoProgetto identita = anteprima_norvik_leggi(*dati);

  // The preview target is built like a new project: foreign keys on, the project schema, and the
  // seeded project rows that the run expects.
  auto c = Connessione::apri_memoria();
  if (!c) return fallisce(c.error());
  if (auto r = foreign_keys_imposta(*c, true); !r) return fallisce(r.error());
  if (auto r = database_apri(*c, SchemaProgetto); !r) return fallisce(r.error());
  if (auto r = progetto_inizializza(*c, identita); !r) return fallisce(r.error());
  // Device documents are always included. With importazione_reale false, attachments are only
  // hashed, and nothing leaves memory.
  auto esito = progetto_norvik_importa(*c, *archivio, *dati, true, false);
  if (!esito) return fallisce(esito.error());

  // Users the export refers to, gathered in a std::set so the list comes out sorted and without
  // duplicates.
  std::set<std::string> utenti;
  utenti_riferiti_raccogli(*dati, utenti);
  AnteprimaNorvik a;
  a.nome_progetto = std::move(identita.name);
  a.codice_progetto = std::move(identita.projectCode);
  a.descrizione = std::move(identita.description);
  a.cliente = std::move(identita.client);
  a.sito = std::move(identita.location);
  a.versione_formato = versione_formato_leggi(*dati);
  a.conteggi = std::move(esito->conteggi);
  a.utenti.assign(utenti.begin(), utenti.end());
  a.problemi = std::move(esito->avvisi);
  return a;
}

}  // namespace qrv::db
