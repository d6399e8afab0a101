// Tests of the reply writers: the error value, and the records whose exact form the front end reads.
#include <gtest/gtest.h>

#include <limits>

#include "app/core/record_risposte.h"

using namespace qrv;
using namespace qrv::app;

// Checks the reply writers by comparing each serialized record with the exact JSON text expected,
// so key names, key order, null handling and number formatting are all fixed by the tests. Errors
// become an object with a key and, only when parameters were added, a params object whose keys
// come out sorted while nested values keep their own order. The record tests fill plain structs,
// pass them through the matching _serializza function and json_scrivi, and compare the strings. A
// few writers return an expected-like result that carries an error text instead of a record.
TEST(ErroreValore, ParamsAreLeftOutWhenEmptyAndSortedOtherwise) {
  // An error with no .con calls is written as the key alone: the params object is left out rather
  // than written empty.
  EXPECT_EQ(json_scrivi(errore_app_serializza(errore_crea("project.none_open"))), R"({"key":"project.none_open"})");
  // Parameters are added as id then entity, yet the output lists entity first, because the params
  // keys are written in sorted order.
  ErroreApp e = errore_crea("db.not_found").con("id", 5).con("entity", "hazard");
  EXPECT_EQ(json_scrivi(errore_app_serializza(e)), R"({"key":"db.not_found","params":{"entity":"hazard","id":5}})");
  // Sorting reaches only the params keys: "a" is placed before "b", but the nested object under
  // "b" keeps its z-before-a order and the null inside its array.
  ErroreApp nidificato = errore_crea("x").con("b", Json::parse(R"({"z":[1,{"y":null}],"a":2.5})")).con("a", "t");
  EXPECT_EQ(json_scrivi(errore_app_serializza(nidificato)),
            R"({"key":"x","params":{"a":"t","b":{"z":[1,{"y":null}],"a":2.5}}})");
  // risposta_errore wraps the same error text in a reply of type errore, so the front end receives
  // the error JSON as the reply's text.
  auto r = risposta_errore(errore_crea("auth.forbidden").con("roles", "amministratore"));
  EXPECT_EQ(r.tipo, RispostaComando::Tipo::errore);
  EXPECT_EQ(r.testo, R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
}

TEST(RecordRisposte, SessionUserAndLibraryRecords) {
  // sessione_serializza returns an expected-like value, hence the ASSERT before dereferencing; the
  // third argument, 3, comes out as modificheNonSalvate and the empty role list as an empty array.
  auto s = sessione_serializza(std::filesystem::path("/p/a.quorvel"), Attore{1, "u", "n", "g", {}, true}, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(json_scrivi(*s), R"({"percorso":"/p/a.quorvel","attore":{"id":1,"uid":"u","nome":"n","globalUid":"g","ruoli":[],)"
                             R"("passwordIniziale":true},"modificheNonSalvate":3,"passwordInizialeAmministratore":false})");

  // The positional fields map to camelCase keys in declaration order; attivo false and haPassword
  // true are written exactly as given.
  UtenteConRuoli u{4, "g4", "bianchi", "Anna Bianchi", "a@b.it", "Lead", "Safety", "+39", false, true, {"team_member"}};
  EXPECT_EQ(json_scrivi(utente_con_ruoli_serializza(u)),
            R"({"id":4,"globalUid":"g4","uid":"bianchi","nome":"Anna Bianchi","email":"a@b.it","jobTitle":"Lead",)"
            R"("department":"Safety","phone":"+39","attivo":false,"haPassword":true,"ruoli":["team_member"]})");

  // With only the uid and the in-library flag set, both timestamps are written as null, the
  // differences as an empty array and componentiDiversi as false.
  ConfrontoLibreria c;
  c.library_uid = "lib-1";
  c.in_libreria = true;
  EXPECT_EQ(json_scrivi(confronto_libreria_serializza(c)),
            R"({"libraryUid":"lib-1","inLibreria":true,"librarySyncedAt":null,"libraryUpdatedAt":null,"differenze":[],"componentiDiversi":false})");
  // Each difference becomes an object of campo, progetto and libreria; a Json null on the library
  // side stays null, and setting the synced timestamp replaces only that one null.
  c.differenze.push_back({"model", Json("A"), Json(nullptr)});
  c.library_synced_at = "2026-01-01T10:00:00+01:00";
  EXPECT_EQ(json_scrivi(confronto_libreria_serializza(c)),
            R"({"libraryUid":"lib-1","inLibreria":true,"librarySyncedAt":"2026-01-01T10:00:00+01:00","libraryUpdatedAt":null,)"
            R"("differenze":[{"campo":"model","progetto":"A","libreria":null}],"componentiDiversi":false})");
  // The two counts map to importati and giaPresenti in that order.
  EXPECT_EQ(json_scrivi(esito_import_documenti_serializza({2, 1})), R"({"importati":2,"giaPresenti":1})");
  EXPECT_EQ(json_scrivi(*info_libreria_serializza({"/d/libreria.qrvlib", 0})), R"({"percorso":"/d/libreria.qrvlib","dispositivi":0})");
  // A path whose bytes are not valid UTF-8 makes the writer return an error message instead of a
  // record, so no invalid text reaches the JSON.
  EXPECT_EQ(info_libreria_serializza({"/d/\xC0.qrvlib", 0}).error(), "path contains invalid UTF-8 characters");
}

TEST(RecordRisposte, ImportReportAndRegisterRecords) {
  // Counts come out sorted by name, hazard before sif whatever the input order; an empty map still
  // gives an empty object.
  EXPECT_EQ(json_scrivi(conteggi_serializza({{"sif", 3}, {"hazard", 2}})), R"({"hazard":2,"sif":3})");
  EXPECT_EQ(json_scrivi(conteggi_serializza({})), "{}");
  // Warnings keep their list order while each one's parameters are sorted by key; an empty
  // parameter set is still written as {}.
  EXPECT_EQ(json_scrivi(avvisi_import_serializza({{"norvik.warning.x", {{"z", 1}, {"a", "t"}}}, {"k", {}}})),
            R"([{"chiave":"norvik.warning.x","parametri":{"a":"t","z":1}},{"chiave":"k","parametri":{}}])");
  EXPECT_EQ(json_scrivi(parametro_sezione_serializza({"sifId", "report.param.sif", "sif", true})),
            R"({"nome":"sifId","etichetta":"report.param.sif","tabella":"sif","obbligatorio":true})");
  // A small number keeps its plain decimal form; an infinite one becomes null while tipo stays
  // numero, since JSON has no infinity.
  EXPECT_EQ(json_scrivi(valore_validazione_serializza(ValoreValidazione(0.00001))), R"({"tipo":"numero","valore":0.00001})");
  EXPECT_EQ(json_scrivi(valore_validazione_serializza(ValoreValidazione(std::numeric_limits<double>::infinity()))),
            R"({"tipo":"numero","valore":null})");
  EXPECT_EQ(json_scrivi(valore_validazione_serializza(ValoreValidazione(std::string("SIL 2")))), R"({"tipo":"testo","valore":"SIL 2"})");
  // An absent optional value is a bare null, not an object with a null inside.
  EXPECT_EQ(json_scrivi(valore_validazione_serializza(std::optional<ValoreValidazione>())), "null");
  // A failed outcome with a NaN result and an infinite deviation, to show the report stays valid
  // JSON.
  calc::EsitoValidazione fallito;
  fallito.caso = calc::validazione_catalogo().front();
  fallito.ottenuto = std::numeric_limits<double>::quiet_NaN();
  fallito.scarto = std::numeric_limits<double>::infinity();
  fallito.errore = "overflow";
  Json rapporto = rapporto_validazione_serializza({fallito}, "2026-03-10T12:00:00.000000Z");
  // The obtained value keeps its typed wrapper with a null valore, while the deviation, a bare
  // number, becomes plain null; a set error marks the case as not passed.
  EXPECT_EQ(json_scrivi(rapporto["esiti"][0]["ottenuto"]), R"({"tipo":"numero","valore":null})");
  EXPECT_EQ(json_scrivi(rapporto["esiti"][0]["scarto"]), "null");
  EXPECT_EQ(rapporto["esiti"][0]["superato"], false);
  EXPECT_EQ(rapporto["esiti"][0]["errore"], "overflow");
  // The area is written as the text form of the case's area, not as its enum value.
  EXPECT_EQ(rapporto["esiti"][0]["area"], calc::area_validazione_testo(fallito.caso.area));

  // Involvements nest as objects of entita, id, codice and ruolo, in that order.
  IndipendenzaFsa f{9, 3, "FSA 3", 4, "Anna", true, {{"sif", 2, "SIF002", "verified_by"}}};
  EXPECT_EQ(json_scrivi(indipendenza_fsa_serializza(f)),
            R"({"fsaId":9,"stage":3,"titolo":"FSA 3","utenteId":4,"utente":"Anna","daNome":true,)"
            R"("coinvolgimenti":[{"entita":"sif","id":2,"codice":"SIF002","ruolo":"verified_by"}]})");
  EXPECT_EQ(json_scrivi(indipendenza_fsa_serializza(std::optional<IndipendenzaFsa>())), "null");
  // Optional fields left as nullopt, the achieved level here and the review date below, are
  // written as explicit null keys rather than left out.
  EXPECT_EQ(json_scrivi(zona_cyber_serializza({1, "Z1", "Control", "zone", 2, std::nullopt})),
            R"({"id":1,"codice":"Z1","nome":"Control","tipo":"zone","slTarget":2,"slRaggiunto":null})");
  EXPECT_EQ(json_scrivi(rischio_cyber_serializza({5, "CR-1", "t", "open", "high", "low", std::nullopt})),
            R"({"id":5,"numero":"CR-1","minaccia":"t","stato":"open","livello":"high","livelloResiduo":"low","reviewDate":null})");
}

TEST(RecordRisposte, DocumentSyncAndSrsRecords) {
  DocumentoSicurezza d;
  d.id = 1;
  d.kind = "fsmp";
  d.review_comments = "";
  d.updated_at = "2026-02-01T10:00:00+01:00";
  // Text fields never set come out as empty strings while the reviewer, approver and updater ids
  // are null; an explicitly empty review comment is still an empty string.
  EXPECT_EQ(json_scrivi(documento_sicurezza_serializza(d)),
            R"({"id":1,"kind":"fsmp","documentNumber":"","title":"","revision":"","status":"","language":"","content":"",)"
            R"("reviewedBy":null,"reviewDate":null,"reviewComments":"","approvedBy":null,"approvalDate":null,)"
            R"("approvalComments":"","updatedAt":"2026-02-01T10:00:00+01:00","updatedBy":null})");

  // Each conflict variant is written under tipo with its own discriminator: eliminaVsModifica
  // carries the deleting side as text, campoDiverso both values with their own JSON types,
  // rigaIntera the list of overlapping fields.
  EXPECT_EQ(json_scrivi(conflitto_sync_serializza({"sif", "u1", ConflittoEliminaVsModifica{LatoConflitto::loro}})),
            R"({"entity":"sif","entityGlobalUid":"u1","tipo":{"tipo":"eliminaVsModifica","latoElimina":"loro"}})");
  EXPECT_EQ(json_scrivi(conflitto_sync_serializza({"sif", "u1", ConflittoCampoDiverso{"title", Json("a"), Json(2)}})),
            R"({"entity":"sif","entityGlobalUid":"u1","tipo":{"tipo":"campoDiverso","campo":"title","valoreMio":"a","valoreLoro":2}})");
  EXPECT_EQ(json_scrivi(conflitto_sync_serializza({"sif", "u1", ConflittoRigaIntera{{"a", "b"}}})),
            R"({"entity":"sif","entityGlobalUid":"u1","tipo":{"tipo":"rigaIntera","campiSovrapposti":["a","b"]}})");
  // A missing trip value is null, and 12.0 keeps its decimal point, so the trip value is written
  // as a double even when whole.
  EXPECT_EQ(json_scrivi(riga_io_srs_serializza({"PT-1", "d", "open", "high", std::nullopt})),
            R"({"tag":"PT-1","descrizione":"d","statoSicuro":"open","condizioneTrip":"high","valoreTrip":null})");
  EXPECT_EQ(json_scrivi(riga_io_srs_serializza({"PT-1", "d", "open", "high", 12.0})),
            R"({"tag":"PT-1","descrizione":"d","statoSicuro":"open","condizioneTrip":"high","valoreTrip":12.0})");
  EXPECT_EQ(json_scrivi(bersaglio_srs_serializza({2, 0.01})), R"({"sil":2,"target":0.01})");
  // A NaN target becomes null, like the infinite value above.
  EXPECT_EQ(json_scrivi(bersaglio_srs_serializza({4, std::numeric_limits<double>::quiet_NaN()})), R"({"sil":4,"target":null})");
}
