// Handlers of the core commands: version, preferences, session and sign-in, project files, users,
// generic entities and saved versions.
#include "app/core/comandi.h"
#include "app/core/progetto_file.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "app/core/utenti.h"
#include "qrv-base/testo.h"
#include "qrv-base/uuid.h"
#include "qrv-db/entita/entita.h"
#include "qrv-db/entita/modifiche.h"
#include "qrv-db/entita/registro.h"
#include "qrv-db/progetto/copia.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/utenti/password.h"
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

// The profile texts as stored: trimmed of Unicode white space; roles exactly as sent.
db::DatiUtente dati_utente_rifiniti(db::DatiUtente d) {
  auto rifinisci = [](std::string& t) { t = std::string(testo_trim(t)); };
  auto rifinisci_opz = [&](std::optional<std::string>& t) {
    if (t) rifinisci(*t);
    else t = std::string();
  };
  rifinisci(d.uid);
  rifinisci(d.nome);
  rifinisci_opz(d.email);
  rifinisci_opz(d.job_title);
  rifinisci_opz(d.department);
  rifinisci_opz(d.phone);
  return d;
}

std::vector<ValoreSql> valori_profilo(const db::DatiUtente& d) {
  return {d.uid, d.nome, *d.email, *d.job_title, *d.department, *d.phone, std::int64_t{d.attivo ? 1 : 0}};
}

// The fields of `filtri` or `dati`: none for null, the members of an object, "json.object_expected" else.
Esito<std::optional<db::RigaJson>> campi_oggetto(const std::optional<Json>& valore) {
  if (!valore || valore->is_null()) return std::optional<db::RigaJson>();
  if (!valore->is_object()) return fallisce(errore_crea("json.object_expected"));
  return std::optional<db::RigaJson>(json_ordinato(*valore));
}

JsonOrdinato righe_serializza(const std::vector<db::RigaJson>& righe) {
  JsonOrdinato out = JsonOrdinato::array();
  for (const auto& r : righe) out.push_back(r);
  return out;
}

Json voci_storia_serializza(const std::vector<db::VoceStoria>& voci) {
  Json out = Json::array();
  for (const auto& v : voci) out.push_back(db::voce_storia_json(v));
  return out;
}

}  // namespace

// ---- preferences and version ----

RispostaComando versione(StatoApp&, const Argomenti&) { return risposta_json(Json(std::string(VERSIONE_PROGRAMMA))); }

RispostaComando preferenze(StatoApp& stato, const Argomenti&) {
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

RispostaComando imposta_preferenze(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(lingua, a.opzionale("lingua", leggi_testo));
  QRV_ARG(tema, a.opzionale("tema", leggi_testo));
  QRV_ARG(libreria, a.opzionale("libreria", leggi_percorso));
  stato.con_preferenze([&](Preferenze& p) {
    if (lingua) p.lingua = *lingua;
    if (tema) p.tema = *tema;
    // Null counts as absent, so this command never returns the library to the default file.
    if (libreria) p.libreria = *libreria;
  });
  // A failed save keeps the new values in memory; the next successful save writes them.
  if (auto r = preferenze_salva(stato); !r) return risposta_errore(r.error());
  return risposta_da(preferenze_serializza(stato.preferenze_copia()));
}

// ---- session and sign-in ----

RispostaComando sessione(StatoApp& stato, const Argomenti&) {
  DatiSessione s = stato.sessione_copia();
  std::int64_t modifiche = 0;
  // Only with a user signed in is the file opened (with its upkeep) to count the unsaved changes.
  if (s.percorso_progetto && s.attore) {
    auto c = progetto_file_apri(*s.percorso_progetto);
    if (!c) return risposta_errore(c.error());
    auto n = db::modifiche_non_salvate_conta(*c);
    if (!n) return risposta_errore(n.error());
    modifiche = *n;
  }
  return risposta_da(sessione_serializza(s.percorso_progetto, s.attore, modifiche));
}

RispostaComando accedi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(uid_dato, a.testo("uid"));
  QRV_ARG(password, a.testo("password"));
  // Signing in needs an open project; a user already signed in does not prevent it.
  auto percorso = sessione_percorso_copia(stato);
  if (!percorso) return risposta_errore(percorso.error());
  auto c = progetto_file_apri(*percorso);
  if (!c) return risposta_errore(c.error());

  const std::string uid(testo_trim(uid_dato));
  auto st = c->prepara("SELECT id, display_name, global_uid, password_hash, active FROM user_profile WHERE user_uid = ?1");
  if (!st) return risposta_errore(st.error());
  if (auto r = st->lega(1, uid); !r) return risposta_errore(r.error());
  auto riga = st->passo();
  if (!riga) return risposta_errore(riga.error());

  // Every attempt is recorded on its own, and every refusal answers the same key whatever its reason.
  auto rifiuta = [&](std::string_view motivo) {
    if (auto r = db::accesso_registra(*c, uid, false, motivo); !r) return risposta_errore(r.error());
    return risposta_errore(errore_crea("auth.invalid_credentials"));
  };
  if (!*riga) return rifiuta("unknown_user");
  Attore attore;
  attore.id = st->intero(0);
  attore.uid = uid;
  attore.nome = st->testo(1);
  attore.global_uid = st->testo(2);
  std::optional<std::string> hash = st->testo_opz(3);
  bool attivo = st->intero(4) != 0;
  st->azzera();
  if (!attivo) return rifiuta("inactive");
  if (!password_verifica(hash, password)) return rifiuta("wrong_password");
  if (auto r = db::accesso_registra(*c, uid, true, ""); !r) return risposta_errore(r.error());
  auto ruoli = db::utente_ruoli_leggi(*c, attore.id);
  if (!ruoli) return risposta_errore(ruoli.error());
  attore.ruoli = std::move(*ruoli);

  stato.con_sessione([&](DatiSessione& s) { s.attore = attore_clona(attore); });
  return risposta_json(db::attore_json(attore));
}

