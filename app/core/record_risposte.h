// The reply records that commands answer, with their JSON writers.
//
// Shared rules: one compact JSON object per record, every key present and in the declared order; an
// absent optional value is null; a real that is not finite is null; maps are written in ascending byte
// order of their keys. The bodies that fill these records belong to their own subsystems.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/record_argomenti.h"
#include "app/core/risposta.h"
#include "app/core/stato.h"
#include "qrv-base/json.h"
#include "qrv-db/esempio/esempio.h"
#include "qrv-calc/validazione.h"
#include "qrv-db/importa_norvik/importa.h"
#include "qrv-db/libreria/collegamento.h"
#include "qrv-db/libreria/scambio_csv.h"
#include "qrv-db/libreria/scambio_zip.h"
#include "qrv-db/registri/chiusure.h"
#include "qrv-db/registri/esercizio.h"
#include "qrv-db/registri/riepilogo.h"
#include "qrv-db/utenti/profili.h"
#include "qrv-sync/anteprima.h"
#include "qrv-sync/collegamento.h"
#include "qrv-sync/pull.h"
#include "qrv-sync/push.h"

namespace qrv::app {

// ---- session, users ----

// {"percorso","attore","modificheNonSalvate","passwordInizialeAmministratore"}; the last is true only while
// nobody is signed in and the project's administrator account still has the initial password.
JsonScritto sessione_serializza(const std::optional<std::filesystem::path>& percorso, const std::optional<Attore>& attore,
                                std::int64_t modifiche_non_salvate, bool password_iniziale_amministratore = false);
// {"lingua","libreria","recenti","tema"}
JsonScritto preferenze_serializza(const Preferenze& p);

using UtenteConRuoli = db::UtenteConRuoli;
Json utente_con_ruoli_serializza(const UtenteConRuoli& u);
// {"nomeProgetto","codiceProgetto","conteggi","utentiSenzaPassword","versionUid"}
Json risultato_esempio_serializza(const db::RisultatoEsempio& r);

// ---- devices and library ----

using EsitoImportDocumenti = db::EsitoImportDocumenti;
Json esito_import_documenti_serializza(const EsitoImportDocumenti& e);

using DifferenzaCampo = db::DifferenzaCampo;
using ConfrontoLibreria = db::ConfrontoLibreria;
Json confronto_libreria_serializza(const ConfrontoLibreria& c);

using ErroreRigaCsv = db::ErroreRigaCsv;
using EsitoImportCsv = db::EsitoImportCsv;
// {"creati","aggiornati","saltati","errori":[{"riga","errore":{"key","params"?}}]}
Json esito_import_csv_serializza(const EsitoImportCsv& e);

// {"manifest":{...},"voci":[{"globalUid","manufacturer","model","deviceType","isComposite","stato","motivo",
// "idLocale","campiDiversi","documenti","documentiNuovi"}]}
Json anteprima_zip_serializza(const db::AnteprimaZip& a);
// {"creati","aggiornati","saltati","conflitti","documentiImportati"}
Json esito_import_zip_serializza(const db::EsitoImportZip& e);

struct InfoLibreria {
  std::string percorso;
  std::int64_t dispositivi = 0;
};
JsonScritto info_libreria_serializza(const InfoLibreria& i);

// ---- import, reports, registers ----

// Rows counted by table name, and import warnings: records of the Norvik import.
using Conteggi = db::Conteggi;
Json conteggi_serializza(const Conteggi& c);

using AvvisoImport = db::AvvisoImport;
Json avviso_import_serializza(const AvvisoImport& a);
Json avvisi_import_serializza(const std::vector<AvvisoImport>& a);

// The answers of norvik_importa and norvik_anteprima, keys in their declared order.
Json esito_import_norvik_serializza(const db::EsitoImportNorvik& e);
Json anteprima_norvik_serializza(const db::AnteprimaNorvik& a);

struct ParametroSezione {
  std::string nome, etichetta, tabella;
  bool obbligatorio = false;
};
Json parametro_sezione_serializza(const ParametroSezione& p);

// A number or a text: {"tipo":"numero","valore":...} or {"tipo":"testo","valore":...}.
using ValoreValidazione = std::variant<double, std::string>;
Json valore_validazione_serializza(const ValoreValidazione& v);
Json valore_validazione_serializza(const std::optional<ValoreValidazione>& v);
// {"versione", "data", "esiti"}: a run of the validation catalogue as the front end gets it, each case
// with its keys in a fixed order; every non-finite number is written as null.
Json rapporto_validazione_serializza(const std::vector<calc::EsitoValidazione>& esiti, std::string_view data);

using Coinvolgimento = db::Coinvolgimento;
using IndipendenzaFsa = db::IndipendenzaFsa;
Json indipendenza_fsa_serializza(const IndipendenzaFsa& i);
Json indipendenza_fsa_serializza(const std::optional<IndipendenzaFsa>& i);

using ZonaCyber = db::ZonaCyber;
Json zona_cyber_serializza(const ZonaCyber& z);

using RischioCyber = db::RischioCyber;
Json rischio_cyber_serializza(const RischioCyber& r);
// {"riga","oltreScadenza","giorniRitardo"}
Json chiusura_bypass_serializza(const db::ChiusuraBypass& c);
// One object per SIF, keys in the record's order; each failure group likewise.
Json statistiche_esercizio_serializza(const db::StatisticheEsercizio& s);
// {"cyber","sifSenzaProgramma","indipendenza","audit"}
Json riepilogo_registri_serializza(const db::RiepilogoRegistri& r);

// ---- documents, SRS, sync ----

using DocumentoSicurezza = db::DocumentoSicurezza;
Json documento_sicurezza_serializza(const DocumentoSicurezza& d);

// The conflict records are filled by qrv-sync's detection.
using sync::ConflittoCampoDiverso;
using sync::ConflittoEliminaVsModifica;
using sync::ConflittoRigaIntera;
using sync::ConflittoSync;
using sync::TipoConflitto;
Json conflitto_sync_serializza(const ConflittoSync& c);
// The reply of sync_stato (and of publishing and connecting): every key, absent values as null.
Json stato_sync_serializza(const sync::StatoSync& s);
// The reply of sync_push: {inviato, nuovaRevisione, versioni, righe, allegati}.
Json esito_push_serializza(const sync::EsitoPush& e);
// The reply of sync_anteprima_pull: {pacchetti, revisioneHub, versioni, righe, conflitti, modificheNonSalvate}.
Json anteprima_pull_serializza(const sync::AnteprimaPull& a);
// The reply of sync_applica_pull: {pacchettiApplicati, nuovaRevisione, righeApplicate, versioniRisoluzione,
// verificheNormalizzate, allegatiCopiati, conflitti}.
Json esito_pull_serializza(const sync::EsitoPull& e);

// The SIF data of an SRS are filled by qrv-db's SRS records.
using RigaIoSrs = db::RigaIoSrs;
Json riga_io_srs_serializza(const RigaIoSrs& r);
using BersaglioSrs = db::BersaglioSrs;
Json bersaglio_srs_serializza(const BersaglioSrs& b);
// {"campo", "valore"}.
Json campo_srs_serializza(const db::CampoSrs& c);
// The keys in the record's order, `bersagli` right after `intervalloTesto`; the front end reads by key.
using DatiSifSrs = db::DatiSifSrs;
Json dati_sif_srs_serializza(const DatiSifSrs& d);

// Writes each element of a list with `scrittore`.
template <typename T, typename F>
Json lista_serializza(const std::vector<T>& elementi, F scrittore) {
  Json out = Json::array();
  for (const auto& e : elementi) out.push_back(scrittore(e));
  return out;
}

}  // namespace qrv::app
