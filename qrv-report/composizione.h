// Report composition: the user's choice of sections and options (the records that report_componi and
// report_salva read), the report settings of a project, and the composition of one PDF from the section
// catalogue. Only reads the project; the caller owns the connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/json.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/utenti/utenti.h"
#include "qrv-pdf/doc.h"

namespace qrv::report {

struct SezioneScelta {
  std::string id;
  Json params = Json::object();  // the section's parameters by name, kept unchanged
};

struct OpzioniReport {
  std::string titolo, sottotitolo;
  bool copertina = true;
  bool indice = true;
  std::optional<std::string> filigrana;
  bool orizzontale = false;
  std::string lingua = "en";
};

struct Selezione {
  std::vector<SezioneScelta> sezioni;
  OpzioniReport opzioni;
};

// The value of the active 'report' setting `chiave`, or "" without one.
Esito<std::string> impostazione_report_leggi(Connessione& c, std::string_view chiave);

// The document of a selection, before rendering: sections, cover data, settings, logo, generated-by line.
// Errors as report_componi_esegui's, rendering aside.
Esito<pdf::DocumentoPdf> report_documento_componi(Connessione& c, const db::Attore& attore, const Selezione& selezione);

// The PDF's bytes. Errors: "report.empty", "report.unknown_section" {id}, the permission check's,
// "report.missing_parameter" {section, parameter}, "command.not_implemented" {command: the section id} for
// a section this build does not print, the sections' own and the database's, "report.texts_too_long" {texts:
// the renderer's codes of the texts that do not fit the page even at 7 pt, an array in its fixed order}, and
// "report.render_failed" {detail} for any other failure of the renderer.
Esito<std::string> report_componi_esegui(Connessione& c, const db::Attore& attore, const Selezione& selezione);

// Composes, then writes the PDF to `percorso` through an atomic replace, so a failure leaves an existing
// file whole. A database file of the process or its journals are refused with "io.error" (file.h) before
// anything is written.
EsitoVuoto report_salva_esegui(Connessione& c, const db::Attore& attore, const Selezione& selezione,
                               const std::filesystem::path& percorso);

}  // namespace qrv::report
