// The files that the example project attaches to its records: one-page PDFs made with the minimal PDF
// writer and the safety I/O list as CSV.
#pragma once

#include <string>
#include <vector>

#include "qrv-base/errore.h"
#include "qrv-base/sqlite.h"
#include "qrv-db/file_allegato.h"

namespace qrv::db {

// The loop diagram of SIF001's pressure transmitters, in the build language.
std::string esempio_schema_loop_pdf(bool italiano);

// The five PDF files of the document register, named as the documents attach them, in the build
// language: U100-PRO-001, U100-CERT-001, U100-MAN-001, U100-PID-001 and U100-REP-001.
std::vector<FileAllegato> esempio_documenti_pdf(bool italiano);

// The safety I/O list of the cause and effect matrices: a header line, then one line per I/O point by
// matrix code, I/O type and tag; values joined by ";" as stored, without quoting, every line ending in a
// line feed. The same bytes in both languages.
Esito<std::string> esempio_lista_io_csv(Connessione& c);

}  // namespace qrv::db
