// A print dialog: it builds the report selection once when it opens, has the core compose the PDF, shows it
// in the preview and saves it where the user chooses. Failures stay inside the dialog.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { reportComponi, reportSalva, type Selezione } from "../comandi/uscite";
import { useTraduci } from "../i18n/lingua";
import { scegliFileDaSalvare } from "../ponte/shell";
import { avvisoOk, testoErrore } from "../stato/errori";
import { AnteprimaPdf } from "./AnteprimaPdf";
import { Dialog } from "./Dialog";
import { Button, RigaErrore } from "./elementi";

export function DialogoStampa(props: {
  titolo: string;
  /** Builds the selection to compose (it may ask the core, for example for the standard prints). */
  selezione: () => Promise<Selezione>;
  /** The file name the save dialog proposes. */
  nomeFile: string;
  nota?: ReactNode;
  onChiudi: () => void;
}) {
  const t = useTraduci();
  const crea = useRef(props.selezione);
  const [selezione, setSelezione] = useState<{ valore: Selezione } | null>(null);
  const [pdf, setPdf] = useState<Uint8Array | null>(null);
  const [componendo, setComponendo] = useState(true);
  const [salvando, setSalvando] = useState(false);
  const [errore, setErrore] = useState<string | null>(null);

  useEffect(() => {
    let attuale = true;
    void (async () => {
      try {
        const s = await crea.current();
        if (!attuale) return;
        setSelezione({ valore: s });
        const byte = await reportComponi(s);
        if (attuale) setPdf(byte);
      } catch (e) {
        if (attuale) setErrore(testoErrore(e));
      } finally {
        if (attuale) setComponendo(false);
      }
    })();
    return () => {
      attuale = false;
    };
  }, []);

  const salva = async () => {
    if (!selezione) return;
    const percorso = await scegliFileDaSalvare({
      title: t("report.savePdf"),
      defaultPath: props.nomeFile,
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
    if (!percorso) return;
    setSalvando(true);
    try {
      await reportSalva(selezione.valore, percorso);
      setErrore(null);
      avvisoOk(t("report.saved"));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setSalvando(false);
    }
  };

  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={props.titolo} larghezza="64rem" data-testid="print-dialog" piede={<>
      <Button variant="outline" onClick={props.onChiudi} data-testid="print-close">{t("common.close")}</Button>
      <Button disabled={!selezione || salvando} onClick={() => void salva()} data-testid="print-save">{t("report.savePdf")}</Button>
    </>}>
      <div className="modulo-entita">
        {props.nota}
        <RigaErrore testo={errore} data-testid="print-error" />
        {componendo ? <p className="muted" data-testid="print-loading">{t("common.loading")}</p> : <AnteprimaPdf pdf={pdf} />}
      </div>
    </Dialog>
  );
}
