// The tool validation: the calculation engine's catalogue of reference cases run anew, summed up by area and
// listed case by case, and the validation dossier printed from the standard print of the same name.
import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { FileDown, Play, Printer } from "lucide-react";
import {
  reportComponi, reportSalva, reportStampeStandard, validazioneStrumento,
  type EsitoValidazione, type RapportoValidazione, type Selezione,
} from "../../comandi/uscite";
import { formattaData } from "../../i18n/formati";
import { useTraduci, usaLingua } from "../../i18n/lingua";
import { scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, testoErrore } from "../../stato/errori";
import { AnteprimaPdf } from "../../ui/AnteprimaPdf";
import { Dialog } from "../../ui/Dialog";
import { Badge, Button, Card, Checkbox, PageHeader, RigaErrore } from "../../ui/elementi";
import { FILTRO_PDF } from "./SchermataReport";
import { esitiPerArea, NOME_FILE_VALIDAZIONE, testoScarto, testoValore } from "./uscite";
import "./uscite.css";

function RigaCaso(props: { esito: EsitoValidazione }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const e = props.esito;
  const nonAmmesso = t("validation.notAllowed");
  return (
    <tr data-testid="validation-case" data-case={e.id} data-passed={e.superato ? "1" : "0"}>
      <td className="mono">{e.id}</td>
      <td>{lingua === "it" ? e.descrizioneIt : e.descrizione}</td>
      <td>{e.riferimento}</td>
      <td className="mono" data-testid="validation-expected">{testoValore(e.atteso, nonAmmesso, lingua)}</td>
      <td className="mono">
        <div data-testid="validation-obtained">{testoValore(e.ottenuto, nonAmmesso, lingua)}</div>
        {e.errore && <div className="testo-errore piccolo" data-testid="validation-error">{e.errore}</div>}
      </td>
      <td className="mono">{testoScarto(e.scarto, lingua)}</td>
      <td>
        {e.superato ? (
          <Badge className="semaforo-verde">{t("validation.ui.passed")}</Badge>
        ) : (
          <Badge className="semaforo-rosso">{t("validation.ui.failed")}</Badge>
        )}
      </td>
      <td className="piccolo">
        <div className="muted">{e.ingressi}</div>
        <div>{e.derivazione}</div>
      </td>
    </tr>
  );
}

function DialogoStampa(props: { onChiudi: () => void }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const [selezione, setSelezione] = useState<Selezione | null>(null);
  const [pdf, setPdf] = useState<Uint8Array | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);

  useEffect(() => {
    let attuale = true;
    (async () => {
      const stampe = await reportStampeStandard(lingua);
      const stampa = stampe.find((s) => s.id === "tool_validation");
      if (!stampa) throw new Error("tool_validation");
      if (!attuale) return;
      setSelezione(stampa.selezione);
      const byte = await reportComponi(stampa.selezione);
      if (attuale) setPdf(byte);
    })().catch((e) => attuale && setErrore(testoErrore(e)));
    return () => {
      attuale = false;
    };
  }, [lingua]);

  const salva = async () => {
    if (!selezione) return;
    flushSync(() => setSalvando(true));
    try {
      const percorso = await scegliFileDaSalvare({ title: t("validation.ui.print"), defaultPath: NOME_FILE_VALIDAZIONE, filters: FILTRO_PDF });
      if (!percorso) return;
      await reportSalva(selezione, percorso);
      setErrore(null);
      avvisoOk(t("report.saved"));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setSalvando(false);
    }
  };

  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("validation.ui.printTitle")} larghezza="60rem" data-testid="validation-print-dialog"
      piede={
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="validation-print-close">{t("common.close")}</Button>
          <Button disabled={!pdf || salvando} onClick={() => void salva()} data-testid="validation-print-save">
            <FileDown /> {salvando ? t("report.saving") : t("report.savePdf")}
          </Button>
        </>
      }>
      <RigaErrore testo={errore} data-testid="validation-print-error" />
      {!pdf && !errore && <p className="muted">{t("common.loading")}</p>}
      {pdf && <AnteprimaPdf pdf={pdf} data-testid="validation-print-pdf" />}
    </Dialog>
  );
}

