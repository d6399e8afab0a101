// Handlers of the core commands: version, preferences, session and sign-in, project files, users,
// generic entities and saved versions.
#include "app/core/comandi.h"
#include "app/core/progetto_file.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/esempio/esempio.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/progetto/copia.h"
#include "qrv-db/progetto/impronta_file.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/accesso.h"
#include "qrv-db/utenti/profili.h"
#include "qrv-db/utenti/utenti.h"
#include "qrv-db/versioni.h"

namespace qrv::app::comandi {

namespace {

// Opens the project through the session gate, or answers the gate's error.
#define QRV_CONTESTO(ctx, stato)                                           \
  auto ctx##_aperto = progetto_contesto_apri(stato);                       \
  if (!ctx##_aperto) return risposta_errore(ctx##_aperto.error());         \
  ContestoProgetto& ctx = *ctx##_aperto

const std::vector<std::string_view> SOLO_AMMINISTRATORE = {db::RUOLO_AMMINISTRATORE};

Json voci_storia_serializza(const std::vector<db::VoceStoria>& voci) {
  Json out = Json::array();
  for (const auto& v : voci) out.push_back(db::voce_storia_json(v));
  return out;
}

}  // namespace

Esito<std::optional<JsonOrdinato>> campi_oggetto(const std::optional<Json>& valore) {
  if (!valore || valore->is_null()) return std::optional<JsonOrdinato>();
  if (!valore->is_object()) return fallisce(errore_crea("json.object_expected"));
  return std::optional<JsonOrdinato>(json_ordinato(*valore));
}

Esito<JsonOrdinato> campi_dati_leggi(const std::optional<Json>& valore) {
  auto campi = campi_oggetto(valore);
  if (!campi) return fallisce(campi.error());
  return campi->value_or(JsonOrdinato::object());
}

// ---- preferences and version ----

RispostaComando versione(StatoApp&, const Argomenti&) { return risposta_json(Json(std::string(VERSIONE_PRODOTTO))); }

RispostaComando preferenze(StatoApp& stato, const Argomenti&) {
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

RispostaComando imposta_preferenze(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(lingua, a.opzionale("lingua", leggi_testo_max(NOME_MAX)));
  QRV_ARG(tema, a.opzionale("tema", leggi_testo_max(NOME_MAX)));
  QRV_ARG(libreria, a.opzionale("libreria", leggi_percorso));
  // Refused as `libreria_scegli` refuses it: stored, it would make every library command fail. The
  // library's place is checked now, while the databases it must not touch (the library in use, the open
  // project) are those of the process, and kept absolute.
  std::optional<std::filesystem::path> libreria_assoluta;
  if (libreria) {
    if (!percorso_libreria_valido(*libreria)) return risposta_errore(errore_crea("file.invalid_path"));
    auto verificata = db::libreria_percorso_verifica(*libreria);
    if (!verificata) return risposta_errore(verificata.error());
    libreria_assoluta = std::move(*verificata);
  }
  stato.con_preferenze([&](Preferenze& p) {
    if (lingua) p.lingua = *lingua;
    if (tema) p.tema = *tema;
    // Null counts as absent, so this command never returns the library to the default file.
    if (libreria_assoluta) p.libreria = *libreria_assoluta;
  });
  // A failed save keeps the new values in memory; the next successful save writes them.
  if (auto r = preferenze_salva(stato); !r) return risposta_errore(r.error());
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

// ---- session and sign-in ----

RispostaComando sessione(StatoApp& stato, const Argomenti&) {
  DatiSessione s = stato.sessione_copia();
  std::int64_t modifiche = 0;
  bool amministratore_iniziale = false;
  // With a user signed in the file is opened (with its upkeep) to count the unsaved changes.
  if (s.percorso_progetto && s.attore) {
    auto c = progetto_file_apri(*s.percorso_progetto);
    if (!c) return risposta_errore(c.error());
    auto n = db::modifiche_non_salvate_conta(*c);
    if (!n) return risposta_errore(n.error());
    modifiche = *n;
  } else if (s.percorso_progetto) {
    // Before sign-in, the sign-in screen tells whether the administrator still has the initial password.
    // A file that cannot be read here only loses that hint: signing in reports the fault itself.
    if (auto c = progetto_file_apri(*s.percorso_progetto)) {
      auto in_uso = db::amministratore_password_iniziale_in_uso(*c);
      amministratore_iniziale = in_uso && *in_uso;
    }
  }
  return risposta_da(sessione_serializza(s.percorso_progetto, s.attore, modifiche, amministratore_iniziale));
}

RispostaComando accedi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(uid, a.testo("uid"));
  QRV_ARG(password, a.testo("password", PASSWORD_MAX));
  // Signing in needs an open project; a user already signed in does not prevent it.
  auto percorso = sessione_percorso_copia(stato);
  if (!percorso) return risposta_errore(percorso.error());
  auto c = progetto_file_apri(*percorso);
  if (!c) return risposta_errore(c.error());
  auto attore = db::accesso_esegui(*c, uid, password);
  if (!attore) return risposta_errore(attore.error());
  stato.con_sessione([&](DatiSessione& s) { s.attore = attore_clona(*attore); });
  return risposta_json(db::attore_json(*attore));
}

RispostaComando esci(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) { s.attore.reset(); });
  return risposta_null();
}

RispostaComando cambia_password(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(attuale, a.testo("attuale", PASSWORD_MAX));
  QRV_ARG(nuova, a.testo("nuova", PASSWORD_MAX));
  QRV_CONTESTO(ctx, stato);
  if (auto r = db::password_cambia(ctx.connessione, ctx.attore.id, attuale, nuova); !r) return risposta_errore(r.error());
  // The session stops asking for a new password once the signed-in user has one of their own.
  const bool iniziale = db::password_iniziale_di_amministratore(ctx.attore.ruoli, nuova);
  stato.con_sessione([&](DatiSessione& s) {
    if (s.attore && s.attore->id == ctx.attore.id) s.attore->password_iniziale = iniziale;
  });
  return risposta_null();
}

// ---- project files ----

RispostaComando progetto_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(dati, a.richiesto("dati", nuovo_progetto_leggi));
  QRV_ESITO(normalizzato, progetto_estensione_normalizza(percorso));
  QRV_ESITO(conservato, percorso_da_conservare(normalizzato));
  auto c = progetto_file_crea(normalizzato, dati);
  if (!c) return risposta_errore(c.error());
  { Connessione chiusa = std::move(*c); }  // closed before the session changes
  progetto_sessione_apri(stato, conservato);
  return risposta_null();
}

