// The project's two standard safety documents (the functional safety management plan, kind "fsmp", and
// the overall safety requirements specification, kind "srs_overall"): their built-in Markdown templates
// in English and Italian, and their creation when a project lacks them.
#pragma once

#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"

namespace qrv {

// A built-in, read-only template. Bodies mark every item the project must supply with
// "**[to be completed]**" (Italian "**[da completare]**") and hold {{...}} placeholders that the safety
// documents expand when a document is previewed or printed.
struct ModelloDocumentoSicurezza {
  std::string_view codice;  // short code of the document number, "FSMP" or "SRS"
  std::string_view titolo_en;
  std::string_view titolo_it;
  std::string_view corpo_en;
  std::string_view corpo_it;
};

inline constexpr std::string_view MARCATORE_EN = "**[to be completed]**";
inline constexpr std::string_view MARCATORE_IT = "**[da completare]**";

// The template of a kind ("fsmp" or "srs_overall", exact comparison); any other text fails with
// "safety_document.unknown_kind" {kind}.
Esito<const ModelloDocumentoSicurezza*> documento_sicurezza_modello(std::string_view kind);

// The global_uid of a project's standard document of a kind: a UUID version 8 made from the SHA-256 of
// "<project global_uid>/safety_document/<kind>", so every copy of the project computes the same value.
std::string documento_sicurezza_uid(std::string_view progetto_uid, std::string_view kind);

// Creates each standard document kind that has no row, in `lingua` ("it" after trimming selects Italian,
// anything else English), and marks it as changed. Opens no transaction of its own.
EsitoVuoto documenti_sicurezza_iniziali_crea(Connessione& c, std::string_view lingua);

}  // namespace qrv
