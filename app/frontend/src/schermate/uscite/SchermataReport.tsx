// The report composer: standard prints, the catalogue's sections and the presets on the left, the chosen
// sections and the report options in the middle, the live preview on the right. Only the newest composition
// may reach the preview: a reply to a selection that has changed since is dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { ArrowDown, ArrowUp, FileDown, Plus, RefreshCw, Save, Settings2, Trash2, X } from "lucide-react";
import {
  reportComponi, reportSalva, reportSezioni, reportStampeStandard,
  type Selezione, type StampaStandard, type VoceCatalogo,
} from "../../comandi/uscite";
import { entitaCrea, entitaElenco, entitaElimina } from "../../comandi/entita";
import type { RigaJson } from "../../comandi/tipi";
import { useTraduci, usaLingua } from "../../i18n/lingua";
import { chiediTesto, conferma, scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliAmministratore } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { AnteprimaPdf } from "../../ui/AnteprimaPdf";
import { Button, Card, Checkbox, FieldLabel, Input, PageHeader, RigaErrore, Select } from "../../ui/elementi";
import { DialogoIntestazione } from "./DialogoIntestazione";
import { SceltaRiga } from "./SceltaRiga";
import { gruppiCatalogo, nomeFileReport, opzioniPredefinite, presetLeggi, selezioneDaStampa } from "./uscite";
import "./uscite.css";

/** How long the selection must stay still before the preview is composed again. */
export const ATTESA_COMPOSIZIONE_MS = 600;

export const FILTRO_PDF = [{ name: "PDF", extensions: ["pdf"] }];

const idRiga = (v: unknown): number | null => (typeof v === "number" ? v : null);

function SchedaStampa(props: {
  stampa: StampaStandard;
  scelta: number | null;
  onScelta: (id: number | null) => void;
  onUsa: () => void;
}) {
  const t = useTraduci();
  const p = props.stampa.parametro;
  return (
    <div className="voce-stampa" data-testid="report-standard-print" data-print={props.stampa.id}>
      <div className="voce-stampa-testa">
        <span>{props.stampa.titolo}</span>
        <Button size="sm" variant="outline" onClick={props.onUsa} data-testid="report-standard-use">{t("report.use")}</Button>
      </div>
      {p && (
        <SceltaRiga tabella={p.tabella} valore={props.scelta} onChange={props.onScelta} nessuna={`${p.etichetta}: —`}
          data-testid="report-standard-param" />
      )}
    </div>
  );
}

