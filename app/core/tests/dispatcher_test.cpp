// Tests through the dispatcher entry, as the shell calls it: the exact command set, exact matching of
// names, argument kinds and their plain refusal texts, the argument records, the error value, and the
// preference, version and session commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <span>

#include "app/core/comandi.h"
#include "app/core/richiesta.h"
#include "app/core/stato.h"
#include "qrv-base/file.h"
#include "qrv-base/limiti.h"
#include "app/core/tests/supporto.h"
#include "qrv-db/progetto/progetto_file.h"

using namespace qrv;
using namespace qrv::app;
namespace fs = std::filesystem;
using Tipo = RispostaComando::Tipo;

namespace {

// The command set as the front end knows it, written out independently of the dispatcher's table.
const std::set<std::string> NOMI_ATTESI = {
    "versione", "preferenze", "imposta_preferenze", "progetto_crea", "progetto_apri", "progetto_chiudi",
    "progetto_esporta_copia", "sessione", "accedi", "esci", "cambia_password", "utenti_elenco", "utente_crea",
    "utente_aggiorna", "utente_reimposta_password", "entita_elenco", "entita_leggi", "entita_crea",
    "entita_aggiorna", "entita_elimina", "storia_entita", "versione_salva", "versioni_elenco", "versione_dettaglio",
    "sif_anteprima_calcolo", "sif_calcola_verifica", "sif_verifica_aggiorna", "sif_verifica_approva",
    "sif_verifica_revoca", "sif_validazione_stato", "sif_prossimo_codice", "sif_da_matrice", "ce_matrice_copia",
    "sif_copia", "hazop_promuovi", "lopa_valuta", "libreria_info", "libreria_scegli", "libreria_elenco",
    "libreria_leggi", "libreria_crea", "libreria_aggiorna", "libreria_elimina", "libreria_componenti",
    "libreria_dettaglio_composito", "libreria_componente_crea", "libreria_componente_aggiorna",
    "libreria_componente_elimina", "libreria_documenti", "libreria_documento_carica", "libreria_documento_aggiorna",
    "libreria_documento_elimina", "libreria_documento_esporta", "libreria_documento_apri", "libreria_esporta_zip",
    "libreria_anteprima_zip", "libreria_importa_zip", "libreria_esporta_csv", "libreria_importa_csv",
    "dispositivo_da_libreria", "dispositivo_dettaglio_composito", "dispositivo_confronta_libreria",
    "dispositivo_importa_documenti", "dispositivo_aggiorna_da_libreria", "documento_dettaglio", "documento_crea",
    "documento_aggiorna", "documento_imposta_sif", "documento_imposta_hazard", "documento_carica_file",
    "documento_esporta_file", "documento_apri_file", "documento_transizione", "documento_accessi",
    "srs_sif_disponibili", "srs_crea_da_sif", "srs_campi_da_completare", "srs_completa", "srs_aggiorna",
    "srs_transizione", "srs_dati_sif", "srs_risolvi_commento", "srs_allegato_crea", "srs_allegato_sostituisci",
    "srs_allegato_esporta", "srs_allegato_apri", "docmd_leggi", "docmd_salva", "docmd_espandi", "docmd_transizione",
    "docmd_ripristina_modello", "docmd_segnaposti", "moc_transizione", "moc_prossimo_numero", "bypass_chiudi",
    "guasto_chiudi", "esercizio_statistiche", "registri2_riepilogo", "fsa_indipendenza", "programma_transizione",
    "programma_nuova_versione", "validazione_strumento", "report_sezioni", "report_stampe_standard",
    "report_componi", "report_salva", "report_imposta_logo", "excel_esporta", "sync_stato", "sync_pubblica",
    "sync_collega", "sync_push", "sync_anteprima_pull", "sync_applica_pull", "sync_clona", "norvik_anteprima",
    "norvik_importa", "progetto_crea_esempio",
};

// The commands that work without an open project or a signed-in user.
const std::set<std::string> SENZA_SESSIONE = {
    "versione", "preferenze", "imposta_preferenze", "progetto_crea", "progetto_apri", "progetto_chiudi", "sessione",
    "accedi", "esci", "libreria_info", "libreria_scegli", "libreria_elenco", "libreria_leggi", "libreria_crea",
    "libreria_aggiorna", "libreria_elimina", "libreria_componenti", "libreria_dettaglio_composito",
    "libreria_componente_crea", "libreria_componente_aggiorna", "libreria_componente_elimina", "libreria_documenti",
    "libreria_documento_carica", "libreria_documento_aggiorna", "libreria_documento_elimina",
    "libreria_documento_esporta", "libreria_documento_apri", "libreria_esporta_zip", "libreria_anteprima_zip",
    "libreria_importa_zip", "libreria_esporta_csv", "libreria_importa_csv", "docmd_segnaposti",
    "validazione_strumento", "report_stampe_standard", "sync_clona", "norvik_anteprima", "norvik_importa",
    "progetto_crea_esempio"};

// A SIF command's body refusing an id the template project does not hold: proof that the id reached it.
std::string non_trovato(std::string_view entita, std::string_view id) {
  // Builds the exact error text the SIF commands return for an unknown id. The id is spliced in
  // unquoted, so it must be the JSON integer text the command echoes: for example,
  // non_trovato("sif", "-1") gives {"key":"db.not_found","params":{"entity":"sif","id":-1}}, and
  // it is compared byte for byte with the reply.
  return R"({"key":"db.not_found","params":{"entity":")" + std::string(entita) + R"(","id":)" + std::string(id) + "}}";
}

// Each test gets its own temporary folder, a fresh copy of the template project and a StatoApp
// whose config folder is that same folder. Preferences that a command saves can therefore be read
// back from cartella_/preferenze.json, and a later test never sees them.
class Dispatcher : public ::testing::Test {
 protected:
  // The template project is built once for the whole suite and only copied per test, which keeps
  // the per-test setup to a file copy.
  static void SetUpTestSuite() { prova::ModelloProgetto::crea("qrv-disp"); }
  static void TearDownTestSuite() { prova::ModelloProgetto::rimuovi(); }

  void SetUp() override {
    cartella_ = prova::cartella_temporanea("qrv-disp");
    progetto_ = prova::ModelloProgetto::copia_in(cartella_);
    // The config folder is the test folder itself. This is why the preference tests read
    // preferenze.json and call preferenze_carica on cartella_.
    stato_ = stato_per_cartella(cartella_);
    // Most tests reach past the session gate: a project open and a user signed in.
    stato_->con_sessione([&](DatiSessione& s) {
      s.percorso_progetto = progetto_;
      // The actor is set straight into the session, not obtained by signing in. These exact fields
      // reappear in the `sessione` reply checked at the end of this file.
      s.attore = Attore{1, "admin", "Administrator", "g-admin", {"amministratore"}};
    });
  }
  // Removes the whole folder, including projects created and preferences saved by the test.
  void TearDown() override { fs::remove_all(cartella_); }

