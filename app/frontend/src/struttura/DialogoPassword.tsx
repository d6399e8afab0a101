// Change-password dialog of the signed-in user. The fields hold secrets, so they are emptied whenever the
// dialog closes, whether the change succeeded or not. The same dialog is the required first step of an
// administrator signed in with the initial password (`CambioPasswordIniziale`).
import { useState } from "react";
import { cambiaPassword, esci } from "../comandi/sessione";
import { useTraduci } from "../i18n/lingua";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../stato/errori";
import { usaSessione } from "../stato/sessione";
import { Dialog } from "../ui/Dialog";
import { Button, FieldLabel, Input, RigaErrore } from "../ui/elementi";

/**
 * `obbligatorio`: the initial password must be replaced before anything else; the dialog explains why, and
 * leaving it (Sign out, the close button, Escape) signs out instead of going on with the initial password.
 */
export function DialogoPassword(props: { aperto: boolean; onChiudi: () => void; obbligatorio?: boolean; onCambiata?: () => void }) {
  const t = useTraduci();
  const [attuale, setAttuale] = useState("");
  const [nuova, setNuova] = useState("");
  const [conferma, setConferma] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  function svuota() {
    setAttuale("");
    setNuova("");
    setConferma("");
    setErrore(null);
  }
  function chiudi() {
    svuota();
    props.onChiudi();
  }

  async function salva() {
    if (inCorso) return;
    setErrore(null);
    if (nuova !== conferma) {
      setErrore(t("password.mismatch"));
      return;
    }
    setInCorso(true);
    try {
      await cambiaPassword(attuale, nuova);
      avvisoOk(t("password.changed"));
      // A required change goes on to the program; leaving the dialog would sign out.
      if (props.onCambiata) {
        svuota();
        props.onCambiata();
      } else chiudi();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  }

  const campo = (id: string, etichetta: string, valore: string, imposta: (v: string) => void, autocomplete: string) => (
    <div style={{ marginBottom: "0.75rem" }}>
      <FieldLabel htmlFor={id}>{t(etichetta)}</FieldLabel>
      <Input
        id={id}
        type="password"
        autoComplete={autocomplete}
        value={valore}
        onChange={(e) => imposta(e.target.value)}
        data-testid={id}
      />
    </div>
  );

  return (
    <Dialog
      aperto={props.aperto}
      onChiudi={chiudi}
      titolo={t("password.title")}
      data-testid="password-dialog"
      piede={
        <>
          <Button variant="outline" onClick={chiudi} data-testid="password-cancel">
            {t(props.obbligatorio ? "shell.logout" : "common.cancel")}
          </Button>
          <Button onClick={() => void salva()} disabled={inCorso} data-testid="password-save">
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void salva();
        }}
      >
        {props.obbligatorio && (
          <p className="muted" style={{ marginBottom: "0.75rem" }} data-testid="password-initial-hint">
            {t("password.initialRequired")}
          </p>
        )}
        {campo("password-current", "password.current", attuale, setAttuale, "current-password")}
        {campo("password-new", "password.new", nuova, setNuova, "new-password")}
        {campo("password-confirm", "password.confirm", conferma, setConferma, "new-password")}
        <RigaErrore testo={errore} data-testid="password-error" />
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

/** The only screen of an administrator signed in with the initial password: choose a new one, or sign out. */
export function CambioPasswordIniziale() {
  const aggiorna = () => eseguiConAvviso(() => usaSessione.getState().aggiornaSessione());
  return (
    <div className="centro-finestra" data-testid="initial-password-screen">
      <DialogoPassword
        aperto
        obbligatorio
        onChiudi={() => void eseguiConAvviso(() => esci()).then(aggiorna)}
        onCambiata={() => void aggiorna()}
      />
    </div>
  );
}
