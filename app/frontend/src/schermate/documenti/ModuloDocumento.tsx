// The document form, new or existing: the document's sections, the section of the subtype its type calls
// for, and for a new document its file and links. One Save sends both rows through the document commands.
import { useEffect, useState } from "react";
import { X } from "lucide-react";
import { documentoAggiorna, documentoCrea } from "../../comandi/documenti";
import type { RigaJson } from "../../comandi/tipi";
import { chiaveEsiste, useTraduci } from "../../i18n/lingua";
import { nomeFile } from "../../i18n/formati";
import { avvisoOk, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliProgetto } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Button, RigaErrore } from "../../ui/elementi";
import { CampoEntita } from "../../entita/CampoEntita";
import { AiutoSezione } from "../../entita/ModuloEntita";
import { tabellaSottotipo, vista } from "../../entita/viste";
import { SceltaMultipla, scegliAllegato } from "./comuni";

export interface DettaglioDocumento {
  documento: RigaJson;
  tabellaSottotipo: string | null;
  sottotipo: RigaJson | null;
  sif: number[];
  hazard: number[];
}

export const PREDEFINITI_DOCUMENTO: RigaJson = {
  document_type: "procedure", status: "draft", confidentiality_level: "internal", is_controlled: 0,
};

/**
 * The subtype values after the type changed to `tipo`: the stored subtype row when the new subtype table is
 * the stored one, else none.
 */
export function sottotipoPerTipo(tipo: unknown, dettaglio: DettaglioDocumento | null): RigaJson {
  const tabella = tabellaSottotipo(tipo);
  if (dettaglio && tabella !== undefined && tabella === dettaglio.tabellaSottotipo && dettaglio.sottotipo)
    return { ...dettaglio.sottotipo };
  return {};
}

/** The fields among `campi` that `valori` holds, the status left out: the workflow alone moves it. */
function presenti(valori: RigaJson, campi: string[]): RigaJson {
  const out: RigaJson = {};
  for (const c of campi) if (c !== "status" && c in valori) out[c] = valori[c] ?? null;
  return out;
}

export function ModuloDocumento(props: {
  dettaglio: DettaglioDocumento | null;
  onCreato?: (riga: RigaJson) => void;
  onAnnulla?: () => void;
}) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const puo = haRuolo(attore, ruoliProgetto);
  const d = props.dettaglio;
  const nuovo = d === null;
  const [valori, setValori] = useState<RigaJson>(() => (d ? { ...d.documento } : { ...PREDEFINITI_DOCUMENTO }));
  const [sotto, setSotto] = useState<RigaJson>(() => ({ ...(d?.sottotipo ?? {}) }));
  const [file, setFile] = useState<string | null>(null);
  const [sif, setSif] = useState<number[]>([]);
  const [hazard, setHazard] = useState<number[]>([]);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  // A reloaded detail restarts the form only when its values changed, so typing survives other writes.
  const firma = JSON.stringify(d ? [d.documento, d.sottotipo] : null);
  const [firmaMostrata, setFirmaMostrata] = useState(firma);
  useEffect(() => {
    if (firma === firmaMostrata || !d) return;
    setFirmaMostrata(firma);
    setValori({ ...d.documento });
    setSotto({ ...(d.sottotipo ?? {}) });
    setErrore(null);
  }, [firma]);

  const sezioni = vista("document").sezioni;
  const tabellaSotto = tabellaSottotipo(valori.document_type);
  const sezioniSotto = tabellaSotto ? vista(tabellaSotto).sezioni : [];

  const cambia = (c: string, v: unknown) => {
    setValori((prima) => ({ ...prima, [c]: v }));
    if (c === "document_type") setSotto(sottotipoPerTipo(v, d));
  };

  const salva = async () => {
    const dati: RigaJson = {
      documento: presenti(valori, sezioni.flatMap((s) => s.campi)),
      sottotipo: tabellaSotto ? presenti(sotto, sezioniSotto.flatMap((s) => s.campi)) : null,
    };
    setInCorso(true);
    try {
      if (d) {
        await documentoAggiorna(Number(d.documento.id), dati);
        setErrore(null);
        usaSessione.getState().dopoScrittura();
        avvisoOk(t("common.saved"));
      } else {
        const riga = await documentoCrea({ ...dati, sif, hazard }, file);
        setErrore(null);
        usaSessione.getState().dopoScrittura();
        avvisoOk(t("documents.created", { number: riga.document_number }));
        props.onCreato?.(riga);
      }
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };

  const scegli = async () => {
    const percorso = await scegliAllegato(t("documents.chooseFile"));
    if (percorso !== null) setFile(percorso);
  };

  const campi = (tabella: string, elenco: string[], val: RigaJson, imposta: (c: string, v: unknown) => void) =>
    elenco.map((c) => (
      <CampoEntita key={c} tabella={tabella} colonna={c} valore={val[c]} onChange={(v) => imposta(c, v)} disabled={!puo} />
    ));

  return (
    <form className="modulo-entita" data-testid="document-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (puo && !inCorso) void salva();
      }}>
      {sezioni.map((s, i) => (
        <fieldset key={i} className="sezione-modulo">
          {s.titolo && <legend className="titolo-sezione">{t(s.titolo)}</legend>}
          {s.aiuto && chiaveEsiste(s.aiuto) && <AiutoSezione chiave={s.aiuto} />}
          <div className="griglia-modulo">{campi("document", s.campi, valori, cambia)}</div>
        </fieldset>
      ))}
      {tabellaSotto && (
        <fieldset className="sezione-modulo" data-testid="document-subtype" data-table={tabellaSotto}>
          <legend className="titolo-sezione">{t(`entity.${tabellaSotto}`)}</legend>
          <div className="griglia-modulo">
            {campi(tabellaSotto, sezioniSotto.flatMap((s) => s.campi), sotto, (c, v) => setSotto((p) => ({ ...p, [c]: v })))}
          </div>
        </fieldset>
      )}
      {nuovo && (
        <>
          <p className="muted piccolo" data-testid="document-number-auto">{t("documents.numberAuto")}</p>
          <fieldset className="sezione-modulo">
            <legend className="titolo-sezione">{t("documents.tab.file")}</legend>
            <div className="riga-file">
              <Button variant="outline" size="sm" onClick={() => void scegli()} data-testid="document-new-choose-file">
                {t("documents.chooseFile")}
              </Button>
              <span data-testid="document-new-file-name">{file ? nomeFile(file) : t("documents.noFile")}</span>
              {file && (
                <Button variant="ghost" size="icon" aria-label={t("common.remove")} title={t("common.remove")}
                  onClick={() => setFile(null)} data-testid="document-new-drop-file"><X /></Button>
              )}
            </div>
          </fieldset>
          <div className="collegamenti-documento">
            <SceltaMultipla tabella="sif" titolo={t("documents.relatedSifs")} scelti={sif} onChange={setSif}
              data-testid="document-new-sifs" />
            <SceltaMultipla tabella="hazard" titolo={t("documents.relatedHazards")} scelti={hazard} onChange={setHazard}
              data-testid="document-new-hazards" />
          </div>
        </>
      )}
      <RigaErrore testo={errore} data-testid="document-form-error" />
      <div className="azioni-modulo">
        {puo && (
          <Button type="submit" disabled={inCorso} data-testid="document-save">
            {nuovo ? t("common.create") : t("common.save")}
          </Button>
        )}
        {nuovo && props.onAnnulla && (
          <Button variant="outline" onClick={props.onAnnulla} data-testid="document-cancel">{t("common.cancel")}</Button>
        )}
      </div>
    </form>
  );
}
