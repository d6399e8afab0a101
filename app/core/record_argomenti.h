// The argument records and enumerations that commands take as JSON, with their readers.
//
// Shared rules: a record is a JSON object read by key (keys in any order, unknown keys ignored) or a JSON
// array of its fields in declared order; an optional field may be absent or null; a field with a default
// takes it when absent and refuses null; a value of the wrong type refuses the whole request before the
// command's body runs. Texts are bounded as argomenti.h says: names and codes by NOME_MAX, free texts by
// TESTO_LUNGO_MAX. An enumeration is the JSON string of one of its names, or an object whose only key
// is the name and whose value is null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/argomenti.h"
#include "qrv-db/documenti/documenti.h"
#include "qrv-db/documenti/srs.h"
#include "qrv-db/documenti_sicurezza/documento_sicurezza.h"
#include "qrv-db/libreria/libreria_dispositivi.h"
#include "qrv-db/progetto/progetto_file.h"
#include "qrv-db/registri/esercizio.h"
#include "qrv-db/registri/moc.h"
#include "qrv-db/registri/programmi.h"
#include "qrv-db/sif/verifica.h"
#include "qrv-db/utenti/utenti.h"
#include "qrv-report/composizione.h"
#include "qrv-sync/conflitti.h"

namespace qrv::app {

// ---- enumerations ----

// The register workflows own their actions; the readers below give them their JSON names.
using AzioneProgramma = db::AzioneProgramma;
using AzioneMoc = db::AzioneMoc;
using AzioneDocmd = db::AzioneDocmd;
using AzioneSrs = db::AzioneSrs;
using AzioneDocumento = db::AzioneDocumento;
using LatoConflitto = sync::LatoConflitto;
enum class ModoImportZip { skip, update };

// The names of each enumeration in declared order: the order of the values and of the refusal text.
template <typename E>
struct NomiEnum;
template <> struct NomiEnum<AzioneProgramma> {
  static constexpr std::array<std::string_view, 4> nomi{"verify", "test", "release", "supersede"};
};
template <> struct NomiEnum<AzioneMoc> {
  static constexpr std::array<std::string_view, 5> nomi{"start_analysis", "approve", "reject", "implement", "verify"};
};
template <> struct NomiEnum<AzioneDocmd> {
  static constexpr std::array<std::string_view, 4> nomi{"submit_review", "review", "reject", "approve"};
};
template <> struct NomiEnum<AzioneSrs> {
  static constexpr std::array<std::string_view, 4> nomi{"submit_review", "review", "approve", "implement"};
};
template <> struct NomiEnum<AzioneDocumento> {
  static constexpr std::array<std::string_view, 8> nomi{"submit_review", "review", "reject", "approve",
                                                        "activate", "archive", "obsolete", "new_revision"};
};
template <> struct NomiEnum<LatoConflitto> {
  static constexpr std::array<std::string_view, 2> nomi{"mio", "loro"};
};
template <> struct NomiEnum<ModoImportZip> {
  static constexpr std::array<std::string_view, 2> nomi{"skip", "update"};
};

template <typename E>
Lettura<E> leggi_enum(const Json& v) {
  auto i = leggi_nome(v, NomiEnum<E>::nomi);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<E>(*i);
}
template <typename E>
std::string_view enum_nome(E e) {
  return NomiEnum<E>::nomi[static_cast<std::size_t>(e)];
}

// ---- records of the core commands ----

// A new project file's data (`progetto_crea`, "dati"); every member is optional text, missing as empty;
// the description is a free text, the others names.
Lettura<NuovoProgetto> nuovo_progetto_leggi(const Json& v);

// A user's profile (`utente_crea`, `utente_aggiorna`, "dati"): every key optional, texts as empty,
// "attivo" as false and "ruoli" as none when absent; trimming is the commands' business. Every text is a
// name (NOME_MAX).
Lettura<db::DatiUtente> dati_utente_leggi(const Json& v);

// The checklist of a verification revision (`sif_verifica_aggiorna`, `sif_verifica_approva`, "dati").
// The record itself belongs to the verification records, whose operations take it.
using DatiChecklist = db::DatiChecklist;
Lettura<DatiChecklist> dati_checklist_leggi(const Json& v);

// ---- records of the import, report and register commands ----

struct OpzioniImport {
  bool documenti_dispositivi = true;
};
Lettura<OpzioniImport> opzioni_import_leggi(const Json& v);

// The report records belong to the report composer, which takes them.
using SezioneScelta = report::SezioneScelta;
Lettura<SezioneScelta> sezione_scelta_leggi(const Json& v);

using OpzioniReport = report::OpzioniReport;
Lettura<OpzioniReport> opzioni_report_leggi(const Json& v);

using Selezione = report::Selezione;
Lettura<Selezione> selezione_leggi(const Json& v);

// An empty text is a given value, not an absent one.
using DatiAzioneProgramma = db::DatiAzioneProgramma;
Lettura<DatiAzioneProgramma> dati_azione_programma_leggi(const Json& v);

// ---- records of the register, document, sync and library commands ----

using FiltroEsercizio = db::FiltroEsercizio;
Lettura<FiltroEsercizio> filtro_esercizio_leggi(const Json& v);

using DatiDocumentoSicurezza = db::DatiDocumentoSicurezza;
Lettura<DatiDocumentoSicurezza> dati_documento_sicurezza_leggi(const Json& v);

using DatiDocumento = db::DatiDocumento;
Lettura<DatiDocumento> dati_documento_leggi(const Json& v);

struct Risoluzione {
  std::string entity, entity_global_uid;
  std::optional<std::string> campo;
  LatoConflitto lato = LatoConflitto::mio;
};
Lettura<Risoluzione> risoluzione_leggi(const Json& v);

struct EntitaEsclusa {
  std::string entity, entity_global_uid;
};
Lettura<EntitaEsclusa> entita_esclusa_leggi(const Json& v);

using FiltroLibreria = db::FiltroLibreria;
Lettura<FiltroLibreria> filtro_libreria_leggi(const Json& v);

}  // namespace qrv::app
