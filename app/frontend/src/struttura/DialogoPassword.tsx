// Change-password dialog of the signed-in user. The fields hold secrets, so they are emptied whenever the
// dialog closes, whether the change succeeded or not.
import { useState } from "react";
import { cambiaPassword } from "../comandi/sessione";
import { useTraduci } from "../i18n/lingua";
import { avvisoOk, testoErrore } from "../stato/errori";
import { Dialog } from "../ui/Dialog";
import { Button, FieldLabel, Input, RigaErrore } from "../ui/elementi";

export function DialogoPassword(props: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduci();
  const [attuale, setAttuale] = useState("");
  const [nuova, setNuova] = useState("");
  const [conferma, setConferma] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  function chiudi() {
    setAttuale("");
    setNuova("");
    setConferma("");
    setErrore(null);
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
      chiudi();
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
            {t("common.cancel")}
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
        {campo("password-current", "password.current", attuale, setAttuale, "current-password")}
        {campo("password-new", "password.new", nuova, setNuova, "new-password")}
        {campo("password-confirm", "password.confirm", conferma, setConferma, "new-password")}
        <RigaErrore testo={errore} data-testid="password-error" />
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}
