// The SIF sections of the report catalogue: the SIF chapter with its calculation, compliance checks,
// verification, validations and proof tests ("sif.report"), and the pieces the SRS chapter prints too:
// the evaluation blocks and the two texts of a compliance check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qrv-calc/conformita.h"
#include "qrv-calc/risultati.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

// The blocks of an evaluation: per subsystem a heading, the device table, the result pairs and the
// formula; then the model, the spurious trip rate, the model note and the results table. `target` is the
// SIF's integer sil_target; without one, "Target met" prints "—" uncoloured. Reads nothing.
std::vector<pdf::BloccoPdf> blocchi_valutazione(Lingua testi, Lingua numeri, const calc::ValutazioneSif& v,
                                                std::optional<std::int64_t> target);

// "Check" column: the check's title, then " — " and the device (with its tag) or the subsystem.
std::string controllo_titolo(Lingua lingua, const calc::Controllo& c);
// "Detail" column: the message with its placeholders filled, and the internal-redundancy suffix.
std::string controllo_dettaglio(Lingua lingua, const calc::Controllo& c);

// The most severe outcome of the checks (ok for none).
calc::Esito esito_peggiore(const std::vector<calc::Controllo>& controlli);
// The compliance group of a chapter: heading, overall result, checks table, note.
std::vector<pdf::BloccoPdf> blocchi_conformita(Lingua lingua, const std::vector<calc::Controllo>& controlli);

Esito<std::vector<pdf::SezionePdf>> sezione_sif_report(const ContestoSezione& ctx, const Json& params);

}  // namespace qrv::report