RispostaComando esci(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) { s.attore.reset(); });
  return risposta_null();
}

RispostaComando cambia_password(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(attuale, a.testo("attuale"));
  QRV_ARG(nuova, a.testo("nuova"));
  QRV_CONTESTO(ctx, stato);
  // The new password's length is judged before the current one is looked at.
  if (auto r = db::password_nuova_verifica(nuova); !r) return risposta_errore(r.error());
  auto hash = ctx.connessione.testo_opzionale("SELECT password_hash FROM user_profile WHERE id = ?1", {ctx.attore.id});
  if (!hash) return risposta_errore(hash.error());
  if (!*hash || !password_verifica(**hash, attuale)) return risposta_errore(errore_crea("auth.wrong_current_password"));
  auto nuovo_hash = password_hash_crea(nuova);
  if (!nuovo_hash) return risposta_errore(nuovo_hash.error());
  // Password hashes never enter saved versions, so the row gets no change mark.
  auto r = ctx.connessione.esegui_con("UPDATE user_profile SET password_hash = ?2 WHERE id = ?1", {ctx.attore.id, *nuovo_hash});
  if (!r) return risposta_errore(r.error());
  return risposta_null();
}

// ---- project files ----

RispostaComando progetto_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(dati, a.richiesto("dati", nuovo_progetto_leggi));
  std::filesystem::path normalizzato = progetto_estensione_normalizza(percorso);
  auto c = progetto_file_crea(normalizzato, dati);
  if (!c) return risposta_errore(c.error());
  { Connessione chiusa = std::move(*c); }  // closed before the session changes
  progetto_sessione_apri(stato, normalizzato);
  return risposta_null();
}

RispostaComando progetto_apri(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  // The path is used as given: no extension is added or tested.
  auto c = progetto_file_apri(percorso);
  if (!c) return risposta_errore(c.error());
  { Connessione chiusa = std::move(*c); }
  progetto_sessione_apri(stato, percorso);
  return risposta_null();
}

RispostaComando progetto_chiudi(StatoApp& stato, const Argomenti&) {
  stato.con_sessione([](DatiSessione& s) {
    s.percorso_progetto.reset();
    s.attore.reset();
  });
  return risposta_null();
}

RispostaComando progetto_esporta_copia(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_CONTESTO(ctx, stato);
  std::filesystem::path normalizzato = progetto_estensione_normalizza(percorso);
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
  return risposta_esito(utenti_con_ruoli_elenca(ctx.connessione),
                        [](const std::vector<UtenteConRuoli>& u) { return lista_serializza(u, utente_con_ruoli_serializza); });
}

