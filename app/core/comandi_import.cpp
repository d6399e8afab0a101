// Handlers of the Norvik import commands: the preview and the import. The bodies live in
// qrv-db/importa_norvik; the import then makes the new file the open project, with nobody signed in.
#include "app/core/comandi.h"
#include "app/core/progetto_file.h"
#include "app/core/record_argomenti.h"
#include "app/core/record_risposte.h"
#include "qrv-db/importa_norvik/importa.h"

namespace qrv::app::comandi {

RispostaComando norvik_anteprima(StatoApp&, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  return risposta_esito(db::norvik_anteprima(percorso), anteprima_norvik_serializza);
}

RispostaComando norvik_importa(StatoApp& stato, const Argomenti& a) {
  QRV_ARG(percorso, a.percorso("percorso"));
  QRV_ARG(destinazione, a.percorso("destinazione"));
  QRV_ARG(opzioni, a.opzionale("opzioni", opzioni_import_leggi));
  const bool documenti = opzioni ? opzioni->documenti_dispositivi : true;
  QRV_ESITO(normalizzato, progetto_estensione_normalizza(destinazione));
  QRV_ESITO(conservato, percorso_da_conservare(normalizzato));
  auto esito = db::norvik_importa(percorso, normalizzato, documenti);
  if (!esito) return risposta_errore(esito.error());
  progetto_sessione_apri(stato, conservato);
  return risposta_json(esito_import_norvik_serializza(*esito));
}

}  // namespace qrv::app::comandi
