// The next free business code of a SIF (in its prefix family) or of a hazard. A code is the largest
// number of its family plus one, written with at least three digits; gaps are never filled and nothing
// is reserved, so two calls without an insert between them propose the same code.
#pragma once

#include <string>
#include <string_view>

#include "qrv-base/errore.h"
#include "qrv-base/regex.h"
#include "qrv-base/sqlite.h"

namespace qrv::db {

// The patterns that number codes, with capture groups: the SIF code's prefix (empty, or two parts each
// followed by "-") and number; the hazard code's number. Compiled once per process.
const Regex& codice_sif_numerazione_regex();
const Regex& codice_hazard_numerazione_regex();

// The prefix group of a SIF code (upper-cased before matching), or empty when the code does not match.
std::string sif_codice_prefisso(std::string_view codice);

// The prefix is compared byte for byte: pass it upper-cased with its trailing "-", or empty.
Esito<std::string> sif_codice_prossimo(Connessione& c, std::string_view prefisso);
Esito<std::string> hazard_codice_prossimo(Connessione& c);

}  // namespace qrv::db