export function SchermataValidazioneStrumento() {
  const t = useTraduci();
  const [rapporto, setRapporto] = useState<RapportoValidazione | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const [soloFalliti, setSoloFalliti] = useState(false);
  const [stampa, setStampa] = useState(false);
  const giro = useRef(0);

  const esegui = useCallback(async () => {
    const mio = ++giro.current;
    flushSync(() => setInCorso(true));
    try {
      const r = await validazioneStrumento();
      if (giro.current !== mio) return;
      setRapporto(r);
      setErrore(null);
    } catch (e) {
      if (giro.current === mio) setErrore(testoErrore(e));
    } finally {
      if (giro.current === mio) setInCorso(false);
    }
  }, []);

  useEffect(() => {
    void esegui();
  }, [esegui]);

  const aree = rapporto ? esitiPerArea(rapporto.esiti) : [];
  const totale = rapporto?.esiti.length ?? 0;
  const superati = rapporto?.esiti.filter((e) => e.superato).length ?? 0;
  const falliti = totale - superati;

  return (
    <div className="schermata-validazione" data-testid="tool-validation-screen">
      <PageHeader
        titolo={t("nav.toolValidation")}
        sottotitolo={rapporto ? t("validation.ui.subtitle", { version: rapporto.versione, date: formattaData(rapporto.data) }) : undefined}
        azioni={
          <>
            <Button variant="outline" disabled={inCorso} onClick={() => void esegui()} data-testid="validation-rerun">
              <Play /> {inCorso ? t("validation.ui.running") : t("validation.ui.rerun")}
            </Button>
            <Button disabled={!rapporto || totale === 0} onClick={() => setStampa(true)} data-testid="validation-print">
              <Printer /> {t("validation.ui.print")}
            </Button>
          </>
        }
      />
      <RigaErrore testo={errore} data-testid="validation-run-error" />
      {!rapporto ? (
        !errore && <p className="muted" data-testid="validation-loading">{t("common.loading")}</p>
      ) : (
        <>
          <div className="carte-validazione">
            <Card titolo={t("validation.ui.purposeTitle")}>
              <p>{t("validation.ui.purpose")}</p>
              <p>{t("validation.ui.method")}</p>
              <p className="evidenza">{t("validation.ui.limits")}</p>
            </Card>
            <Card titolo={t("validation.ui.summaryTitle")} data-testid="validation-summary">
              <p className="conteggio-validazione">
                <strong data-testid="validation-passed-count">{superati}</strong> / <span data-testid="validation-total">{totale}</span>{" "}
                <span className="muted">{t("validation.ui.casesPassed")}</span>
              </p>
              <p data-testid="validation-verdict">
                {falliti === 0 ? (
                  <Badge className="semaforo-verde">{t("validation.ui.allPassed")}</Badge>
                ) : (
                  <Badge className="semaforo-rosso">{t("validation.ui.someFailed", { count: falliti })}</Badge>
                )}
              </p>
              <ul className="aree-validazione">
                {aree.map((a) => (
                  <li key={a.area} data-testid="validation-area-summary" data-area={a.area}
                    className={a.superati < a.esiti.length ? "testo-errore" : undefined}>
                    <span>{t(`validation.area.${a.area}`)}</span> <span>{a.superati} / {a.esiti.length}</span>
                  </li>
                ))}
              </ul>
              <Checkbox checked={soloFalliti} onChange={setSoloFalliti} label={t("validation.ui.onlyFailed")} data-testid="validation-only-failed" />
              <p className="muted piccolo">{t("validation.ui.reviewNote")}</p>
            </Card>
          </div>
          {(() => {
            const visibili = aree
              .map((a) => ({ ...a, mostrati: soloFalliti ? a.esiti.filter((e) => !e.superato) : a.esiti }))
              .filter((a) => a.mostrati.length > 0);
            if (visibili.length === 0) return <p className="muted" data-testid="validation-no-failed">{t("validation.ui.noFailed")}</p>;
            return visibili.map((a) => (
              <Card key={a.area} data-testid="validation-area" className="carta-area"
                titolo={<>{t(`validation.area.${a.area}`)} <span className="muted">{a.superati} / {a.esiti.length}</span></>}>
                <div className="tabella-scorrevole">
                  <table className="tabella tabella-validazione">
                    <thead>
                      <tr>
                        {["id", "description", "reference", "expected", "obtained", "deviation", "result", "derivation"].map((c) => (
                          <th key={c}>{t(`validation.ui.col.${c}`)}</th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {a.mostrati.map((e) => <RigaCaso key={e.id} esito={e} />)}
                    </tbody>
                  </table>
                </div>
              </Card>
            ));
          })()}
        </>
      )}
      {stampa && <DialogoStampa onChiudi={() => setStampa(false)} />}
    </div>
  );
}
