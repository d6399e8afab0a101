// Rules of devices, member links, SIFs, SIF devices, verification revisions and proof tests.
#include <chrono>
#include <limits>

#include "qrv-base/testo.h"
#include "qrv-db/libreria/campi.h"
#include "qrv-db/libreria/dispositivi.h"
#include "qrv-db/regole/codici.h"
#include "qrv-db/regole/insiemi.h"
#include "qrv-db/regole/ricerche.h"
#include "qrv-db/registri/validazione.h"

namespace qrv::db::regole {

EsitoVuoto device(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  return dispositivo_valori_deriva(c, TABELLE_PROGETTO, precedente, riga);
}

EsitoVuoto device_component(Connessione& c, const RigaJson*, RigaJson& riga) {
  return componente_composito_valida(c, TABELLE_PROGETTO, riga);
}

EsitoVuoto sif(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"sif_id", "title", "sil_target"}); !r) return r;
  // The same path as hazard: the code is upper-cased, format-checked and written back before the
  // uniqueness check.
  const std::string codice = testo_maiuscolo(campo_testo_leggi(riga, "sif_id"));
  if (!testo_regex_verifica(codice_sif_regex(), codice)) {
    return fallisce(errore_crea("validation.sif_id_format").con("value", codice));
  }
  riga["sif_id"] = codice;
  if (auto r = codice_univoco_verifica(c, "sif", "sif_id", riga, std::nullopt, precedente); !r) return r;
  // The three voting fields are checked in this order, and the first failure is returned.
  for (auto campo : {"input_voting", "logic_voting", "output_voting"}) {
    if (auto r = voting_verifica(riga, campo); !r) return r;
  }
  return {};
}

EsitoVuoto sif_device(Connessione& c, const RigaJson*, RigaJson& riga) {
  if (auto r = obbligatori(riga, {"subsystem", "device_id"}); !r) return r;
  // A missing device gives db.not_found. A device_type that is not text fails as a type mismatch.
  auto tipo = dispositivo_tipo_leggi(c, campo_intero_leggi(riga, "device_id"));
  if (!tipo) return fallisce(tipo.error());
  if (!*tipo) return fallisce(errore_dispositivo_non_trovato_crea());
  const std::string sottosistema = campo_testo_leggi(riga, "subsystem");
  // The device's device_type must equal the subsystem text exactly; there is no case folding.
  if (**tipo != sottosistema) {
    return fallisce(
        errore_crea("validation.device_subsystem_mismatch").con("deviceType", **tipo).con("subsystem", sottosistema));
  }
  return {};
}

EsitoVuoto sil_verification(Connessione& c, const RigaJson* precedente, RigaJson& riga) {
  // Only an update of a stored row whose is_current is 0 is restricted. Such a row may change only
  // is_current. Rows with any other or unreadable is_current pass untouched.
  if (!precedente) return {};
  auto corrente = campo_intero_leggi(*precedente, "is_current");
  if (!corrente || *corrente != 0) return {};
  auto modificato = bloccato_modificato(c, "sil_verification", *precedente, riga, {"is_current"});
  if (!modificato) return fallisce(modificato.error());
  if (*modificato) return fallisce(errore_crea("sif.verification_not_current"));
  return {};
}

EsitoVuoto proof_test(Connessione& c, const RigaJson*, RigaJson& riga) {
  // A flag counts only when it reads as the integer 1.
  auto uno = [&](std::string_view campo) { return campo_intero_leggi(riga, campo) == std::optional<std::int64_t>{1}; };
  // test_result is recomputed on every save, before the required-field check. It is 1 only if all
  // three checks are 1.
  riga["test_result"] =
      (uno("sensor_trigger_test_ok") && uno("final_element_trigger_test_ok") && uno("loop_sicurezza_test_ok")) ? 1 : 0;
  if (auto r = obbligatori(riga, {"sif_id", "test_date"}); !r) return r;
  // A next_test_date the user set is kept.
  if (!campo_testo_leggi(riga, "next_test_date").empty()) return {};
  auto intervallo = sif_intervallo_prova_leggi(c, campo_intero_leggi(riga, "sif_id"));
  if (!intervallo) return fallisce(intervallo.error());
  std::int64_t mesi = 12;
  // The interval in months: 12 when the SIF row is missing or its interval is null. A stored value
  // of 2 or more is used as is, and anything lower becomes 1. E.g. 24 gives 24, 0 gives 1, and
  // null gives 12.
  if (*intervallo && **intervallo) mesi = ***intervallo >= 2 ? ***intervallo : 1;
  auto data = data_iso_prefisso_leggi(campo_testo_leggi(riga, "test_date"));
  if (!data) return fallisce(errore_data_prova_crea());
  // If adding the months fails, the test date itself is stored as the next date.
  riga["next_test_date"] = data_iso_formatta(mesi_aggiungi(*data, mesi).value_or(*data));
  return {};
}

}  // namespace qrv::db::regole
