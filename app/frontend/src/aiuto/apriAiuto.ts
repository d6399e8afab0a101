// Opens a help document in its own window (one window per document, labelled with its id), or moves the open
// one to the requested language and anchor.
import { usaLingua } from "../i18n/lingua";
import {
  creaFinestra, dentroShell, finestraEsiste, inviaEvento, mettiAFuoco, ripristinaFinestra,
} from "../ponte/shell";
import { indirizzoAiuto, titoloAiuto, type IdDocumento, type RichiestaAiuto } from "./documenti";

export const EVENTO_AIUTO = "aiuto:vai";

export async function apriAiuto(doc: IdDocumento, opzioni: Partial<RichiestaAiuto> = {}): Promise<void> {
  const richiesta: RichiestaAiuto = {
    lingua: opzioni.lingua ?? usaLingua.getState().lingua,
    ancora: opzioni.ancora ?? null,
  };
  if (!dentroShell()) {
    window.open(`/${indirizzoAiuto(doc, richiesta)}`, `quorvel-${doc}`);
    return;
  }
  if (await finestraEsiste(doc)) {
    await inviaEvento(doc, EVENTO_AIUTO, richiesta);
    await ripristinaFinestra(doc);
    await mettiAFuoco(doc);
    return;
  }
  await creaFinestra({
    etichetta: doc,
    url: indirizzoAiuto(doc, richiesta),
    titolo: titoloAiuto(doc, richiesta.lingua),
  });
}
