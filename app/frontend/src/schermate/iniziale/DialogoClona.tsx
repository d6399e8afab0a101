// Clone dialog of the start screen: a hub folder and a destination file make a new working copy of the hub's
// project, which opens with nobody signed in, so the session refresh leads to its sign-in.
import { useState } from "react";
import { syncClona } from "../../comandi/sync";
import { nomeFile } from "../../i18n/formati";
import { useTraduci } from "../../i18n/lingua";
import { scegliCartella, scegliFileDaSalvare } from "../../ponte/shell";
import { testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, FieldLabel, RigaErrore } from "../../ui/elementi";
import { FILTRI_PROGETTO } from "../file";

/** The file name proposed for a clone: the hub folder's own name. */
export function nomeClone(cartella: string): string {
  const nome = nomeFile(cartella.replace(/[/\\]+$/, ""));
  return `${nome || "project"}.quorvel`;
}

export function DialogoClona(props: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduci();
  const [cartella, setCartella] = useState<string | null>(null);
  const [destinazione, setDestinazione] = useState<string | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  const prova = async (passo: () => Promise<void>) => {
    setErrore(null);
    try {
      await passo();
    } catch (e) {
      setErrore(testoErrore(e));
    }
  };

  const scegliHub = () =>
    prova(async () => {
      const c = await scegliCartella({ title: t("clone.chooseHub") });
      if (c) setCartella(c);
    });

  const scegliDestinazione = () =>
    prova(async () => {
      const p = await scegliFileDaSalvare({
        title: t("clone.chooseDestination"),
        defaultPath: nomeClone(cartella ?? ""),
        filters: FILTRI_PROGETTO,
      });
      if (p) setDestinazione(p);
    });

  const clona = async () => {
    if (!cartella || !destinazione) return;
    setInCorso(true);
    await prova(async () => {
      await syncClona(cartella, destinazione);
      props.onChiudi();
      await usaSessione.getState().aggiornaSessione();
    });
    setInCorso(false);
  };

  return (
    <Dialog
      aperto={props.aperto}
      onChiudi={props.onChiudi}
      titolo={t("clone.title")}
      data-testid="clone-dialog"
      piede={
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="clone-cancel">
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void clona()} disabled={!cartella || !destinazione || inCorso} data-testid="clone-submit">
            {inCorso ? t("clone.cloning") : t("clone.clone")}
          </Button>
        </>
      }
    >
      <div className="campi-clona">
        <FieldLabel>{t("clone.hub")}</FieldLabel>
        <div className="scelta-file">
          <span className="mono tronca" data-testid="clone-hub-path">{cartella ?? t("clone.none")}</span>
          <Button variant="outline" size="sm" onClick={() => void scegliHub()} disabled={inCorso} data-testid="clone-choose-hub">
            {t("clone.choose")}
          </Button>
        </div>
        <FieldLabel>{t("clone.destination")}</FieldLabel>
        <div className="scelta-file">
          <span className="mono tronca" data-testid="clone-destination-path">{destinazione ?? t("clone.none")}</span>
          <Button variant="outline" size="sm" onClick={() => void scegliDestinazione()} disabled={!cartella || inCorso}
            data-testid="clone-choose-destination">
            {t("clone.choose")}
          </Button>
        </div>
        <p className="muted piccolo">{t("clone.hint")}</p>
      </div>
      <RigaErrore testo={errore} data-testid="clone-error" />
    </Dialog>
  );
}
