// Example-project dialog: describes the example, creates it in a file the user chooses, then shows what was
// created and leads to the sign-in of the new file.
import { useState } from "react";
import { Book, CircleCheck } from "lucide-react";
import { progettoCreaEsempio } from "../../comandi/sessione";
import type { EsitoEsempio } from "../../comandi/tipi";
import { usaLingua, useTraduci } from "../../i18n/lingua";
import { scegliFileDaSalvare } from "../../ponte/shell";
import { eseguiConAvviso, testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, RigaErrore } from "../../ui/elementi";
import { FILTRI_PROGETTO } from "../file";
import { AccessoCreato, ConteggiCreati, UtentiSenzaPassword } from "./FileCreato";

export function DialogoEsempio(props: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduci();
  const [esito, setEsito] = useState<EsitoEsempio | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  function chiudi() {
    if (inCorso) return;
    const creato = esito !== null;
    setEsito(null);
    setErrore(null);
    props.onChiudi();
    // The core has opened the new file with nobody signed in: the refresh shows its sign-in screen.
    if (creato) void eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  }

  async function crea() {
    setErrore(null);
    setInCorso(true);
    try {
      const percorso = await scegliFileDaSalvare({
        title: t("example.chooseFile"),
        defaultPath: "EX-U100-example.quorvel",
        filters: FILTRI_PROGETTO,
      });
      if (percorso === null) return;
      setEsito(await progettoCreaEsempio(percorso, usaLingua.getState().lingua));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  }

  const piede = esito ? (
    <Button onClick={chiudi} data-testid="example-go-to-sign-in">
      {t("example.goToSignIn")}
    </Button>
  ) : (
    <>
      <Button variant="outline" onClick={chiudi} disabled={inCorso} data-testid="example-cancel">
        {t("common.cancel")}
      </Button>
      <Button onClick={() => void crea()} disabled={inCorso} data-testid="example-create">
        <Book />
        {inCorso ? t("example.creating") : t("example.create")}
      </Button>
    </>
  );

  return (
    <Dialog aperto={props.aperto} onChiudi={chiudi} titolo={t("example.title")} larghezza="42rem" piede={piede} data-testid="example-dialog">
      {!esito ? (
        <div className="esempio">
          <p>{t("example.intro")}</p>
          <ul className="muted">
            <li>{t("example.item.pha")}</li>
            <li>{t("example.item.sif")}</li>
            <li>{t("example.item.documents")}</li>
            <li>{t("example.item.registers")}</li>
          </ul>
          <p className="muted piccolo">{t("example.disclaimer")}</p>
          <RigaErrore testo={errore} data-testid="example-error" />
        </div>
      ) : (
        <div className="esempio" data-testid="example-result">
          <p className="esempio-fatto">
            <CircleCheck className="verde" aria-hidden="true" />
            <span>{t("example.done", { name: esito.nomeProgetto })}</span>
          </p>
          <AccessoCreato />
          <UtentiSenzaPassword utenti={esito.utentiSenzaPassword} nota={t("example.usersHint")} data-testid="example-users" />
          <ConteggiCreati conteggi={esito.conteggi} data-testid="example-counts" />
        </div>
      )}
    </Dialog>
  );
}