RispostaComando progetto_crea_esempio(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(lingua, a.testo("lingua"));
  QRV_ESITO(normalizzato, progetto_estensione_normalizza(percorso));
  QRV_ESITO(conservato, percorso_da_conservare(normalizzato));
  auto esito = db::progetto_esempio_crea(normalizzato, db::esempio_lingua_italiana(lingua));
  if (!esito) return risposta_errore(esito.error());
  progetto_sessione_apri(stato, conservato);
  return risposta_json(risultato_esempio_serializza(*esito));
}

RispostaComando progetto_apri(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  // The path is used as given: no extension is added or tested.
  QRV_ESITO(conservato, percorso_da_conservare(percorso));
  auto c = progetto_file_apri(percorso);
  if (!c) return risposta_errore(c.error());
  { Connessione chiusa = std::move(*c); }
  progetto_sessione_apri(stato, conservato);
  return risposta_null();
}

RispostaComando progetto_chiudi(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) {
    s.percorso_progetto.reset();
    s.attore.reset();
  });
  // The file is no longer this program's business: the connection kept for it goes.
  connessione_inattiva_chiudi();
  return risposta_null();
}

RispostaComando progetto_esporta_copia(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_CONTESTO(ctx, stato);
  QRV_ESITO(normalizzato, progetto_estensione_normalizza(percorso));
  if (auto r = db::permesso_verifica(ctx.connessione, ctx.attore.id,
                                     {db::RUOLO_AMMINISTRATORE, db::RUOLO_PROJECT_MANAGER, db::RUOLO_SAFETY_ENGINEER});
      !r) {
    return risposta_errore(r.error());
  }
  return risposta_esito(progetto_copia_esporta(ctx.connessione, normalizzato, segreto_sync_genera(), uuid_v7_genera()));
}

// ---- users ----

RispostaComando utenti_elenco(StatoApp& stato, const Argomenti&) {
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::utenti_con_ruoli_elenca(ctx.connessione),
                        [](const std::vector<UtenteConRuoli>& u) { return lista_serializza(u, utente_con_ruoli_serializza); });
}

