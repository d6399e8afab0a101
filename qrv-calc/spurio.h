// Spurious trip rate: how often a subsystem, and so the SIF, trips without a demand because channels fail
// to the safe state (and, when so configured, because dangerous detected failures trip it).
#pragma once

#include <expected>
#include <string>

#include "qrv-calc/ingresso.h"
#include "qrv-calc/risultati.h"

namespace qrv::calc {

// Sets `spurio` of a computed subsystem (null when it has no devices).
void spurio_calcola(RisultatoSottosistema& r, bool guasti_rilevati_intervento, double mttr);

// The SIF's spurious trip rate per year, or the error text: the calculation's error, or
// "spurious trip rate absent".
std::expected<double, std::string> spurio_annuo_valuta(const IngressoSif& sif);

}  // namespace qrv::calc
