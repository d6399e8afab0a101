// The JSON form of a SIF evaluation and of its compliance checks: every key of every record, always
// written and in a fixed order, with null for an absent optional value and for a real that is not finite.
// The front end reads these keys to show a calculation, and each verification revision keeps the same
// form as its snapshot, so the key names and the enumeration texts never change.
//
// The writers only write: they compute, convert and drop nothing.
#pragma once

#include <string>

#include "qrv-base/json.h"
#include "qrv-calc/conformita.h"
#include "qrv-calc/risultati.h"

namespace qrv::db {

// The object of the member "valutazione": the eleven keys from `dettaglio` to `vincoloDeterminante`.
Json valutazione_json(const calc::ValutazioneSif& v);
// The object of the member "conformita": {"esito", "controlli"}.
Json conformita_json(const calc::Conformita& c);

// Append the member "valutazione" / "conformita" to a reply object being written.
void valutazione_serializza(Json& oggetto, const calc::ValutazioneSif& v);
void conformita_serializza(Json& oggetto, const calc::Conformita& c);

// What a verification revision keeps of its calculation.
struct IstantaneaVerifica {
  const calc::ValutazioneSif& valutazione;
  const calc::Conformita* conformita = nullptr;  // null: written as "conformita":null
};

// The snapshot text: the eleven keys of the evaluation at the top level, then "conformita"; compact.
std::string istantanea_verifica_serializza(const IstantaneaVerifica& istantanea);

}  // namespace qrv::db