  // An empty optional means the dispatcher did not recognise the name. Any reply at all, even a
  // refusal, means the command was found.
  std::optional<RispostaComando> invia(std::string_view nome, std::string_view argomenti = "{}") {
    auto j = json_analizza(argomenti);
    EXPECT_TRUE(j) << argomenti;
    // If the argument text does not parse, a failure is recorded and an empty object is sent
    // instead, so the dispatch still happens and its outcome still shows.
    return comando_instrada(*stato_, nome, j ? *j : Json::object());
  }
  // The reply of a known command, checked for its kind.
  std::string risposta(std::string_view nome, std::string_view argomenti, Tipo tipo) {
    // Goes through invia, so a malformed argument text fails the test here as well.
    auto r = invia(nome, argomenti);
    if (!r) {
      // An unknown command yields an empty text, so the caller's comparison of the text fails too,
      // next to this message.
      ADD_FAILURE() << nome << " was not dispatched";
      return "";
    }
    // The kinds are compared as integers so that gtest can print them when they differ.
    EXPECT_EQ(static_cast<int>(r->tipo), static_cast<int>(tipo)) << nome << " " << argomenti << " -> " << r->testo;
    return r->testo;
  }
  // Expects a json reply, the successful result of a command's work.
  std::string ok(std::string_view n, std::string_view a = "{}") { return risposta(n, a, Tipo::json); }
  // Expects an errore reply: the JSON error value with a "key" (and optional "params") that a
  // command's work or the session gate returns.
  std::string errore(std::string_view n, std::string_view a = "{}") { return risposta(n, a, Tipo::errore); }
  // Expects a testo reply: the plain refusal text produced while the arguments are read, before
  // any work runs.
  std::string rifiuto(std::string_view n, std::string_view a = "{}") { return risposta(n, a, Tipo::testo); }

  // A table of argument records: each accepted one reaches the command's work, each refused one is
  // answered with the plain text that ends in the expected reason.
  struct CasoRecord {
    const char* comando;
    const char* argomenti;
    // Compared with *motivo == 0, so the empty literal, not a null pointer, marks an accepted
    // case.
    const char* motivo;  // empty: accepted
  };
  // `lavoro`: what an accepted record gets from the command's work (by default, anything but a refusal).
  void controlla(std::span<const CasoRecord> casi, std::function<std::string(const CasoRecord&)> lavoro = nullptr) {
    // Cases run in table order against the same session, so a case that changes state would affect
    // the ones after it.
    for (const auto& c : casi) {
      auto r = invia(c.comando, c.argomenti);
      // An ASSERT inside a void helper returns from controlla, so the remaining cases of the table
      // are not run.
      ASSERT_TRUE(r);
      // With a `lavoro` function, an accepted case must match its text exactly, whatever the reply
      // kind.
      if (*c.motivo == 0 && lavoro) {
        EXPECT_EQ(r->testo, lavoro(c)) << c.argomenti;
      } else if (*c.motivo == 0) {
        // Without one, an accepted case only has to avoid the refusal kind. An error from the
        // work, such as an unknown id in the template project, still proves that the arguments
        // were read.
        EXPECT_NE(r->tipo, Tipo::testo) << c.argomenti << " -> " << r->testo;
      } else {
        EXPECT_EQ(r->tipo, Tipo::testo) << c.argomenti;
        // Only the start and the end are checked, so the key named between the backticks is not
        // compared. For example, the report case "missing field `id`" must begin with "invalid
        // args `" and end with "for command `report_componi`: missing field `id`".
        std::string atteso = std::string("for command `") + c.comando + "`: " + c.motivo;
        EXPECT_TRUE(r->testo.starts_with("invalid args `") && r->testo.ends_with(atteso)) << r->testo << "\n" << atteso;
      }
    }
  }

  fs::path cartella_;
  fs::path progetto_;
  std::unique_ptr<StatoApp> stato_;
};

// Arguments for every kind a command may require, so that each reaches its work.
Json argomenti_pieni(const std::string& comando) {
  // A single object with a value for every key that any command reads. Unknown keys are ignored,
  // as a later test shows, so each command finds its own keys here and passes argument reading.
  // Its paths and ids only need the right kind, since the session gate answers before any work.
  Json a = *json_analizza(R"({"sifId":1,"id":1,"dati":{},"nuovo":"in_progress","ceMatrixId":1,"entryId":1,
    "scenarioId":1,"percorso":"/tmp/x","filtro":null,"padre":1,"deviceId":1,"modo":"skip","libraryUid":"u",
    "ids":[1],"destinazione":"/tmp/y","azione":"review","lingua":"en","campi":[],"statoCommento":"open",
    "srsId":1,"tipo":"fsmp","data":"2026-01-01","selezione":{},"risoluzioni":[],"escludi":[],"cartella":"/tmp/h",
    "uid":"admin","password":"x","attuale":"a","nuova":"b","tabella":"hazard","messaggio":"m","versionUid":"v"})");
  // The actions whose names differ from command to command.
  if (comando == "moc_transizione") a["azione"] = "approve";
  // The program variants are verify, test, release and supersede, so "review" would be refused
  // before the gate is reached.
  if (comando == "programma_transizione") a["azione"] = "verify";
  return a;
}

}  // namespace

TEST_F(Dispatcher, KnowsExactlyTheCommandSet) {
  std::set<std::string> tabella;
  // Collecting into a set drops repeated names, so the count that follows is the number of
  // distinct names in the table.
  for (const auto& v : comandi_tabella()) tabella.insert(std::string(v.nome));
  EXPECT_EQ(tabella.size(), 118u);
  EXPECT_EQ(tabella, NOMI_ATTESI);
  // Each expected name is sent with empty arguments. Only recognition is checked, so a refusal for
  // a missing key also counts.
  for (const auto& n : NOMI_ATTESI) EXPECT_TRUE(invia(n).has_value()) << n;
}

