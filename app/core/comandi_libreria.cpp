// Handlers of the device-library commands on the library file (file, devices, members, composite detail,
// documents), of the project composite's detail and of the link between project devices and the library.
// The bodies live in qrv-db/libreria; each handler reads its arguments, opens the library file itself (the
// library commands need no project and no signed-in user; the link commands pass the session gate first),
// runs the body and drops the connections before it answers.
#include "app/core/comandi.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "app/core/sessione.h"
#include "qrv-base/file.h"
#include "qrv-db/file_allegato.h"
#include "qrv-db/libreria/collegamento.h"
#include "qrv-db/libreria/dettaglio_composito.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/libreria/libreria_dispositivi.h"
#include "qrv-db/libreria/libreria_documenti.h"
#include "qrv-db/libreria/libreria_file.h"
#include "qrv-db/libreria/righe.h"
#include "qrv-db/libreria/scambio_csv.h"
#include "qrv-db/libreria/scambio_zip.h"

namespace qrv::app::comandi {

namespace {

// Runs `corpo` on a fresh connection to the library file; the connection is gone before the reply.
template <typename F>
auto su_libreria(StatoApp& stato, F corpo) -> decltype(corpo(std::declval<Connessione&>())) {
  // The path is resolved from the state on every call, so a library chosen by libreria_scegli
  // applies from the next command on. The return type is the body's own, so an open failure is
  // returned with fallisce into that same Esito type. The connection is local and is dropped when
  // the call returns.
  auto c = db::libreria_file_apri(libreria_percorso_risolvi(stato));
  if (!c) return fallisce(c.error());
  return corpo(*c);
}

// Passes the session gate, then opens the library file, and runs `corpo` on the project context and the
// library connection; both are gone before the reply.
template <typename F>
auto su_progetto_e_libreria(StatoApp& stato, F corpo)
    -> decltype(corpo(std::declval<ContestoProgetto&>(), std::declval<Connessione&>())) {
  // The project context is opened first, so a refusal at the session gate returns before the
  // library file is touched. When the library fails to open, the project context is released with
  // the error.
  auto ctx = progetto_contesto_apri(stato);
  if (!ctx) return fallisce(ctx.error());
  auto c = db::libreria_file_apri(libreria_percorso_risolvi(stato));
  if (!c) return fallisce(c.error());
  return corpo(*ctx, *c);
}

// Copies each row into an array in the order returned, and an empty vector gives an empty array.
// An error becomes an error reply instead.
RispostaComando righe_risposta(const Esito<std::vector<db::RigaJson>>& righe) {
  if (!righe) return risposta_errore(righe.error());
  JsonOrdinato out = JsonOrdinato::array();
  for (const auto& r : *righe) out.push_back(r);
  return risposta_json(out);
}

RispostaComando riga_risposta(const Esito<db::RigaJson>& riga) {
  if (!riga) return risposta_errore(riga.error());
  return risposta_json(*riga);
}

// The optional result is passed as it is to dettaglio_composito_json, so an empty optional is not
// treated as an error here.
RispostaComando dettaglio_risposta(const Esito<std::optional<calc::RisultatoMoon>>& r) {
  if (!r) return risposta_errore(r.error());
  return risposta_json(db::dettaglio_composito_json(*r));
}

// A path whose last name has no extension gets ".qrvlib"; any extension is kept. A path that names no
// file gets no name of its own: it is refused.
Esito<std::filesystem::path> con_estensione_libreria(const std::filesystem::path& percorso) {
  auto nome = percorso_nome_file(percorso);
  if (!nome) return fallisce(nome.error());
  // The search for a dot starts at index 1, so a leading dot alone does not count as an extension.
  // For example, "pumps" becomes "pumps.qrvlib", ".lib" becomes ".lib.qrvlib", and "pumps.db" is
  // kept unchanged.
  if (nome->string().find('.', 1) != std::string::npos) return percorso;
  std::filesystem::path out = percorso;
  out += ".qrvlib";
  return out;
}

}  // namespace

// ---- the library file ----

RispostaComando libreria_info(StatoApp& stato, const Argomenti&) {
  // Counting the devices proves that the file opens. The reply pairs the resolved path as text
  // with that count.
  auto n = su_libreria(stato, [](Connessione& c) { return db::libreria_dispositivi_conta(c); });
  if (!n) return risposta_errore(n.error());
  return risposta_da(info_libreria_serializza({libreria_percorso_risolvi(stato).string(), *n}));
}

RispostaComando libreria_scegli(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  // The checks run in this order: path validity, then the extension, then verification. Each
  // failure returns before any file is opened or any preference is changed.
  if (!percorso_libreria_valido(percorso)) return risposta_errore(errore_crea("file.invalid_path"));
  QRV_ESITO(con_estensione, con_estensione_libreria(percorso));
  // Kept absolute, as the checks judged it: the same file from any working folder.
  QRV_ESITO(scelto, db::libreria_percorso_verifica(con_estensione));
  // This opens the chosen file directly rather than through su_libreria. su_libreria resolves the
  // path from the state, which still names the previous library at this point. A file that cannot
  // be opened or counted leaves the preferences untouched.
  auto n = [&]() -> Esito<std::int64_t> {
    auto c = db::libreria_file_apri(scelto);
    if (!c) return fallisce(c.error());
    return db::libreria_dispositivi_conta(*c);
  }();
  if (!n) return risposta_errore(n.error());
  // The preference is changed in memory before the save is attempted, which is why a failed save
  // still leaves the new library in effect.
  stato.con_preferenze([&](Preferenze& p) { p.libreria = scelto; });
  // A failed save keeps the new library in memory for the rest of the run.
  if (auto r = preferenze_salva(stato); !r) return risposta_errore(r.error());
  return risposta_da(info_libreria_serializza({scelto.string(), *n}));
}

// ---- devices and members ----

RispostaComando libreria_elenco(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(filtro, a.opzionale("filtro", filtro_libreria_leggi));
  // A missing filter means a default FiltroLibreria.
  auto righe =
      su_libreria(stato, [&](Connessione& c) { return db::libreria_dispositivi_elenca(c, filtro.value_or(FiltroLibreria{})); });
  if (!righe) return risposta_errore(righe.error());
  // The rows come back already rendered as JSON text, so the text is moved into the reply and not
  // parsed again.
  return risposta_json_testo(std::move(righe->json));
}

RispostaComando libreria_leggi(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Devices and components share the generic row functions, and only the table name differs:
  // library_device here, library_component for members.
  return riga_risposta(su_libreria(stato, [&](Connessione& c) { return db::libreria_riga_richiedi(c, "library_device", id); }));
}

RispostaComando libreria_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  // The data is read as a plain value and converted with json_ordinato before it reaches the row
  // function.
  return riga_risposta(
      su_libreria(stato, [&](Connessione& c) { return db::libreria_riga_crea(c, "library_device", json_ordinato(dati)); }));
}