export function SchermataReport() {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const revisione = usaSessione((s) => s.revisione);
  const attore = usaSessione((s) => s.attore);
  const dopoScrittura = usaSessione((s) => s.dopoScrittura);

  const [catalogo, setCatalogo] = useState<VoceCatalogo[]>([]);
  const [stampe, setStampe] = useState<StampaStandard[]>([]);
  const [erroreCatalogo, setErroreCatalogo] = useState<string | null>(null);
  const [presets, setPresets] = useState<RigaJson[]>([]);
  const [selezione, setSelezione] = useState<Selezione>(() => ({ sezioni: [], opzioni: opzioniPredefinite(lingua) }));
  const [sceltePerStampa, setSceltePerStampa] = useState<Record<string, number | null>>({});
  const [pdf, setPdf] = useState<Uint8Array | null>(null);
  const [componendo, setComponendo] = useState(false);
  const [erroreComposizione, setErroreComposizione] = useState<string | null>(null);
  const [presetIllegibile, setPresetIllegibile] = useState(false);
  const [salvando, setSalvando] = useState(false);
  const [intestazione, setIntestazione] = useState(false);

  // The newest selection and the number of the newest composition, read by replies that arrive later.
  const selezioneAttuale = useRef(selezione);
  selezioneAttuale.current = selezione;
  const giro = useRef(0);

  useEffect(() => {
    let attuale = true;
    Promise.all([reportSezioni(lingua), reportStampeStandard(lingua)]).then(
      ([c, s]) => {
        if (!attuale) return;
        setCatalogo(c);
        setStampe(s);
        setErroreCatalogo(null);
      },
      (e) => attuale && setErroreCatalogo(testoErrore(e)),
    );
    return () => {
      attuale = false;
    };
  }, [lingua]);

  useEffect(() => {
    let attuale = true;
    entitaElenco("pdf_preset").then(
      (r) => attuale && setPresets(r),
      () => attuale && setPresets([]),
    );
    return () => {
      attuale = false;
    };
  }, [revisione]);

  const componi = useCallback(async () => {
    const mio = ++giro.current;
    const sel = selezioneAttuale.current;
    if (sel.sezioni.length === 0) {
      setPdf(null);
      setComponendo(false);
      setErroreComposizione(null);
      return;
    }
    flushSync(() => setComponendo(true));
    try {
      const byte = await reportComponi(sel);
      if (giro.current !== mio) return;
      setPdf(byte);
      setErroreComposizione(null);
    } catch (e) {
      // A failure keeps the last PDF on screen.
      if (giro.current === mio) setErroreComposizione(testoErrore(e));
    } finally {
      if (giro.current === mio) setComponendo(false);
    }
  }, []);

  // Composed again once the selection has stayed still for a moment.
  useEffect(() => {
    const timer = setTimeout(() => void componi(), ATTESA_COMPOSIZIONE_MS);
    return () => clearTimeout(timer);
  }, [selezione, componi]);

  // A change of the project's data is a new report at once.
  const primaRevisione = useRef(revisione);
  useEffect(() => {
    if (primaRevisione.current === revisione) return;
    primaRevisione.current = revisione;
    void componi();
  }, [revisione, componi]);

  const gruppi = useMemo(() => gruppiCatalogo(catalogo), [catalogo]);
  const vuota = selezione.sezioni.length === 0;

  const sostituisci = (s: Selezione) => {
    setPresetIllegibile(false);
    setSelezione(s);
  };
  const cambiaSezioni = (f: (s: Selezione["sezioni"]) => Selezione["sezioni"]) =>
    setSelezione((s) => ({ ...s, sezioni: f(s.sezioni) }));
  const cambiaOpzioni = (o: Partial<Selezione["opzioni"]>) => setSelezione((s) => ({ ...s, opzioni: { ...s.opzioni, ...o } }));

  const salvaPdf = async () => {
    flushSync(() => setSalvando(true));
    try {
      const percorso = await eseguiConAvviso(() =>
        scegliFileDaSalvare({ title: t("report.savePdf"), defaultPath: nomeFileReport(selezione.opzioni.titolo), filters: FILTRO_PDF }),
      );
      if (!percorso) return;
      const fatto = await eseguiConAvviso(() => reportSalva(selezione, percorso));
      if (fatto !== undefined) avvisoOk(t("report.saved"));
    } finally {
      setSalvando(false);
    }
  };

  const salvaPreset = async () => {
    const nome = chiediTesto(t("report.presetName"), selezione.opzioni.titolo)?.trim();
    if (!nome) return;
    const fatto = await eseguiConAvviso(() =>
      entitaCrea("pdf_preset", { name: nome, owner_id: attore?.id ?? null, selection: JSON.stringify(selezione) }),
    );
    if (fatto === undefined) return;
    dopoScrittura();
    avvisoOk(t("common.saved"));
  };

  const usaPreset = (riga: RigaJson) => {
    const s = presetLeggi(riga.selection, lingua);
    if (!s) {
      setPresetIllegibile(true);
      return;
    }
    sostituisci(s);
  };

  const eliminaPreset = async (riga: RigaJson) => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    const fatto = await eseguiConAvviso(() => entitaElimina("pdf_preset", Number(riga.id)));
    if (fatto !== undefined) dopoScrittura();
  };

  const o = selezione.opzioni;
  return (
    <div className="schermata-report" data-testid="reports-screen">
      <PageHeader
        titolo={t("nav.reports")}
        azioni={
          <>
            {haRuolo(attore, ruoliAmministratore) && (
              <Button variant="outline" onClick={() => setIntestazione(true)} data-testid="report-header-settings">
                <Settings2 /> {t("report.headerSettings")}
              </Button>
            )}
            <Button variant="outline" disabled={componendo} onClick={() => void componi()} data-testid="report-refresh">
              <RefreshCw /> {componendo ? t("report.composing") : t("report.refresh")}
            </Button>
            <Button variant="outline" disabled={vuota} onClick={() => void salvaPreset()} data-testid="report-save-preset">
              <Save /> {t("report.savePreset")}
            </Button>
            <Button disabled={vuota || salvando} onClick={() => void salvaPdf()} data-testid="report-save-pdf">
              <FileDown /> {salvando ? t("report.saving") : t("report.savePdf")}
            </Button>
          </>
        }
      />
      <RigaErrore testo={erroreCatalogo} data-testid="report-catalogue-error" />
      <div className="colonne-report">
        <div className="colonna-report">
          <Card titolo={t("report.standard")} data-testid="report-standard">
            {stampe.map((s) => (
              <SchedaStampa key={s.id} stampa={s} scelta={sceltePerStampa[s.id] ?? null}
                onScelta={(id) => setSceltePerStampa((x) => ({ ...x, [s.id]: id }))}
                onUsa={() => sostituisci(selezioneDaStampa(s, sceltePerStampa[s.id] ?? null, catalogo))} />
            ))}
          </Card>
          <Card titolo={t("report.sections")} data-testid="report-sections">
            {gruppi.map((g) => (
              <div key={g.gruppo} className="gruppo-sezioni">
                <h3 className="titolo-sezione">{g.gruppo}</h3>
                {g.voci.map((v) => (
                  <button key={v.id} type="button" className="voce-sezione" data-testid="report-section-add" data-section={v.id}
                    onClick={() => cambiaSezioni((x) => [...x, { id: v.id, params: {} }])}>
                    <Plus /> {v.titolo}
                  </button>
                ))}
              </div>
            ))}
          </Card>
          {presets.length > 0 && (
            <Card titolo={t("report.presets")} data-testid="report-presets">
              {presets.map((p) => (
                <div key={String(p.id)} className="voce-preset">
                  <button type="button" className="voce-sezione" data-testid="report-preset" onClick={() => usaPreset(p)}>
                    {String(p.name ?? "")}
                  </button>
                  <Button size="icon" variant="ghost" title={t("report.deletePreset")} aria-label={t("report.deletePreset")}
                    onClick={() => void eliminaPreset(p)} data-testid="report-preset-delete">
                    <Trash2 />
                  </Button>
                </div>
              ))}
            </Card>
          )}
        </div>

        <div className="colonna-report">
          <Card titolo={vuota ? t("report.emptyComposition") : t("report.composition")} data-testid="report-composition">
            {selezione.sezioni.map((s, i) => {
              const voce = catalogo.find((v) => v.id === s.id);
              return (
                <div key={i} className="voce-composizione" data-testid="report-chosen" data-section={s.id}>
                  <div className="voce-composizione-testa">
                    <span data-testid="report-chosen-title">{voce?.titolo ?? s.id}</span>
                    <span className="azioni-voce">
                      <Button size="icon" variant="ghost" disabled={i === 0} title={t("report.moveUp")} aria-label={t("report.moveUp")}
                        data-testid="report-chosen-up"
                        onClick={() => cambiaSezioni((x) => { const y = [...x]; [y[i - 1], y[i]] = [y[i], y[i - 1]]; return y; })}>
                        <ArrowUp />
                      </Button>
                      <Button size="icon" variant="ghost" disabled={i === selezione.sezioni.length - 1} title={t("report.moveDown")}
                        aria-label={t("report.moveDown")} data-testid="report-chosen-down"
                        onClick={() => cambiaSezioni((x) => { const y = [...x]; [y[i], y[i + 1]] = [y[i + 1], y[i]]; return y; })}>
                        <ArrowDown />
                      </Button>
                      <Button size="icon" variant="ghost" title={t("report.remove")} aria-label={t("report.remove")}
                        data-testid="report-chosen-remove" onClick={() => cambiaSezioni((x) => x.filter((_, j) => j !== i))}>
                        <X />
                      </Button>
                    </span>
                  </div>
                  {voce?.parametri.map((p) => (
                    <div key={p.nome} className="campo-parametro">
                      <FieldLabel obbligatorio={p.obbligatorio}>{p.etichetta}</FieldLabel>
                      <SceltaRiga tabella={p.tabella} valore={idRiga(s.params[p.nome])} nessuna="—" data-testid="report-chosen-param"
                        onChange={(id) => cambiaSezioni((x) => x.map((y, j) => (j === i ? { ...y, params: { ...y.params, [p.nome]: id } } : y)))} />
                    </div>
                  ))}
                </div>
              );
            })}
          </Card>
          <Card titolo={t("report.options")} data-testid="report-options">
            <div className="campi-opzioni">
              <FieldLabel htmlFor="report-title">{t("report.title")}</FieldLabel>
              <Input id="report-title" value={o.titolo} onChange={(e) => cambiaOpzioni({ titolo: e.target.value })} data-testid="report-title" />
              <FieldLabel htmlFor="report-subtitle">{t("report.subtitle")}</FieldLabel>
              <Input id="report-subtitle" value={o.sottotitolo} onChange={(e) => cambiaOpzioni({ sottotitolo: e.target.value })}
                data-testid="report-subtitle" />
              <FieldLabel htmlFor="report-watermark">{t("report.watermark")}</FieldLabel>
              <Input id="report-watermark" value={o.filigrana ?? ""} placeholder={t("report.watermarkHint")}
                onChange={(e) => cambiaOpzioni({ filigrana: e.target.value === "" ? null : e.target.value })} data-testid="report-watermark" />
              <FieldLabel htmlFor="report-language">{t("report.language")}</FieldLabel>
              <Select id="report-language" value={o.lingua} onChange={(e) => cambiaOpzioni({ lingua: e.target.value === "it" ? "it" : "en" })}
                data-testid="report-language">
                <option value="en">English</option>
                <option value="it">Italiano</option>
              </Select>
            </div>
            <div className="caselle-opzioni">
            <Checkbox checked={o.copertina} onChange={(v) => cambiaOpzioni({ copertina: v })} label={t("report.cover")} data-testid="report-cover" />
            <Checkbox checked={o.indice} onChange={(v) => cambiaOpzioni({ indice: v })} label={t("report.toc")} data-testid="report-toc" />
            <Checkbox checked={o.orizzontale} onChange={(v) => cambiaOpzioni({ orizzontale: v })} label={t("report.landscape")}
              data-testid="report-landscape" />
            </div>
          </Card>
        </div>

        <div className="colonna-report colonna-anteprima-report" data-testid="report-preview">
          <RigaErrore testo={presetIllegibile ? t("report.invalidPreset") : null} data-testid="report-preset-error" />
          <RigaErrore testo={erroreComposizione} data-testid="report-preview-error" />
          {componendo && <p className="muted piccolo" data-testid="report-composing">{t("report.composing")}</p>}
          <AnteprimaPdf pdf={pdf} data-testid="report-pdf" />
        </div>
      </div>
      {intestazione && <DialogoIntestazione onChiudi={() => setIntestazione(false)} />}
    </div>
  );
}