TEST_F(Dispatcher, MatchesNamesExactlyOnTheirBytes) {
  // The names differ from real ones only by case, surrounding spaces, a trailing newline or
  // underscore, a missing or extra last character, or a non-ASCII last letter. Each must be
  // unknown, so matching is exact and nothing is normalised.
  const char* rifiutati[] = {"Esci",   "ESCI", " esci", "esci ", "esc",    "",
                             "esci\n", "esc\xC3\xAC", "dispositivo_aggiorna_da_libreriaX",
                             "abcdefghijklmnopqrstuvwxyzabcdefg", "versione_", "Versione"};
  // Each view is built from a C string, so the empty literal gives an empty name.
  for (std::string_view n : rifiutati) EXPECT_FALSE(invia(n).has_value()) << n;
  // A five-byte name whose last byte is NUL. A comparison that stopped at the first NUL would take
  // it for "esci", so this checks that the full length is matched.
  EXPECT_FALSE(comando_instrada(*stato_, std::string_view("esci\0", 5), Json::object()).has_value());
  EXPECT_TRUE(invia("esci").has_value());
  // The same long name with one extra "X" was refused above. This shows that the exact name still
  // dispatches.
  EXPECT_TRUE(invia("dispositivo_aggiorna_da_libreria", R"({"id":1})").has_value());
  // This text is what a caller shows for an unrecognised name. The name is echoed as given, with
  // no case folding.
  EXPECT_EQ(comando_sconosciuto_testo("Esci"), "Command Esci not found");
  // A long name is echoed cut, as error parameters are.
  const std::string lungo(2 << 20, 'x');
  EXPECT_FALSE(invia(lungo).has_value());
  // The echo keeps PARAMETRO_ERRORE_MAX characters followed by an ellipsis (U+2026), the same cut
  // that argument refusals use.
  EXPECT_EQ(comando_sconosciuto_testo(lungo), "Command " + std::string(PARAMETRO_ERRORE_MAX, 'x') + "\u2026 not found");
}

TEST_F(Dispatcher, RefusalsEchoALongValueCutAsTheCommandName) {
  const std::string taglio = std::string(PARAMETRO_ERRORE_MAX, 'y') + "\u2026";
  // 8 << 20 is 8,388,608 bytes of 'y', inside a JSON string that also has to pass the parser.
  const std::string lungo(8 << 20, 'y');
  struct Caso {
    std::string comando, argomenti, atteso;
  };
  const Caso casi[] = {
      {"entita_leggi", R"({"tabella":"hazard","id":")" + lungo + "\"}",
       "invalid args `id` for command `entita_leggi`: invalid type: string \"" + taglio + "\", expected i64"},
      {"libreria_importa_zip", R"({"percorso":"/z","modo":")" + lungo + "\"}",
       "invalid args `modo` for command `libreria_importa_zip`: unknown variant `" + taglio +
           "`, expected one of `skip`, `update`"},
      {"libreria_importa_zip", R"({"percorso":"/z","modo":{")" + lungo + "\":null}}",
       "invalid args `modo` for command `libreria_importa_zip`: unknown variant `" + taglio +
           "`, expected one of `skip`, `update`"},
      // A short text still goes out whole.
      {"entita_leggi", R"({"tabella":"hazard","id":"é"})",
       "invalid args `id` for command `entita_leggi`: invalid type: string \"é\", expected i64"},
  };
  // A variant name given as the single key of a map is cut exactly like one given as a string, so
  // both long cases produce the same text.
  for (const auto& c : casi) EXPECT_EQ(rifiuto(c.comando, c.argomenti), c.atteso) << c.comando;
  // A multi-byte text is cut on whole characters.
  std::string accentato;
  // 300 two-byte UTF-8 characters. The expected text assumes that PARAMETRO_ERRORE_MAX is below
  // 300, otherwise there would be no cut and no ellipsis.
  for (int i = 0; i < 300; ++i) accentato += "é";
  std::string atteso_accentato;
  // The expectation holds PARAMETRO_ERRORE_MAX characters, which is twice that many bytes. So the
  // bound counts characters, and a cut never splits a two-byte sequence.
  for (std::size_t i = 0; i < PARAMETRO_ERRORE_MAX; ++i) atteso_accentato += "é";
  EXPECT_EQ(rifiuto("entita_leggi", R"({"tabella":"hazard","id":")" + accentato + "\"}"),
            "invalid args `id` for command `entita_leggi`: invalid type: string \"" + atteso_accentato +
                "\u2026\", expected i64");
}

TEST_F(Dispatcher, SessionGateComesAfterTheArgumentsAndBeforeTheWork) {
  // Resets the session to its empty value: no project path and no actor.
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  // No project and nobody signed in: the project is named first, without params.
  EXPECT_EQ(errore("sif_copia", R"({"sifId":5})"), R"({"key":"project.none_open"})");
  // With no session, a wrongly typed argument is still answered with the argument refusal rather
  // than project.none_open. So arguments are read before the gate.
  EXPECT_EQ(rifiuto("sif_copia", R"({"sifId":5.0})"), "invalid args `sifId` for command `sif_copia`: invalid type: floating point `5.0`, expected i64");
  for (const auto& n : NOMI_ATTESI) {
    if (SENZA_SESSIONE.contains(n)) continue;
    // The full arguments pass reading for every gated command, so the answer comes from the gate
    // alone, and the same key is returned for all of them.
    EXPECT_EQ(risposta(n, json_scrivi(argomenti_pieni(n)), Tipo::errore), R"({"key":"project.none_open"})") << n;
  }
  // `accedi` is not gated, yet without a project its own work answers with the same key.
  EXPECT_EQ(errore("accedi", R"({"uid":"admin","password":"x"})"), R"({"key":"project.none_open"})");

  // A project open, nobody signed in (as after `esci`).
  stato_->con_sessione([](DatiSessione& s) { s.percorso_progetto = "/progetti/prova.quorvel"; });
  for (const auto& n : NOMI_ATTESI) {
    if (SENZA_SESSIONE.contains(n)) continue;
    EXPECT_EQ(risposta(n, json_scrivi(argomenti_pieni(n)), Tipo::errore), R"({"key":"auth.not_logged_in"})") << n;
  }
  // The gate only reads the session.
  DatiSessione dopo = stato_->sessione_copia();
  EXPECT_EQ(dopo.percorso_progetto, fs::path("/progetti/prova.quorvel"));
  // Checks that no command in the loop signed anyone in or cleared the path.
  EXPECT_FALSE(dopo.attore);
}

TEST_F(Dispatcher, IntegerArgumentKinds) {
  struct Caso {
    const char* valore;
    const char* motivo;  // empty: accepted and the command reaches its work
  } casi[] = {
      {"5", ""},
      {"0", ""},
      {"-1", ""},
      {"9223372036854775807", ""},
      {"-9223372036854775808", ""},
      {"5.0", "invalid type: floating point `5.0`, expected i64"},
      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"\"5\"", "invalid type: string \"5\", expected i64"},
      {"true", "invalid type: boolean `true`, expected i64"},
      {"null", "invalid type: null, expected i64"},
      {"[1]", "invalid type: sequence, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e18`, expected i64"},
  };
  // Each value is spliced as raw JSON text after "sifId", so strings, booleans, null and arrays
  // reach the reader as those types.
  for (const auto& c : casi) {
    std::string args = std::string(R"({"sifId":)") + c.valore + "}";
    if (*c.motivo == 0) {
      // Accepted values reach the command's body, which cannot find the id and echoes it. For
      // example, "-9223372036854775808" comes back as that same text, so the full i64 range
      // survives reading.
      EXPECT_EQ(errore("sif_copia", args), non_trovato("sif", c.valore)) << c.valore;
    } else {
      // 9223372036854775808 (2^63) is reported as an integer out of range. One below the minimum
      // is reported as a floating point, -9.223372036854776e18, and "1e3" as 1000.0. The reason
      // names the form in which the parser held the value.
      EXPECT_EQ(rifiuto("sif_copia", args), std::string("invalid args `sifId` for command `sif_copia`: ") + c.motivo);
    }
  }
  // A missing key has its own text form, "command X missing required key Y", with no "invalid
  // args" prefix.
  EXPECT_EQ(rifiuto("sif_copia"), "command sif_copia missing required key sifId");
}