RispostaComando libreria_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return riga_risposta(su_libreria(
      stato, [&](Connessione& c) { return db::libreria_riga_aggiorna(c, "library_device", id, json_ordinato(dati)); }));
}

RispostaComando libreria_elimina(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Deletion uses a dedicated device function, not the generic row functions, and replies with
  // only the outcome.
  return risposta_esito(su_libreria(stato, [&](Connessione& c) { return db::libreria_dispositivo_elimina(c, id); }));
}

RispostaComando libreria_componenti(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(padre, a.intero("padre"));
  // Lists the members of the composite whose id is given as padre.
  return righe_risposta(su_libreria(stato, [&](Connessione& c) { return db::libreria_componenti_elenca(c, padre); }));
}

RispostaComando libreria_componente_crea(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return riga_risposta(
      su_libreria(stato, [&](Connessione& c) { return db::libreria_riga_crea(c, "library_component", json_ordinato(dati)); }));
}

RispostaComando libreria_componente_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return riga_risposta(su_libreria(
      stato, [&](Connessione& c) { return db::libreria_riga_aggiorna(c, "library_component", id, json_ordinato(dati)); }));
}

RispostaComando libreria_componente_elimina(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // Members are also deleted through a dedicated function, not the generic row ones.
  return risposta_esito(su_libreria(stato, [&](Connessione& c) { return db::libreria_componente_elimina(c, id); }));
}

RispostaComando libreria_dettaglio_composito(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // The composite detail is computed from the library file, and dispositivo_dettaglio_composito
  // computes it from the project.
  return dettaglio_risposta(
      su_libreria(stato, [&](Connessione& c) { return db::libreria_dettaglio_composito_esegui(c, id); }));
}

RispostaComando dispositivo_dettaglio_composito(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // The gate refuses a user deactivated since sign-in; reading needs no role.
  auto r = [&]() -> Esito<std::optional<calc::RisultatoMoon>> {
    // This opens the project context directly rather than using su_progetto_e_libreria, because
    // only the project connection is needed. The lambda is invoked at once, so the context is
    // released before the reply.
    auto ctx = progetto_contesto_apri(stato);
    if (!ctx) return fallisce(ctx.error());
    return db::dispositivo_dettaglio_composito_esegui(ctx->connessione, id);
  }();
  return dettaglio_risposta(r);
}

// ---- documents ----

RispostaComando libreria_documenti(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(device_id, a.intero("deviceId"));
  // The documents are listed for the library device given as deviceId.
  return righe_risposta(su_libreria(stato, [&](Connessione& c) { return db::libreria_documenti_elenca(c, device_id); }));
}

RispostaComando libreria_documento_carica(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(device_id, a.intero("deviceId"));
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  // The file is read before the library is opened, so a file that cannot be read changes nothing.
  auto file = db::file_allegato_leggi(percorso);
  if (!file) return risposta_errore(file.error());
  return riga_risposta(su_libreria(
      stato, [&](Connessione& c) { return db::libreria_documento_carica(c, device_id, *file, json_ordinato(dati)); }));
}

