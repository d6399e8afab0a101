// New-project dialog. The form belongs to the start screen, so it keeps its values while that screen is shown,
// also across closing and opening the dialog again.
import { useState } from "react";
import { progettoCrea } from "../../comandi/sessione";
import { usaLingua, useTraduci } from "../../i18n/lingua";
import { scegliFileDaSalvare } from "../../ponte/shell";
import { testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, FieldLabel, Input, RigaErrore, Textarea } from "../../ui/elementi";
import { FILTRI_PROGETTO } from "../file";

export interface ModuloNuovoProgetto {
  name: string;
  projectCode: string;
  client: string;
  location: string;
  description: string;
}

export const moduloVuoto: ModuloNuovoProgetto = { name: "", projectCode: "", client: "", location: "", description: "" };

/** Create is offered only with a name and a code that are more than blanks. */
export function creabile(m: ModuloNuovoProgetto): boolean {
  return m.name.trim() !== "" && m.projectCode.trim() !== "";
}

export function DialogoNuovoProgetto(props: {
  aperto: boolean;
  onChiudi: () => void;
  modulo: ModuloNuovoProgetto;
  onModulo: (m: ModuloNuovoProgetto) => void;
}) {
  const t = useTraduci();
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const m = props.modulo;
  const imposta = (k: keyof ModuloNuovoProgetto) => (v: string) => props.onModulo({ ...m, [k]: v });

  async function crea() {
    setErrore(null);
    setInCorso(true);
    try {
      const percorso = await scegliFileDaSalvare({
        title: t("newProject.chooseFile"),
        defaultPath: `${m.projectCode || "project"}.quorvel`,
        filters: FILTRI_PROGETTO,
      });
      if (percorso === null) return;
      await progettoCrea(percorso, { ...m, lingua: usaLingua.getState().lingua });
      props.onChiudi();
      await usaSessione.getState().aggiornaSessione();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  }

  const riga = (k: keyof ModuloNuovoProgetto, etichetta: string, obbligatorio = false) => (
    <div style={{ marginBottom: "0.75rem" }}>
      <FieldLabel htmlFor={`np-${k}`} obbligatorio={obbligatorio}>
        {t(etichetta)}
      </FieldLabel>
      <Input id={`np-${k}`} value={m[k]} onChange={(e) => imposta(k)(e.target.value)} data-testid={`new-project-${k}`} />
    </div>
  );

  return (
    <Dialog
      aperto={props.aperto}
      onChiudi={props.onChiudi}
      titolo={t("newProject.title")}
      data-testid="new-project-dialog"
      piede={
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="new-project-cancel">
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void crea()} disabled={!creabile(m) || inCorso} data-testid="new-project-create">
            {t("common.create")}
          </Button>
        </>
      }
    >
      {riga("name", "newProject.name", true)}
      {riga("projectCode", "newProject.code", true)}
      {riga("client", "newProject.client")}
      {riga("location", "newProject.location")}
      <div style={{ marginBottom: "0.75rem" }}>
        <FieldLabel htmlFor="np-description">{t("newProject.description")}</FieldLabel>
        <Textarea
          id="np-description"
          value={m.description}
          onChange={(e) => imposta("description")(e.target.value)}
          data-testid="new-project-description"
        />
      </div>
      <p className="muted piccolo" style={{ marginBottom: "0.5rem" }}>
        {t("newProject.defaultAdmin")}
      </p>
      <RigaErrore testo={errore} data-testid="new-project-error" />
    </Dialog>
  );
}