TEST_F(Dispatcher, TextPathBooleanListAndOptionalKinds) {
  // Text and path: a JSON string only, null refused.
  EXPECT_EQ(rifiuto("accedi", R"({"uid":null,"password":"x"})"),
            "invalid args `uid` for command `accedi`: invalid type: null, expected a string");
  EXPECT_EQ(rifiuto("accedi", R"({"uid":7})"), "invalid args `uid` for command `accedi`: invalid type: integer `7`, expected a string");
  // The uid is accepted, so the refusal moves on to the next required key, password.
  EXPECT_EQ(rifiuto("accedi", R"({"uid":"a"})"), "command accedi missing required key password");
  EXPECT_EQ(rifiuto("progetto_apri", R"({"percorso":["/a"]})"),
            "invalid args `percorso` for command `progetto_apri`: invalid type: sequence, expected path string");
  // Boolean: true or false only.
  EXPECT_EQ(rifiuto("documento_dettaglio", R"({"id":1,"registraVista":1})"),
            "invalid args `registraVista` for command `documento_dettaglio`: invalid type: integer `1`, expected a boolean");
  // A null boolean and a missing one both count as no value, so both reach the body, which finds
  // no document 1.
  EXPECT_EQ(errore("documento_dettaglio", R"({"id":1,"registraVista":null})"), non_trovato("document", "1"));
  EXPECT_EQ(errore("documento_dettaglio", R"({"id":1})"), non_trovato("document", "1"));
  // Optional integer: missing and null are no value, anything else must be an integer.
  EXPECT_EQ(ok("versioni_elenco", R"({"limite":null})"), "[]");
  EXPECT_EQ(ok("versioni_elenco"), "[]");
  EXPECT_EQ(rifiuto("versioni_elenco", R"({"limite":"10"})"),
            "invalid args `limite` for command `versioni_elenco`: invalid type: string \"10\", expected i64");
  // Optional list of integers.
  // (accepted: the work then fails on the folder that does not exist)
  for (const char* a : {R"({"percorso":"/qrv-manca/x.zip"})", R"({"percorso":"/qrv-manca/x.zip","ids":null})",
                        R"({"percorso":"/qrv-manca/x.zip","ids":[]})"}) {
    // All three forms of `ids` pass reading. The error then comes from the work, because the
    // folder /qrv-manca does not exist.
    EXPECT_TRUE(errore("libreria_esporta_zip", a).starts_with(R"({"key":"io.invalid_path")")) << a;
  }
  EXPECT_EQ(rifiuto("libreria_esporta_zip", R"({"percorso":"/x.zip","ids":"1,2"})"),
            "invalid args `ids` for command `libreria_esporta_zip`: invalid type: string \"1,2\", expected a sequence");
  EXPECT_EQ(rifiuto("libreria_esporta_zip", R"({"percorso":"/x.zip","ids":[1,2.5]})"),
            "invalid args `ids` for command `libreria_esporta_zip`: invalid type: floating point `2.5`, expected i64");
  // A required JSON value may be null but not missing.
  EXPECT_EQ(errore("entita_crea", R"({"tabella":"hazard","dati":null})"), R"({"key":"validation.required","params":{"field":"hazard_id"}})");
  EXPECT_EQ(rifiuto("entita_crea", R"({"tabella":"hazard"})"), "command entita_crea missing required key dati");
}