RispostaComando libreria_documento_aggiorna(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(dati, a.richiesto("dati", leggi_valore));
  return riga_risposta(
      su_libreria(stato, [&](Connessione& c) { return db::libreria_documento_aggiorna(c, id, json_ordinato(dati)); }));
}

RispostaComando libreria_documento_elimina(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return risposta_esito(su_libreria(stato, [&](Connessione& c) { return db::libreria_documento_elimina(c, id); }));
}

RispostaComando libreria_documento_esporta(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  QRV_ARG(percorso, a.percorso("percorso"));
  // Export and open receive the resolved library path instead of a connection from su_libreria.
  return risposta_esito(db::libreria_documento_esporta(libreria_percorso_risolvi(stato), id, percorso));
}

RispostaComando libreria_documento_apri(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  return risposta_esito(db::libreria_documento_apri(libreria_percorso_risolvi(stato), id));
}

// ---- ZIP exchange ----

RispostaComando libreria_esporta_zip(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(ids, a.opzionale("ids", leggi_lista_interi));
  auto m = su_libreria(stato, [&](Connessione& c) {
    // The product version is passed along with the export. A missing ids is forwarded as an empty
    // optional, and its meaning is left to the export body. The reply is the serialised manifest.
    return db::libreria_esporta_zip_esegui(c, percorso, ids, VERSIONE_PRODOTTO);
  });
  if (!m) return risposta_errore(m.error());
  return risposta_json(db::manifest_serializza(*m));
}

RispostaComando libreria_anteprima_zip(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  // The preview reads the archive with a connection to the library, and its result is serialised
  // as it is.
  auto r = su_libreria(stato, [&](Connessione& c) { return db::libreria_zip_leggi(c, percorso); });
  if (!r) return risposta_errore(r.error());
  return risposta_json(anteprima_zip_serializza(*r));
}

RispostaComando libreria_importa_zip(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(modo, a.richiesto("modo", leggi_enum<ModoImportZip>));
  // Only update maps to aggiorna, and any other mode maps to salta.
  const auto m = modo == ModoImportZip::update ? db::ModoZip::aggiorna : db::ModoZip::salta;
  auto r = su_libreria(stato, [&](Connessione& c) { return db::libreria_zip_importa(c, percorso, m); });
  if (!r) return risposta_errore(r.error());
  return risposta_json(esito_import_zip_serializza(*r));
}

// ---- CSV exchange ----

RispostaComando libreria_esporta_csv(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  auto n = su_libreria(stato, [&](Connessione& c) { return db::libreria_csv_esporta(c, percorso); });
  if (!n) return risposta_errore(n.error());
  // The export's result is returned as a single JSON value.
  return risposta_json(Json(*n));
}

RispostaComando libreria_importa_csv(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  // The CSV import runs on the library connection, and its outcome is serialised with
  // esito_import_csv_serializza.
  auto r = su_libreria(stato, [&](Connessione& c) { return db::libreria_csv_importa(c, percorso); });
  if (!r) return risposta_errore(r.error());
  return risposta_json(esito_import_csv_serializza(*r));
}

// ---- project devices and the library ----

RispostaComando dispositivo_da_libreria(StatoApp& stato, const Argomenti& a) {
  // The library device is named by its text uid, not by a numeric id. The reply is the value the
  // db call returns.
  QRV_ARG(library_uid, a.testo("libraryUid"));
  auto id = su_progetto_e_libreria(stato, [&](ContestoProgetto& ctx, Connessione& lib) {
    return db::dispositivo_da_libreria_esegui(ctx.connessione, lib, ctx.attore, library_uid);
  });
  if (!id) return risposta_errore(id.error());
  return risposta_json(Json(*id));
}

RispostaComando dispositivo_confronta_libreria(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  auto r = su_progetto_e_libreria(stato, [&](ContestoProgetto& ctx, Connessione& lib) {
    // The comparison takes both connections but no actor.
    return db::dispositivo_libreria_confronta(ctx.connessione, lib, id);
  });
  if (!r) return risposta_errore(r.error());
  return risposta_json(confronto_libreria_serializza(*r));
}

RispostaComando dispositivo_aggiorna_da_libreria(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  // The update from the library receives the actor and replies with only its outcome.
  return risposta_esito(su_progetto_e_libreria(stato, [&](ContestoProgetto& ctx, Connessione& lib) {
    return db::dispositivo_aggiorna_da_libreria_esegui(ctx.connessione, lib, ctx.attore, id);
  }));
}

RispostaComando dispositivo_importa_documenti(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(id, a.intero("id"));
  auto r = su_progetto_e_libreria(stato, [&](ContestoProgetto& ctx, Connessione& lib) {
    // The documents are imported from the library into the project device named by id, and the
    // reply summarises the import.
    return db::documenti_libreria_importa(ctx.connessione, lib, ctx.attore, id);
  });
  if (!r) return risposta_errore(r.error());
  return risposta_json(esito_import_documenti_serializza(*r));
}

}  // namespace qrv::app::comandi
