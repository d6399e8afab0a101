// Save-version dialog: one message field; saving turns the unsaved changes into a saved version.
import { useState } from "react";
import { Save } from "lucide-react";
import { versioneSalva } from "../comandi/sessione";
import { useTraduci } from "../i18n/lingua";
import { avvisoOk, eseguiConAvviso } from "../stato/errori";
import { usaSessione } from "../stato/sessione";
import { Dialog } from "../ui/Dialog";
import { Button, FieldLabel, Input } from "../ui/elementi";

export function DialogoSalvaVersione(props: { aperto: boolean; onChiudi: () => void }) {
  const t = useTraduci();
  const [messaggio, setMessaggio] = useState("");
  const [inCorso, setInCorso] = useState(false);

  async function salva() {
    if (inCorso) return;
    setInCorso(true);
    const esito = await eseguiConAvviso(() => versioneSalva(messaggio));
    setInCorso(false);
    if (esito === undefined) return; // the error toast is shown; the dialog keeps the text
    if (esito && esito.versionUid) avvisoOk(t("saveVersion.done", { count: esito.entitaVersionate }));
    else avvisoOk(t("saveVersion.nothing"));
    setMessaggio("");
    usaSessione.getState().dopoScrittura();
    props.onChiudi();
  }

  return (
    <Dialog
      aperto={props.aperto}
      onChiudi={props.onChiudi}
      titolo={t("saveVersion.title")}
      data-testid="save-version-dialog"
      piede={
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="save-version-cancel">
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void salva()} disabled={inCorso} data-testid="save-version-submit">
            <Save />
            {t("shell.saveVersion")}
          </Button>
        </>
      }
    >
      <FieldLabel htmlFor="messaggio-versione">{t("saveVersion.message")}</FieldLabel>
      <Input
        id="messaggio-versione"
        value={messaggio}
        autoFocus
        onChange={(e) => setMessaggio(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void salva();
          }
        }}
        data-testid="save-version-message"
      />
    </Dialog>
  );
}