TEST_F(Dispatcher, ArgumentsAreReadInOrderAndStopAtTheFirstFault) {
  // The arguments of another command: refused for the first missing argument, later ones unread.
  EXPECT_EQ(rifiuto("utente_aggiorna", R"({"sifId":1})"), "command utente_aggiorna missing required key id");
  // `dati` is also wrong, but only the fault in `id` is reported, because reading stops at the
  // first fault.
  EXPECT_EQ(rifiuto("utente_aggiorna", R"({"id":"x","dati":5})"),
            "invalid args `id` for command `utente_aggiorna`: invalid type: string \"x\", expected i64");
  // Unknown keys are ignored; a member "stato" is not read.
  EXPECT_EQ(errore("sif_copia", R"({"sifId":1,"stato":"x","altro":[1]})"), non_trovato("sif", "1"));
  // Arguments that are not an object: refused naming the command and the key looked for.
  auto r = comando_instrada(*stato_, "sif_copia", Json("bytes"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tipo, Tipo::testo);
  EXPECT_EQ(r->testo, "invalid args `sifId` for command `sif_copia`: invalid type: string \"bytes\", expected a map");
}

TEST_F(Dispatcher, RecordArgumentsOfTheCoreCommands) {
  // NuovoProgetto: every member optional text; null refused; other keys ignored.
  EXPECT_EQ(errore("progetto_crea", R"({"percorso":"/p","dati":{"name":"A","x":1}})"), R"({"key":"project.code_required"})");
  EXPECT_EQ(rifiuto("progetto_crea", R"({"percorso":"/p","dati":{"name":"A","client":null}})"),
            "invalid args `dati` for command `progetto_crea`: invalid type: null, expected a string");
  EXPECT_EQ(rifiuto("progetto_crea", R"({"percorso":"/p","dati":"A"})"),
            "invalid args `dati` for command `progetto_crea`: invalid type: string \"A\", expected struct NuovoProgetto");
  // DatiUtente: object or array of at most eight fields, typed.
  // Read as display name, e-mail and login name, the rest at their defaults: the body then misses the roles.
  EXPECT_EQ(errore("utente_crea", R"({"dati":["Mario","m@x","mrossi"],"password":"pass"})"), R"({"key":"user.roles_required"})");
  // Nine elements are one more than the eight fields of DatiUtente, so the array is refused by
  // length.
  EXPECT_EQ(rifiuto("utente_crea", R"({"dati":[1,2,3,4,5,6,7,8,9],"password":"pass"})"),
            "invalid args `dati` for command `utente_crea`: invalid length 9, expected struct DatiUtente with 8 elements");
  EXPECT_EQ(rifiuto("utente_crea", R"({"dati":{"attivo":"si"},"password":"pass"})"),
            "invalid args `dati` for command `utente_crea`: invalid type: string \"si\", expected a boolean");
  EXPECT_EQ(rifiuto("utente_crea", R"({"dati":{"ruoli":["amministratore",null]},"password":"pass"})"),
            "invalid args `dati` for command `utente_crea`: invalid type: null, expected a string");
  EXPECT_EQ(rifiuto("utente_crea", R"({"dati":7,"password":"pass"})"),
            "invalid args `dati` for command `utente_crea`: invalid type: integer `7`, expected struct DatiUtente");
  // DatiChecklist: required for the update, optional for the approval.
  EXPECT_EQ(rifiuto("sif_verifica_aggiorna", R"({"id":1,"dati":null})"),
            "invalid args `dati` for command `sif_verifica_aggiorna`: invalid type: null, expected struct DatiChecklist");
  // A null checklist is accepted for the approval, which then fails on the missing verification
  // with id 1.
  EXPECT_EQ(errore("sif_verifica_approva", R"({"id":1,"dati":null})"), non_trovato("sil_verification", "1"));
  EXPECT_EQ(rifiuto("sif_verifica_approva", R"({"id":1,"dati":{"deviceDataConfirmed":"yes"}})"),
            "invalid args `dati` for command `sif_verifica_approva`: invalid type: string \"yes\", expected a boolean");
}

// Accepted cases are checked with an exact expected text. Those that name the unknown section
// "registers.nope" get report.unknown_section, and all others get report.empty.
TEST_F(Dispatcher, RecordArgumentsOfReportCommands) {
  // An accepted selection reaches the composition: without sections it is empty, and a section id outside the
  // catalogue is refused there.
  const CasoRecord casi[] = {
      {"report_componi", R"({"selezione":{}})", ""},
      {"report_componi", R"({"selezione":[]})", ""},
      {"report_componi", R"({"selezione":{"sezioni":null}})", "invalid type: null, expected a sequence"},
      {"report_componi", R"({"selezione":{"opzioni":null}})", "invalid type: null, expected struct OpzioniReport"},
      {"report_componi", R"({"selezione":5})", "invalid type: integer `5`, expected struct Selezione"},
      {"report_componi", R"({"selezione":{"sezioni":[{"id":"registers.nope"}]}})", ""},
      {"report_componi", R"({"selezione":{"sezioni":[["registers.nope",{"x":3}]]}})", ""},
      {"report_componi", R"({"selezione":{"sezioni":[{"params":{}}]}})", "missing field `id`"},
      {"report_componi", R"({"selezione":{"sezioni":[[]]}})", "missing field `id`"},
      {"report_componi", R"({"selezione":{"sezioni":[{"id":"a","params":[]}]}})", "invalid type: sequence, expected a map"},
      {"report_componi", R"({"selezione":{"opzioni":{"copertina":false,"filigrana":null,"titolx":1}}})", ""},
      {"report_componi", R"({"selezione":{"opzioni":{"lingua":null}}})", "invalid type: null, expected a string"},
      {"report_componi", R"({"selezione":{"opzioni":{"filigrana":3}}})", "invalid type: integer `3`, expected a string"},
  };
  // The `lavoro` function picks the expected error by looking for "registers.nope" in the case's
  // own arguments. The array form [id, params] of a section reaches the same check as the object
  // form.
  controlla(casi, [](const CasoRecord& c) {
    return std::string_view(c.argomenti).find("registers.nope") != std::string_view::npos
               ? std::string(R"({"key":"report.unknown_section","params":{"id":"registers.nope"}})")
               : std::string(R"({"key":"report.empty"})");
  });
}

// The accepted cases of this table hold ids the template project may lack, so they are checked
// only for not being refused during reading.
TEST_F(Dispatcher, RecordArgumentsOfImportAndRegisterCommands) {
  const CasoRecord casi[] = {
      {"programma_transizione", R"({"id":1,"azione":"verify","dati":{}})", ""},
      {"programma_transizione", R"({"id":1,"azione":{"release":null},"dati":null})",
       "invalid type: null, expected struct DatiAzioneProgramma"},
      {"programma_transizione", R"({"id":1,"azione":"Verify"})",
       "unknown variant `Verify`, expected one of `verify`, `test`, `release`, `supersede`"},
      {"programma_transizione", R"({"id":1,"azione":"approve"})",
       "unknown variant `approve`, expected one of `verify`, `test`, `release`, `supersede`"},
      {"programma_transizione", R"({"id":1,"azione":"test","dati":{"esito":""}})", ""},
      {"programma_transizione", R"({"id":1,"azione":"test","dati":{"note":5}})", "invalid type: integer `5`, expected a string"},
      {"programma_transizione", R"({"id":1,"azione":"test","dati":"x"})",
       "invalid type: string \"x\", expected struct DatiAzioneProgramma"},
      {"norvik_importa", R"({"percorso":"/e.zip","destinazione":"/n.quorvel","opzioni":{"documentiDispositivi":null}})",
       "invalid type: null, expected a boolean"},
      {"norvik_importa", R"({"percorso":"/e.zip","destinazione":"/n.quorvel","opzioni":"si"})",
       "invalid type: string \"si\", expected struct OpzioniImport"},
  };
  // No `lavoro` function is passed, so an accepted case only has to avoid the refusal kind.
  controlla(casi);
  // Accepted options reach the import, which then looks for the export.
  for (const char* opzioni : {"", R"(,"opzioni":{"documentiDispositivi":false})", R"(,"opzioni":[true])", R"(,"opzioni":null)"}) {
    EXPECT_EQ(errore("norvik_importa", std::string(R"({"percorso":"/e.zip","destinazione":"/n.quorvel")") + opzioni + "}"),
              R"({"key":"norvik.file_not_found","params":{"path":"/e.zip"}})")
        << opzioni;
  }
}

// Covers enum variants given as a string or as a single-key map, nested records, filters and lists
// of resolutions. An accepted case passes as long as its answer is not a refusal.
TEST_F(Dispatcher, RecordArgumentsOfRegisterDocumentSyncAndLibraryCommands) {
  // "Approve" is refused only for its case, and {"approve":null} is accepted. So variant names are
  // matched exactly, and the map form requires a null unit value.
  const CasoRecord casi[] = {
      {"moc_transizione", R"({"id":1,"azione":"Approve"})",
       "unknown variant `Approve`, expected one of `start_analysis`, `approve`, `reject`, `implement`, `verify`"},
      {"moc_transizione", R"({"id":1,"azione":{"approve":null}})", ""},
      {"moc_transizione", R"({"id":1,"azione":{"approve":1}})", "invalid type: integer `1`, expected unit variant"},
      {"moc_transizione", R"({"id":1,"azione":{}})", "invalid value: map, expected map with a single key"},
      {"docmd_transizione", R"({"tipo":"fsmp","azione":"implement"})",
       "unknown variant `implement`, expected one of `submit_review`, `review`, `reject`, `approve`"},
      {"srs_transizione", R"({"id":1,"azione":"reject"})",
       "unknown variant `reject`, expected one of `submit_review`, `review`, `approve`, `implement`"},
      {"documento_transizione", R"({"id":1,"azione":"new_revision","commenti":null})", ""},
      {"documento_transizione", R"({"id":1,"azione":"delete"})",
       "unknown variant `delete`, expected one of `submit_review`, `review`, `reject`, `approve`, `activate`, "
       "`archive`, `obsolete`, `new_revision`"},
      {"libreria_importa_zip", R"({"percorso":"/z","modo":"Skip"})", "unknown variant `Skip`, expected one of `skip`, `update`"},
      {"esercizio_statistiche", R"({"filtro":{"sifId":null,"dal":"2026-01-01"}})", ""},
      {"esercizio_statistiche", R"({"filtro":{"sifId":1.5}})", "invalid type: floating point `1.5`, expected i64"},
      {"esercizio_statistiche", R"({"filtro":true})", "invalid type: boolean `true`, expected struct FiltroEsercizio"},
      {"docmd_salva", R"({"tipo":"fsmp","dati":{}})", ""},
      {"docmd_salva", R"({"tipo":"fsmp","dati":"t"})", "invalid type: string \"t\", expected struct DatiDocumentoSicurezza"},
      {"documento_crea", R"({"dati":{}})", ""},
      {"documento_crea", R"({"dati":{"sif":[1,2.5]}})", "invalid type: floating point `2.5`, expected i64"},
      {"documento_crea", R"({"dati":{"documento":[]}})", "invalid type: sequence, expected a map"},
      {"documento_crea", R"({"dati":null})", "invalid type: null, expected struct DatiDocumento"},
      {"sync_applica_pull", R"({"risoluzioni":[],"escludi":[]})", ""},
      {"sync_applica_pull", R"({"risoluzioni":[{"entity":"sif","entityGlobalUid":"u","lato":"mio"}],"escludi":[]})", ""},
      {"sync_applica_pull", R"({"risoluzioni":[{"entity":"sif","entityGlobalUid":"u","campo":null,"lato":{"loro":null}}],"escludi":[]})", ""},
      {"sync_applica_pull", R"({"risoluzioni":[{"entity":"sif","entityGlobalUid":"u"}],"escludi":[]})", "missing field `lato`"},
      {"sync_applica_pull", R"({"risoluzioni":[{"entity":"sif","entityGlobalUid":"u","lato":{"mio":null,"loro":null}}],"escludi":[]})",
       "invalid value: map, expected map with a single key"},
      {"sync_applica_pull", R"({"risoluzioni":[{"entity":"sif","entityGlobalUid":"u","lato":0}],"escludi":[]})",
       "invalid type: integer `0`, expected string or map"},
      {"sync_applica_pull", R"({"risoluzioni":[],"escludi":[{"entity":"sif"}]})", "missing field `entityGlobalUid`"},
      {"sync_applica_pull", R"({"risoluzioni":{},"escludi":[]})", "invalid type: map, expected a sequence"},
      {"libreria_elenco", R"({"filtro":{}})", ""},
      {"libreria_elenco", R"({"filtro":null})", ""},
      {"libreria_elenco", R"({"filtro":{"ricerca":null}})", "invalid type: null, expected a string"},
      {"libreria_elenco", R"({"filtro":{"soloSemplici":"no"}})", "invalid type: string \"no\", expected a boolean"},
      {"libreria_elenco", R"({"filtro":3})", "invalid type: integer `3`, expected struct FiltroLibreria"},
  };
  // Accepted cases may end in errors from the work, for example for the unknown id 1, and still
  // pass.
  controlla(casi);
}

TEST_F(Dispatcher, VersionAndPreferences) {
  // `versione` ignores its arguments: an unknown key is simply not read.
  EXPECT_EQ(ok("versione", R"({"stato":1})"), "\"0.1.0\"");
  // These are the defaults for a config folder that has no preferences file.
  EXPECT_EQ(ok("preferenze"), R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})");

  // Only the key that is given changes. The reply is the whole preferences object after the
  // change.
  EXPECT_EQ(ok("imposta_preferenze", R"({"tema":"dark"})"), R"({"lingua":"en","libreria":null,"recenti":[],"tema":"dark"})");
  auto testo = file_leggi(cartella_ / "preferenze.json");
  ASSERT_TRUE(testo);
  // The saved file is compared byte for byte, including its two-space indent and the order of its
  // keys.
  EXPECT_EQ(*testo, "{\n  \"lingua\": \"en\",\n  \"libreria\": null,\n  \"recenti\": [],\n  \"tema\": \"dark\"\n}");

  // An empty language is accepted and stored as given.
  EXPECT_EQ(ok("imposta_preferenze", R"({"libreria":"/l/mia.qrvlib","lingua":""})"),
            R"({"lingua":"","libreria":"/l/mia.qrvlib","recenti":[],"tema":"dark"})");
  // Null keeps the chosen library: this command never returns it to the default file.
  EXPECT_EQ(ok("imposta_preferenze", R"({"libreria":null,"lingua":"it"})"),
            R"({"lingua":"it","libreria":"/l/mia.qrvlib","recenti":[],"tema":"dark"})");
  EXPECT_EQ(rifiuto("imposta_preferenze", R"({"lingua":"it","tema":false})"),
            "invalid args `tema` for command `imposta_preferenze`: invalid type: boolean `false`, expected a string");
  // A library path that names no file is refused as `libreria_scegli` refuses it, and nothing is stored.
  for (const char* a : {R"({"libreria":"","lingua":"fr"})", R"({"libreria":"/l/x\u0000.qrvlib","lingua":"fr"})"}) {
    EXPECT_EQ(errore("imposta_preferenze", a), R"({"key":"file.invalid_path"})") << a;
  }
  // After the refused calls, the values still match the last accepted call, with lingua "it".
  EXPECT_EQ(ok("preferenze"), R"({"lingua":"it","libreria":"/l/mia.qrvlib","recenti":[],"tema":"dark"})");
  // A new state reading the same folder loads the same preferences as the one in memory, so each
  // accepted call was also written to disk.
  EXPECT_EQ(stato_per_cartella(cartella_)->preferenze_copia(), stato_->preferenze_copia());
}