RispostaComando utente_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati_dati, a.richiesto("dati", dati_utente_leggi));
  QRV_ARG(password, a.testo("password"));
  QRV_CONTESTO(ctx, stato);
  Connessione& c = ctx.connessione;
  if (auto r = db::permesso_verifica(c, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  db::DatiUtente dati = dati_utente_rifiniti(dati_dati);
  if (auto r = db::utente_dati_verifica(dati); !r) return risposta_errore(r.error());
  if (auto r = db::password_nuova_verifica(password); !r) return risposta_errore(r.error());
  auto occupato = db::utente_uid_libero(c, dati.uid, std::nullopt);
  if (!occupato) return risposta_errore(occupato.error());
  if (*occupato) return risposta_errore(errore_crea("user.uid_taken").con("uid", dati.uid));
  auto hash = password_hash_crea(password);
  if (!hash) return risposta_errore(hash.error());
  auto id = in_transazione(c, [&]() -> Esito<std::int64_t> {
    std::vector<ValoreSql> valori{uuid_v7_genera()};
    for (auto& v : valori_profilo(dati)) valori.push_back(std::move(v));
    valori.insert(valori.end() - 1, *hash);
    auto r = c.esegui_con(
        "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, department, phone, password_hash, active)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        valori);
    if (!r) return fallisce(r.error());
    std::int64_t nuovo = db::ultimo_id_inserito(c);
    if (auto m = entita_segna_modificata(c, "user_profile", nuovo); !m) return fallisce(m.error());
    if (auto m = db::utente_ruoli_imposta(c, nuovo, dati.ruoli); !m) return fallisce(m.error());
    return nuovo;
  });
  return risposta_esito(id, [](std::int64_t n) { return Json(n); });
}

RispostaComando utente_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati_dati, a.richiesto("dati", dati_utente_leggi));
  QRV_CONTESTO(ctx, stato);
  Connessione& c = ctx.connessione;
  if (auto r = db::permesso_verifica(c, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  db::DatiUtente dati = dati_utente_rifiniti(dati_dati);
  if (auto r = db::utente_dati_verifica(dati); !r) return risposta_errore(r.error());
  auto occupato = db::utente_uid_libero(c, dati.uid, id);
  if (!occupato) return risposta_errore(occupato.error());
  if (*occupato) return risposta_errore(errore_crea("user.uid_taken").con("uid", dati.uid));
  auto r = in_transazione(c, [&]() -> EsitoVuoto {
    std::vector<ValoreSql> valori{id};
    for (auto& v : valori_profilo(dati)) valori.push_back(std::move(v));
    auto cambiate = c.esegui_con(
        "UPDATE user_profile SET user_uid = ?2, display_name = ?3, email = ?4, job_title = ?5,\n"
        "department = ?6, phone = ?7, active = ?8\n"
        "WHERE id = ?1",
        valori);
    if (!cambiate) return fallisce(cambiate.error());
    if (*cambiate == 0) return fallisce(errore_crea("user.not_found"));
    if (auto m = entita_segna_modificata(c, "user_profile", id); !m) return m;
    if (auto m = db::utente_ruoli_imposta(c, id, dati.ruoli); !m) return m;
    auto amministratori = db::amministratori_attivi_conta(c);
    if (!amministratori) return fallisce(amministratori.error());
    if (*amministratori == 0) return fallisce(errore_crea("user.last_admin"));
    return {};
  });
  if (!r) return risposta_errore(r.error());
  // The change is committed: from here on nothing is reported as a failure. The signed-in user follows
  // the update of their own account; should the list not be readable, the session keeps its copy and
  // every later check reads the file anyway.
  auto utenti = utenti_con_ruoli_elenca(c);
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
  QRV_ARG(nuova, a.testo("nuova"));
  QRV_CONTESTO(ctx, stato);
  if (auto r = db::permesso_verifica(ctx.connessione, ctx.attore.id, SOLO_AMMINISTRATORE); !r) return risposta_errore(r.error());
  if (auto r = db::password_nuova_verifica(nuova); !r) return risposta_errore(r.error());
  auto hash = password_hash_crea(nuova);
  if (!hash) return risposta_errore(hash.error());
  auto cambiate = ctx.connessione.esegui_con("UPDATE user_profile SET password_hash = ?2 WHERE id = ?1", {id, *hash});
  if (!cambiate) return risposta_errore(cambiate.error());
  if (*cambiate == 0) return risposta_errore(errore_crea("user.not_found"));
  return risposta_null();
}

// ---- generic entities ----

RispostaComando entita_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(tabella, a.testo("tabella"));
  QRV_ARG(filtri, a.opzionale("filtri", leggi_valore));
  QRV_CONTESTO(ctx, stato);
  auto campi = campi_oggetto(filtri);
  if (!campi) return risposta_errore(campi.error());
  return risposta_esito(db::entita_elenca(ctx.connessione, tabella, *campi ? &**campi : nullptr), righe_serializza);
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
  QRV_ARG(messaggio, a.testo("messaggio"));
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