RispostaComando utente_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", dati_utente_leggi));
  QRV_ARG(password, a.testo("password", PASSWORD_MAX));
  QRV_CONTESTO(ctx, stato);
  if (auto r = db::permesso_verifica(ctx.connessione, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  return risposta_esito(db::utente_crea(ctx.connessione, dati, password), [](std::int64_t n) { return Json(n); });
}

RispostaComando utente_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", dati_utente_leggi));
  QRV_CONTESTO(ctx, stato);
  Connessione& c = ctx.connessione;
  if (auto r = db::permesso_verifica(c, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  if (auto r = db::utente_aggiorna(c, id, dati); !r) return risposta_errore(r.error());
  // The change is committed: from here on nothing is reported as a failure. The signed-in user follows
  // the update of their own account; should the list not be readable, the session keeps its copy and
  // every later check reads the file anyway.
  auto utenti = db::utenti_con_ruoli_elenca(c);
  if (utenti) {
    stato.con_sessione([&](DatiSessione& s) {
      if (!s.attore) return;
      for (const auto& u : *utenti) {
        if (u.id != s.attore->id) continue;
        s.attore->uid = u.uid;
        s.attore->nome = u.nome;
        s.attore->ruoli = u.ruoli;
      }
    });
  }
  return risposta_null();
}

RispostaComando utente_reimposta_password(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(nuova, a.testo("nuova", PASSWORD_MAX));
  QRV_CONTESTO(ctx, stato);
  if (auto r = db::permesso_verifica(ctx.connessione, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  return risposta_esito(db::utente_password_reimposta(ctx.connessione, id, nuova));
}

// ---- generic entities ----

RispostaComando entita_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(filtri, a.opzionale("filtri", leggi_valore));
  QRV_CONTESTO(ctx, stato);
  auto campi = campi_oggetto(filtri);
  if (!campi) return risposta_errore(campi.error());
  auto righe = db::entita_elenca_testo(ctx.connessione, tabella, *campi ? &**campi : nullptr);
  if (!righe) return risposta_errore(righe.error());
  return risposta_json_testo(std::move(righe->json));
}

RispostaComando entita_leggi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::entita_carica(ctx.connessione, tabella, id), [](const db::RigaJson& r) { return r; });
}

RispostaComando entita_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  QRV_CONTESTO(ctx, stato);
  auto campi = campi_oggetto(dati);
  if (!campi) return risposta_errore(campi.error());
  return risposta_esito(
      db::entita_crea_in_transazione(ctx.connessione, ctx.attore, tabella, campi->value_or(JsonOrdinato::object())),
      [](const db::RigaJson& r) { return r; });
}

RispostaComando entita_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  QRV_CONTESTO(ctx, stato);
  auto campi = campi_oggetto(dati);
  if (!campi) return risposta_errore(campi.error());
  return risposta_esito(
      db::entita_aggiorna_in_transazione(ctx.connessione, ctx.attore, tabella, id, campi->value_or(JsonOrdinato::object())),
      [](const db::RigaJson& r) { return r; });
}

RispostaComando entita_elimina(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::entita_elimina_in_transazione(ctx.connessione, ctx.attore, tabella, id));
}

RispostaComando storia_entita(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(id, a.intero("id"));
  QRV_CONTESTO(ctx, stato);
  if (auto r = db::tabella_verifica(tabella); !r) return risposta_errore(r.error());
  return risposta_esito(db::entita_storia_leggi(ctx.connessione, tabella, id), voci_storia_serializza);
}

// ---- versions ----

RispostaComando versione_salva(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(messaggio, a.testo("messaggio", TESTO_LUNGO_MAX));
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::versione_crea(ctx.connessione, ctx.attore, messaggio), db::esito_versione_json);
}

RispostaComando versioni_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(limite, a.opzionale("limite", leggi_intero));
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::versioni_leggi(ctx.connessione, limite.value_or(db::VERSIONI_LIMITE_PREDEFINITO)),
                        [](std::vector<db::VoceVersione> versioni) {
                          Json out = Json::array();
                          for (const auto& v : versioni) out.push_back(db::voce_versione_json(v));
                          return out;
                        });
}

RispostaComando versione_dettaglio(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(version_uid, a.testo("versionUid"));
  QRV_CONTESTO(ctx, stato);
  return risposta_esito(db::versione_storia_leggi(ctx.connessione, version_uid), voci_storia_serializza);
}

#undef QRV_CONTESTO

}  // namespace qrv::app::comandi