TEST_F(Dispatcher, OversizedTextsAreRefusedBeforeAnythingIsWritten) {
  ASSERT_NE(ok("imposta_preferenze", R"({"tema":"dark"})").find("dark"), std::string::npos);
  const auto preferenze_prima = file_leggi(cartella_ / "preferenze.json");
  ASSERT_TRUE(preferenze_prima);
  // NOME_MAX + 1 is one past the bound, the smallest value that is refused.
  const std::string nome_lungo(NOME_MAX + 1, 'n');
  // 50u << 20 is 52,428,800 bytes, used as a project name far over the bound.
  const std::string enorme(50u << 20, 'x');
  const fs::path nuovo = cartella_ / "nuovo.quorvel";
  // Builds the exact error text, with the bound that was exceeded as its parameter.
  auto troppo = [](std::size_t massimo) { return R"({"key":"io.too_large","params":{"max":)" + std::to_string(massimo) + "}}"; };

  struct Caso {
    const char* comando;
    Json argomenti;
    std::size_t massimo;
  };
  // Each case exceeds one bound. The last one puts the long name into the path itself, and that
  // path component is measured against NOME_MAX.
  const Caso casi[] = {
      {"imposta_preferenze", Json{{"lingua", "it"}, {"tema", nome_lungo}}, NOME_MAX},
      {"imposta_preferenze", Json{{"libreria", "/" + nome_lungo}}, NOME_MAX},
      {"progetto_crea", Json{{"percorso", nuovo.string()}, {"dati", {{"name", enorme}, {"projectCode", "P"}}}}, NOME_MAX},
      {"progetto_crea", Json{{"percorso", nuovo.string()}, {"dati", {{"name", "N"}, {"projectCode", nome_lungo}}}}, NOME_MAX},
      {"progetto_crea", Json{{"percorso", nuovo.string()}, {"dati", {{"name", "N"}, {"projectCode", "P"}, {"description", std::string(TESTO_LUNGO_MAX + 1, 'd')}}}},
       TESTO_LUNGO_MAX},
      {"progetto_crea", Json{{"percorso", (cartella_ / nome_lungo).string()}, {"dati", {{"name", "N"}, {"projectCode", "P"}}}}, NOME_MAX},
  };
  for (const auto& c : casi) {
    auto r = comando_instrada(*stato_, c.comando, c.argomenti);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, Tipo::errore) << c.comando;
    EXPECT_EQ(r->testo, troppo(c.massimo)) << c.comando;
  }
  // The file, the preference held in memory, the new project path and the session are all checked
  // unchanged, so the refusal happens before any write.
  EXPECT_EQ(file_leggi(cartella_ / "preferenze.json"), preferenze_prima);
  EXPECT_EQ(stato_->preferenze_copia().tema, "dark");
  EXPECT_FALSE(fs::exists(nuovo));
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, progetto_);

  // A value at the bound is taken.
  EXPECT_EQ(ok("progetto_crea", json_scrivi(Json{{"percorso", nuovo.string()}, {"dati", {{"name", std::string(NOME_MAX, 'n')}, {"projectCode", "P"}}}})),
            "null");
  // A preferences file holding a value beyond the bound is no more usable than a broken one.
  ASSERT_TRUE(file_scrivi_atomico(cartella_ / "preferenze.json", json_scrivi(Json{{"lingua", "it"}, {"tema", nome_lungo}})));
  // preferenze_carica falls back to the defaults for the whole file, not just for the one value
  // that is too long.
  EXPECT_EQ(preferenze_carica(cartella_), Preferenze{});
}

TEST_F(Dispatcher, PreferencesThatCannotBeSavedStayInMemory) {
  fs::create_directories(cartella_);
  // "occupato" is a regular file, so a config folder beneath it cannot be created and every save
  // there fails.
  ASSERT_TRUE(file_scrivi_atomico(cartella_ / "occupato", "x"));
  auto stato = std::make_unique<StatoApp>(cartella_ / "occupato" / "config", cartella_, Preferenze{});
  // The caller builds its own state with a config folder that cannot be written, and starts from
  // default preferences.
  auto r = comando_instrada(*stato, "imposta_preferenze", *json_analizza(R"({"tema":"dark"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tipo, Tipo::errore);
  EXPECT_TRUE(r->testo.starts_with(R"({"key":"io.error","params":{"detail":")")) << r->testo;
  r = comando_instrada(*stato, "preferenze", Json::object());
  // The save failed with io.error, yet the new theme is still returned, so memory was updated even
  // though the file was not.
  EXPECT_EQ(r->testo, R"({"lingua":"en","libreria":null,"recenti":[],"tema":"dark"})");
}

TEST_F(Dispatcher, SessionTransitionsThatNeedNoProjectFile) {
  stato_->con_sessione([](DatiSessione& s) { s = DatiSessione{}; });
  // With nothing open, the session reply has null path and actor and zero unsaved changes.
  EXPECT_EQ(ok("sessione"), R"({"percorso":null,"attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":false})");
  // Signing out and closing are accepted even with nothing open.
  EXPECT_EQ(ok("esci"), "null");
  EXPECT_EQ(ok("progetto_chiudi"), "null");

  // A project open and nobody signed in: a file that cannot be opened only loses the sign-in hint.
  stato_->con_sessione([](DatiSessione& s) { s.percorso_progetto = "/non/esiste.quorvel"; });
  // With nobody signed in, a file that cannot be opened still gives an ok reply. Only the
  // administrator-password hint falls back to false.
  EXPECT_EQ(ok("sessione"), R"({"percorso":"/non/esiste.quorvel","attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":false})");

  // Signing out keeps the project open; closing clears both.
  stato_->con_sessione([](DatiSessione& s) {
    // A display name containing a quote, which the reply writer would have to escape if it were
    // shown. `esci` clears the actor and keeps the path.
    s.attore = Attore{3, "mrossi", "Mario \"R\"", "g-1", {}};
  });
  EXPECT_EQ(ok("esci"), "null");
  EXPECT_EQ(ok("sessione"), R"({"percorso":"/non/esiste.quorvel","attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":false})");
  stato_->con_sessione([](DatiSessione& s) { s.attore = Attore{3, "mrossi", "Mario", "g-1", {"team_member"}}; });
  // Closing clears both the path and the actor, as the session copy that follows confirms.
  EXPECT_EQ(ok("progetto_chiudi"), "null");
  DatiSessione s = stato_->sessione_copia();
  EXPECT_FALSE(s.percorso_progetto);
  EXPECT_FALSE(s.attore);
  EXPECT_EQ(ok("sessione"), R"({"percorso":null,"attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":false})");
}

TEST_F(Dispatcher, APathWithoutUtf8FormIsRefusedByTheWriter) {
  stato_->con_sessione([](DatiSessione& s) {
    // The byte 0xFF is not valid UTF-8, so this path has no text form.
    s.percorso_progetto = fs::path("/p/\xFF.quorvel");
    s.attore.reset();
  });
  // Refused with the plain text kind, because the session reply cannot be written with this path
  // in it.
  EXPECT_EQ(rifiuto("sessione"), "path contains invalid UTF-8 characters");
}

TEST_F(Dispatcher, CreatingAProjectOpensItWithNobodySignedIn) {
  // The path has no extension, and the name and language carry spaces.
  std::string args = R"({"percorso":")" + (cartella_ / "nuovo").string() + R"(","dati":{"name":" Impianto ","projectCode":"P2","lingua":" it "}})";
  EXPECT_EQ(ok("progetto_crea", args), "null");
  // The extension was added to the given path, and no file exists under the bare name.
  fs::path creato = cartella_ / "nuovo.quorvel";
  EXPECT_TRUE(fs::exists(creato));
  EXPECT_FALSE(fs::exists(cartella_ / "nuovo"));
  // The new project is open with nobody signed in, and the administrator-password hint is true for
  // it.
  EXPECT_EQ(ok("sessione"), R"({"percorso":")" + creato.string() +
                                R"(","attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":true})");
  EXPECT_EQ(preferenze_carica(cartella_).recenti.front(), creato);
  {
    auto c = Connessione::apri(creato);
    // The stored name is trimmed: " Impianto " became "Impianto".
    EXPECT_EQ(**c->testo_opzionale("SELECT name FROM project"), "Impianto");
  }

  // The checks in their order: a blank name wins over a blank code and an existing path.
  EXPECT_EQ(errore("progetto_crea", R"({"percorso":")" + creato.string() + R"(","dati":{"name":" ","projectCode":""}})"),
            R"({"key":"project.name_required"})");
  // The ".db" extension is replaced, so the error names the existing nuovo.quorvel rather than
  // nuovo.db.
  EXPECT_EQ(errore("progetto_crea", R"({"percorso":")" + (cartella_ / "nuovo.db").string() + R"(","dati":{"name":"A","projectCode":"B"}})"),
            R"({"key":"project.file_exists","params":{"path":")" + creato.string() + R"("}})");
  EXPECT_EQ(errore("progetto_crea", R"({"percorso":"/p","dati":{"name":"A","projectCode":" "}})"), R"({"key":"project.code_required"})");
  EXPECT_EQ(rifiuto("progetto_crea", R"({"percorso":"/p","dati":{"name":"A","projectCode":"B","client":null}})"),
            "invalid args `dati` for command `progetto_crea`: invalid type: null, expected a string");
  // A failed creation leaves the session as it was.
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, creato);
}

TEST_F(Dispatcher, OpeningAndClosingProjects) {
  // Opening a missing file fails and keeps the open project and its signed-in user.
  fs::path manca = cartella_ / "manca.quorvel";
  // The error carries the path exactly as it was given.
  EXPECT_EQ(errore("progetto_apri", R"({"percorso":")" + manca.string() + R"("})"),
            R"({"key":"project.file_not_found","params":{"path":")" + manca.string() + R"("}})");
  DatiSessione s = stato_->sessione_copia();
  EXPECT_EQ(s.percorso_progetto, progetto_);
  EXPECT_TRUE(s.attore);

  // A file that is not a project file is refused and left alone.
  ASSERT_TRUE(file_scrivi_atomico(cartella_ / "testo.quorvel", "non un database"));
  auto r = invia("progetto_apri", R"({"percorso":")" + (cartella_ / "testo.quorvel").string() + R"("})");
  EXPECT_EQ(r->tipo, Tipo::errore);
  // Reads the file back to show that the failed open did not rewrite it.
  EXPECT_EQ(*file_leggi(cartella_ / "testo.quorvel"), "non un database");

  // Opening the same project again signs the user out.
  EXPECT_EQ(ok("progetto_apri", R"({"percorso":")" + progetto_.string() + R"("})"), "null");
  s = stato_->sessione_copia();
  EXPECT_EQ(s.percorso_progetto, progetto_);
  EXPECT_FALSE(s.attore);

  // A project file without the extension opens under its exact path.
  fs::path senza = cartella_ / "senza_estensione";
  // The file is copied under a name with no extension, and it opens at that exact path, unlike
  // creation, which adds the extension.
  fs::copy_file(progetto_, senza);
  EXPECT_EQ(ok("progetto_apri", R"({"percorso":")" + senza.string() + R"("})"), "null");
  EXPECT_EQ(stato_->sessione_copia().percorso_progetto, senza);
  auto recenti = preferenze_carica(cartella_).recenti;
  // Only the two successful opens are listed, the newest first. The missing file and the text file
  // were never added.
  ASSERT_EQ(recenti.size(), 2u);
  EXPECT_EQ(recenti[0], senza);
  EXPECT_EQ(recenti[1], progetto_);

  EXPECT_EQ(ok("progetto_chiudi"), "null");
  // Closing a second time, with nothing open, is also accepted.
  EXPECT_EQ(ok("progetto_chiudi"), "null");
  EXPECT_EQ(ok("sessione"), R"({"percorso":null,"attore":null,"modificheNonSalvate":0,"passwordInizialeAmministratore":false})");
  EXPECT_EQ(preferenze_carica(cartella_).recenti.size(), 2u);  // closing leaves the recent list alone
}

TEST_F(Dispatcher, OpeningSucceedsWhenTheRecentListCannotBeSaved) {
  ASSERT_TRUE(file_scrivi_atomico(cartella_ / "occupato", "x"));
  // The recent list has to be saved under a config folder that cannot be made, as in the
  // preferences test above.
  StatoApp stato(cartella_ / "occupato" / "cfg", cartella_, Preferenze{});
  auto r = comando_instrada(stato, "progetto_apri", Json::object({{"percorso", progetto_.string()}}));
  ASSERT_TRUE(r);
  // The reply is still "null" and the session holds the project, so the failed save did not undo
  // the open.
  EXPECT_EQ(r->testo, "null");
  EXPECT_EQ(stato.sessione_copia().percorso_progetto, progetto_);
}

TEST_F(Dispatcher, SessionCountsUnsavedChangesAndReportsAMissingFile) {
  std::int64_t marcate = 0;
  {
    auto c = Connessione::apri(progetto_);
    // A count taken from the project file itself. The session reply must report it unchanged.
    marcate = *c->intero("SELECT COUNT(*) FROM dirty_entity");
  }
  EXPECT_GT(marcate, 0);  // a new project's first rows wait for their first version
  EXPECT_EQ(ok("sessione"), R"({"percorso":")" + progetto_.string() +
                                R"(","attore":{"id":1,"uid":"admin","nome":"Administrator","globalUid":"g-admin","ruoli":["amministratore"],)"
                                R"("passwordIniziale":false},"modificheNonSalvate":)" + std::to_string(marcate) +
                                R"(,"passwordInizialeAmministratore":false})");

  // The file removed under the open session: project commands and the session fail with the opening
  // error, and the session keeps the project and the user.
  fs::remove(progetto_);
  std::string atteso = R"({"key":"project.file_not_found","params":{"path":")" + progetto_.string() + R"("}})";
  // Unlike the earlier case with nobody signed in, `sessione` now fails, with the same error that
  // opening a missing file gives.
  EXPECT_EQ(errore("sessione"), atteso);
  EXPECT_EQ(errore("sif_copia", R"({"sifId":1})"), atteso);
  DatiSessione s = stato_->sessione_copia();
  // The error did not change the session: the path and the actor stay as they were.
  EXPECT_EQ(s.percorso_progetto, progetto_);
  EXPECT_TRUE(s.attore);
}
