// The `srs` screen: the SRS list with its filters, the create-from-SIF dialog and the panel of one SRS with
// its specification, SIF data, workflow, revisions, comments, attachments and cross references.
import { useEffect, useMemo, useState } from "react";
import { History, Plus, Trash2, X } from "lucide-react";
import {
  srsAllegatoApri, srsAllegatoCrea, srsAllegatoEsporta, srsAllegatoSostituisci, srsAggiorna, srsCampiDaCompletare,
  srsCompleta, srsCreaDaSif, srsDatiSif, srsRisolviCommento, srsSifDisponibili, srsTransizione,
} from "../../comandi/documenti";
import { entitaElimina, entitaLeggi } from "../../comandi/entita";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci, usaLingua } from "../../i18n/lingua";
import { formattaData, formattaEsponenziale } from "../../i18n/formati";
import { conferma, scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { DialogoComando } from "../../ui/DialogoComando";
import { Tabs } from "../../ui/Tabs";
import { Button, Card, Checkbox, Input, PageHeader, RigaErrore, Select, Textarea } from "../../ui/elementi";
import { CampoEntita } from "../../entita/CampoEntita";
import { CellaEntita } from "../../entita/CellaEntita";
import { ElencoEntita } from "../../entita/ElencoEntita";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { StoriaModifiche } from "../../entita/StoriaModifiche";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { vista } from "../../entita/viste";
import { BadgeStato, scegliAllegato } from "../documenti/comuni";
import { nomeProposto } from "../documenti/documenti";
import { STATI_SRS, azioniSrs, bersaglioDaUsare, filtraSrs, riepilogoSrs, srsModificabile, type Bersaglio } from "./srs";
import "../documenti/documenti.css";

interface DatiSif {
  sifId: number;
  codiceSif: string;
  titoloSif: string;
  demandMode: string;
  metrica: string;
  unita: string;
  sil: number;
  target: number;
  targetTesto: string;
  intervalloTesto: string;
  input: { tag: string; descrizione: string; condizioneTrip: string; valoreTrip: number | null }[];
  output: { tag: string; descrizione: string; statoSicuro: string }[];
  matriceCe: string;
  hazard: string;
  bersagli: Bersaglio[];
}

const usaScriveSrs = () => haRuolo(usaSessione((s) => s.attore), ruoliSicurezza);
const oTrattino = (v: unknown) => (v === null || v === undefined || v === "" ? "—" : String(v));

export function SchermataSrs() {
  const t = useTraduci();
  const apriId = usaSchermata((s) => s.apriId);
  const { righe } = usaElencoEntita("srs");
  const sif = usaElencoEntita("sif").righe;
  const [testo, setTesto] = useState("");
  const [stato, setStato] = useState("");
  const [aperto, setAperto] = useState<number | null>(null);
  const [crea, setCrea] = useState(false);
  const puo = usaScriveSrs();

  useEffect(() => {
    if (apriId === null) return;
    setAperto(apriId);
    usaSchermata.setState({ apriId: null });
  }, [apriId]);

  const codici = useMemo(() => new Map(sif.map((s) => [Number(s.id), String(s.sif_id ?? "")])), [sif]);
  const filtrate = useMemo(() => filtraSrs(righe, testo, stato, codici), [righe, testo, stato, codici]);
  const riepilogo = riepilogoSrs(righe);
  const sommario = t("srs.summary", {
    ...riepilogo,
    approved: t("srs.count.approved", { count: riepilogo.approved }),
    implemented: t("srs.count.implemented", { count: riepilogo.implemented }),
  });

  return (
    <div className="schermata-documenti" data-testid="srs-screen">
      <PageHeader titolo={t("nav.srs")} sottotitolo={<span data-testid="srs-summary">{sommario}</span>}
        azioni={puo && <Button onClick={() => setCrea(true)} data-testid="srs-create"><Plus />{t("srs.createFromSif")}</Button>} />
      <div className="filtri-documenti">
        <Input value={testo} placeholder={t("srs.searchPlaceholder")} onChange={(e) => setTesto(e.target.value)} data-testid="srs-search" />
        <Select value={stato} onChange={(e) => setStato(e.target.value)} data-testid="srs-filter-status">
          <option value="">{t("documents.allStatuses")}</option>
          {STATI_SRS.map((s) => <option key={s} value={s}>{etichettaEnum("srs.status", s)}</option>)}
        </Select>
      </div>
      <div className={aperto === null ? "registro-documenti" : "registro-documenti con-dettaglio srs"}>
        <ElencoEntita tabella="srs" righe={filtrate} selezionata={aperto} onSeleziona={(r) => setAperto(Number(r.id))} ricerca={false} />
        {aperto !== null && <PannelloSrs key={aperto} id={aperto} onChiudi={() => setAperto(null)} />}
      </div>
      {crea && <DialogoCreaSrs onChiudi={() => setCrea(false)} onCreata={(id) => {
        setCrea(false);
        setAperto(id);
      }} />}
    </div>
  );
}

function DialogoCreaSrs(props: { onChiudi: () => void; onCreata: (id: number) => void }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const [sif, setSif] = useState<RigaJson[] | null>(null);
  const [scelta, setScelta] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  useEffect(() => {
    void eseguiConAvviso(srsSifDisponibili).then((r) => {
      if (r !== undefined) setSif(r);
    });
  }, []);
  const crea = async () => {
    setInCorso(true);
    try {
      const riga = (await srsCreaDaSif(Number(scelta), lingua, null)) as RigaJson;
      usaSessione.getState().dopoScrittura();
      avvisoOk(t("srs.created", { number: riga.document_number }));
      props.onCreata(Number(riga.id));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("srs.createFromSif")} data-testid="srs-create-dialog" piede={<>
      <Button variant="outline" onClick={props.onChiudi} data-testid="srs-create-cancel">{t("common.cancel")}</Button>
      {sif !== null && sif.length > 0 && (
        <Button disabled={scelta === "" || inCorso} onClick={() => void crea()} data-testid="srs-create-confirm">{t("common.create")}</Button>
      )}
    </>}>
      {sif === null ? <p className="muted">{t("common.loading")}</p> : sif.length === 0 ? (
        <p data-testid="srs-no-sif">{t("srs.noSifWithoutSrs")}</p>
      ) : (
        <div className="modulo-entita">
          <p className="muted">{t("srs.prefillHint")}</p>
          <Select value={scelta} onChange={(e) => setScelta(e.target.value)} aria-label={t("entity.sif")} data-testid="srs-create-sif">
            <option value="">{t("common.select")}</option>
            {sif.map((s) => (
              <option key={String(s.id)} value={String(s.id)}>{`${String(s.sif_id)} — ${String(s.title ?? "")} (SIL ${String(s.sil_target ?? "")})`}</option>
            ))}
          </Select>
          <RigaErrore testo={errore} data-testid="srs-create-error" />
        </div>
      )}
    </Dialog>
  );
}

function PannelloSrs(props: { id: number; onChiudi: () => void }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const puo = usaScriveSrs();
  const [riga, setRiga] = useState<RigaJson | null>(null);
  const [datiSif, setDatiSif] = useState<DatiSif | null>(null);
  const [storia, setStoria] = useState(false);
  const [azione, setAzione] = useState<string | null>(null);

  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => entitaLeggi("srs", props.id)).then((r) => {
      if (attuale && r !== undefined) setRiga(r);
    });
    void eseguiConAvviso(() => srsDatiSif(props.id)).then((d) => {
      if (attuale && d !== undefined) setDatiSif(d as DatiSif);
    });
    return () => {
      attuale = false;
    };
  }, [props.id, revisione]);

  if (!riga) return <div className="dettaglio-entita">{t("common.loading")}</div>;

  const elimina = async () => {
    if (!(await conferma(t("srs.confirmDelete")))) return;
    if ((await eseguiConAvviso(() => entitaElimina("srs", props.id))) === undefined) return;
    props.onChiudi();
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };
  const vincoli = { srs_id: props.id };

  return (
    <div className="dettaglio-entita pannello-documento" data-testid="srs-panel" data-id={String(props.id)}>
      <div className="testa-dettaglio">
        <h2 data-testid="srs-panel-title">{[riga.document_number, riga.title].filter((x) => x).map(String).join(" — ")}</h2>
        <div className="riga-badge">
          <BadgeStato tabella="srs" stato={riga.status} />
          <span>{t("field.srs.revision")} <span data-testid="srs-revision">{String(riga.revision ?? "")}</span></span>
          {datiSif && <span>{datiSif.codiceSif} — {datiSif.titoloSif}</span>}
        </div>
      </div>
      <div className="azioni-dettaglio">
        <Button variant="outline" size="sm" onClick={() => setStoria(true)} data-testid="srs-history"><History />{t("common.history")}</Button>
        {puo && <Button variant="destructive" size="sm" onClick={() => void elimina()} data-testid="srs-delete"><Trash2 />{t("common.delete")}</Button>}
        <Button variant="outline" size="sm" onClick={props.onChiudi} data-testid="srs-close"><X />{t("common.close")}</Button>
        {puo && azioniSrs(riga.status).map((a) => (
          <Button key={a} size="sm" variant={a === "review" ? "outline" : "default"} onClick={() => setAzione(a)} data-testid={`srs-action-${a}`}>
            {t(`srs.action.${a}`)}
          </Button>
        ))}
      </div>
      <Tabs schede={[
        { id: "srs-specification", titolo: t("srs.tab.specification"), contenuto: () => <SchedaSpecifica riga={riga} datiSif={datiSif} /> },
        { id: "srs-sif", titolo: t("srs.tab.sif"), contenuto: () => <SchedaSif dati={datiSif} /> },
        { id: "srs-workflow", titolo: t("srs.tab.workflow"), contenuto: () => <SchedaFlussoSrs riga={riga} /> },
        { id: "srs-revisions", titolo: t("entity.srs_revision"), contenuto: () => <SchermataEntita tabella="srs_revision" compatto vincoli={vincoli} /> },
        { id: "srs-comments", titolo: t("entity.srs_comment"), contenuto: () => (
          <SchermataEntita tabella="srs_comment" compatto vincoli={vincoli} predefiniti={{ comment_type: "general", priority: "medium" }}
            azioniDettaglio={(c) => <RisolviCommento commento={c} />} />
        ) },
        { id: "srs-attachments", titolo: t("entity.srs_attachment"), contenuto: () => <SchedaAllegati srsId={props.id} /> },
        { id: "srs-cross-references", titolo: t("entity.srs_cross_reference"), contenuto: () => (
          <SchermataEntita tabella="srs_cross_reference" compatto vincoli={vincoli} />
        ) },
      ]} />
      {azione && <DialogoAzioneSrs id={props.id} azione={azione} onChiudi={() => setAzione(null)} />}
      <Dialog aperto={storia} onChiudi={() => setStoria(false)} titolo={t("common.history")} larghezza="48rem" data-testid="history-dialog">
        {storia && <StoriaModifiche tabella="srs" id={props.id} />}
      </Dialog>
    </div>
  );
}

function DialogoAzioneSrs(props: { id: number; azione: string; onChiudi: () => void }) {
  const t = useTraduci();
  const [commenti, setCommenti] = useState("");
  const conCommenti = props.azione !== "submit_review";
  return (
    <DialogoComando titolo={t(`srs.action.${props.azione}`)} testid="srs-action-dialog" etichetta={t(`srs.action.${props.azione}`)}
      esegui={() => srsTransizione(props.id, props.azione, conCommenti ? commenti : null)} onChiudi={props.onChiudi}>
      <p className="muted">{t(`srs.actionHint.${props.azione}`)}</p>
      {conCommenti && (
        <Textarea value={commenti} placeholder={t(`srs.actionComment.${props.azione}`)} onChange={(e) => setCommenti(e.target.value)}
          data-testid="srs-action-comments" />
      )}
    </DialogoComando>
  );
}

function RisolviCommento(props: { commento: RigaJson }) {
  const t = useTraduci();
  const puo = usaScriveSrs();
  const [aperto, setAperto] = useState(false);
  const [stato, setStato] = useState("resolved");
  const [risoluzione, setRisoluzione] = useState("");
  if (!puo) return null;
  const apri = () => {
    setStato(props.commento.status === "open" || !props.commento.status ? "resolved" : String(props.commento.status));
    setRisoluzione(typeof props.commento.resolution === "string" ? props.commento.resolution : "");
    setAperto(true);
  };
  return (
    <>
      <Button variant="secondary" size="sm" onClick={apri} data-testid="srs-comment-resolve">{t("srs.comment.resolve")}</Button>
      {aperto && (
        <DialogoComando titolo={t("srs.comment.resolve")} testid="srs-resolve-dialog" etichetta={t("common.save")}
          esegui={() => srsRisolviCommento(Number(props.commento.id), stato, risoluzione)} onChiudi={() => setAperto(false)}>
          <Select value={stato} onChange={(e) => setStato(e.target.value)} data-testid="srs-resolve-status">
            {["open", "addressed", "resolved", "deferred"].map((s) => <option key={s} value={s}>{etichettaEnum("srs_comment.status", s)}</option>)}
          </Select>
          <Textarea value={risoluzione} onChange={(e) => setRisoluzione(e.target.value)} placeholder={t("field.srs_comment.resolution")}
            data-testid="srs-resolve-text" />
        </DialogoComando>
      )}
    </>
  );
}

function SchedaSpecifica(props: { riga: RigaJson; datiSif: DatiSif | null }) {
  const t = useTraduci();
  const puo = usaScriveSrs();
  const riga = props.riga;
  const modificabile = puo && srsModificabile(riga.status);
  const [prefill, setPrefill] = useState(false);
  const d = props.datiSif;
  return (
    <div className="scheda-documento" data-testid="srs-specification">
      {!srsModificabile(riga.status) && <p className="muted" data-testid="srs-not-editable">{t("srs.notEditable")}</p>}
      <ModuloEntita tabella="srs" riga={riga} solaLettura={!modificabile}
        invia={(dati) => srsAggiorna(Number(riga.id), dati) as Promise<RigaJson>}
        testoSalvato={(prima, salvata) => salvata.revision === prima.revision ? t("common.saved") : t("srs.newRevision", { revision: salvata.revision })}
        intestazione={({ valori, imposta, modificato }) => {
          const usa = modificabile ? bersaglioDaUsare(d?.bersagli, valori.sil_requirement, valori.pfd_target) : null;
          return (
            <>
              {d && (
                <div className="riga-file" data-testid="srs-target-strip">
                  <span>{t("srs.demandMode")}: {etichettaEnum("sif.demand_mode", d.demandMode)}</span>
                  <span>{t("srs.target", { metric: d.metrica })}: {d.targetTesto}</span>
                  <span>{d.intervalloTesto}</span>
                  {usa !== null && (
                    <Button size="sm" variant="outline" onClick={() => imposta("pfd_target", usa)} data-testid="srs-use-target">
                      {t("srs.useTarget", { value: formattaEsponenziale(usa, 2) })}
                    </Button>
                  )}
                </div>
              )}
              <p className="muted piccolo">{t("srs.clauseNote")}</p>
              {modificabile && (
                <div>
                  <Button size="sm" variant="secondary" disabled={modificato} title={t(modificato ? "srs.prefill.saveFirst" : "srs.prefill.hint")}
                    onClick={() => setPrefill(true)} data-testid="srs-prefill">{t("srs.prefill.action")}</Button>
                </div>
              )}
            </>
          );
        }}
      />
      {modificabile && <p className="muted piccolo">{t("srs.revisionHint")}</p>}
      {prefill && <DialogoCompleta riga={riga} onChiudi={() => setPrefill(false)} />}
    </div>
  );
}

function DialogoCompleta(props: { riga: RigaJson; onChiudi: () => void }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const id = Number(props.riga.id);
  const [campi, setCampi] = useState<{ campo: string; valore: unknown }[] | null>(null);
  const [scelti, setScelti] = useState<string[]>([]);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  useEffect(() => {
    void eseguiConAvviso(() => srsCampiDaCompletare(id, lingua)).then((r) => {
      if (r === undefined) return;
      const ordine = vista("srs").sezioni.flatMap((s) => s.campi);
      const pos = (c: string) => (ordine.indexOf(c) < 0 ? ordine.length : ordine.indexOf(c));
      const elenco = [...(r as { campo: string; valore: unknown }[])].sort((a, b) => pos(a.campo) - pos(b.campo));
      setCampi(elenco);
      setScelti(elenco.map((c) => c.campo));
    });
  }, [id, lingua]);
  const completa = async () => {
    setInCorso(true);
    try {
      const salvata = (await srsCompleta(id, lingua, scelti)) as RigaJson;
      usaSessione.getState().dopoScrittura();
      avvisoOk(salvata.revision === props.riga.revision ? t("srs.prefill.done", { count: scelti.length }) : t("srs.newRevision", { revision: salvata.revision }));
      props.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  const vuoto = campi !== null && campi.length === 0;
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("srs.prefill.action")} larghezza="48rem" data-testid="srs-prefill-dialog" piede={<>
      <Button variant="outline" onClick={props.onChiudi} data-testid="srs-prefill-cancel">{vuoto ? t("common.close") : t("common.cancel")}</Button>
      {campi !== null && !vuoto && (
        <Button disabled={inCorso || scelti.length === 0} onClick={() => void completa()} data-testid="srs-prefill-confirm">
          {t("srs.prefill.confirm", { count: scelti.length })}
        </Button>
      )}
    </>}>
      {campi === null ? <p className="muted">{t("common.loading")}</p> : vuoto ? <p data-testid="srs-prefill-nothing">{t("srs.prefill.nothing")}</p> : (
        <div className="modulo-entita">
          <p className="muted">{t("srs.prefill.intro")}</p>
          {campi.map((c) => (
            <div key={c.campo} className="voce-completa">
              <Checkbox label={t(`field.srs.${c.campo}`)} checked={scelti.includes(c.campo)} data-testid="srs-prefill-field"
                onChange={(v) => setScelti((s) => (v ? [...s, c.campo] : s.filter((x) => x !== c.campo)))} />
              <div className="valore-completa">
                {typeof c.valore === "string" ? c.valore : <CellaEntita tabella="srs" colonna={c.campo} valore={c.valore} />}
              </div>
            </div>
          ))}
          <RigaErrore testo={errore} data-testid="srs-prefill-error" />
        </div>
      )}
    </Dialog>
  );
}

function SchedaSif(props: { dati: DatiSif | null }) {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const d = props.dati;
  if (!d) return <p className="muted">{t("common.loading")}</p>;
  const decimali = (v: number | null) => (v === null ? "" : String(Math.round(v * 10000) / 10000));
  const tabella = (titolo: string, testid: string, intestazioni: string[], righe: string[][]) => (
    <Card titolo={titolo} data-testid={testid}>
      {righe.length === 0 ? <p className="muted">{t("srs.noDevices")}</p> : (
        <table className="tabella">
          <thead><tr>{intestazioni.map((h) => <th key={h}>{h}</th>)}</tr></thead>
          <tbody>{righe.map((r, i) => <tr key={i}>{r.map((c, j) => <td key={j}>{oTrattino(c.trim())}</td>)}</tr>)}</tbody>
        </table>
      )}
    </Card>
  );
  return (
    <div className="scheda-documento" data-testid="srs-sif-tab">
      <dl className="dati-flusso">
        <dt>{t("entity.sif")}</dt>
        <dd><button type="button" className="collegamento" onClick={() => vai("sifs", d.sifId)} data-testid="srs-sif-link">{d.codiceSif} — {d.titoloSif}</button></dd>
        <dt>{t("srs.demandMode")}</dt><dd>{etichettaEnum("sif.demand_mode", d.demandMode)}</dd>
        <dt>{t("srs.requiredSil")}</dt><dd>SIL {d.sil}</dd>
        <dt>{t("srs.target", { metric: d.metrica })}</dt><dd>{d.targetTesto} {d.unita}</dd>
        <dt>{t("srs.requiredRange")}</dt><dd>{d.intervalloTesto}</dd>
        <dt>{t("entity.ce_matrix")}</dt><dd>{oTrattino(d.matriceCe)}</dd>
        <dt>{t("entity.hazard")}</dt><dd>{oTrattino(d.hazard)}</dd>
      </dl>
      <div className="blocchi-flusso">
        {tabella(t("srs.inputDevices"), "srs-inputs", [t("srs.device.tag"), t("srs.device.description"), t("srs.device.trip")],
          d.input.map((i) => [i.tag, i.descrizione, `${i.condizioneTrip ?? ""} ${decimali(i.valoreTrip)}`]))}
        {tabella(t("srs.outputDevices"), "srs-outputs", [t("srs.device.tag"), t("srs.device.description"), t("srs.device.safeState")],
          d.output.map((o) => [o.tag, o.descrizione, o.statoSicuro ?? ""]))}
      </div>
    </div>
  );
}

function SchedaFlussoSrs(props: { riga: RigaJson }) {
  const t = useTraduci();
  const r = props.riga;
  const blocchi = [
    ["srs.reviewBlock", "reviewed_by", "review_date", "review_comments"],
    ["srs.approvalBlock", "approved_by", "approval_date", "approval_comments"],
    ["srs.implementationBlock", "implemented_by", "implementation_date", "implementation_notes"],
  ] as const;
  return (
    <div className="blocchi-flusso scheda-documento" data-testid="srs-workflow-tab">
      {blocchi.map(([titolo, chi, quando, note]) => (
        <Card key={titolo} titolo={t(titolo)}>
          <dl className="dati-flusso">
            <dt>{t(`field.srs.${chi}`)}</dt><dd>{r[chi] === null || r[chi] === undefined ? "—" : <CellaEntita tabella="srs" colonna={chi} valore={r[chi]} />}</dd>
            <dt>{t(`field.srs.${quando}`)}</dt><dd>{oTrattino(formattaData(r[quando]))}</dd>
            <dt>{t(`field.srs.${note}`)}</dt><dd>{oTrattino(r[note])}</dd>
          </dl>
        </Card>
      ))}
    </div>
  );
}

function SchedaAllegati(props: { srsId: number }) {
  const t = useTraduci();
  const puo = usaScriveSrs();
  const { righe } = usaElencoEntita("srs_attachment", { srs_id: props.srsId });
  const [nuovo, setNuovo] = useState(false);
  const [aperto, setAperto] = useState<number | null>(null);
  const riga = righe.find((r) => Number(r.id) === aperto);
  return (
    <div className="scheda-documento" data-testid="srs-attachments">
      {puo && <div><Button size="sm" onClick={() => setNuovo(true)} data-testid="srs-attachment-add"><Plus />{t("srs.attachment.add")}</Button></div>}
      <ElencoEntita tabella="srs_attachment" righe={righe} ricerca={false} onSeleziona={(r) => setAperto(Number(r.id))} />
      {nuovo && <DialogoNuovoAllegato srsId={props.srsId} onChiudi={() => setNuovo(false)} />}
      {riga && <DialogoAllegato riga={riga} onChiudi={() => setAperto(null)} />}
    </div>
  );
}

function DialogoNuovoAllegato(props: { srsId: number; onChiudi: () => void }) {
  const t = useTraduci();
  const [valori, setValori] = useState<RigaJson>({ attachment_type: "other" });
  const [file, setFile] = useState<string | null>(null);
  const campi = vista("srs_attachment").sezioni.flatMap((s) => s.campi);
  return (
    <DialogoComando titolo={t("srs.attachment.add")} testid="srs-attachment-new" etichetta={t("common.create")} disabilitato={file === null}
      esegui={() => srsAllegatoCrea(props.srsId, Object.fromEntries(campi.filter((c) => c in valori).map((c) => [c, valori[c]])), file!)}
      onChiudi={props.onChiudi}>
      <div className="griglia-modulo">
        {campi.map((c) => (
          <CampoEntita key={c} tabella="srs_attachment" colonna={c} valore={valori[c]} onChange={(v) => setValori((p) => ({ ...p, [c]: v }))} />
        ))}
      </div>
      <div className="riga-file">
        <Button size="sm" variant="outline" onClick={() => void scegliAllegato(t("documents.chooseFile")).then((p) => p !== null && setFile(p))}
          data-testid="srs-attachment-choose">{t("documents.chooseFile")}</Button>
        <span data-testid="srs-attachment-file">{file ? file.slice(Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\")) + 1) : t("srs.attachment.fileRequired")}</span>
      </div>
    </DialogoComando>
  );
}

function DialogoAllegato(props: { riga: RigaJson; onChiudi: () => void }) {
  const t = useTraduci();
  const puo = usaScriveSrs();
  const id = Number(props.riga.id);
  const esporta = async () => {
    const destinazione = await scegliFileDaSalvare({ title: t("documents.exportFile"), defaultPath: nomeProposto(props.riga.file_name, "attachment") });
    if (destinazione === null) return;
    if ((await eseguiConAvviso(() => srsAllegatoEsporta(id, destinazione))) !== undefined) avvisoOk(t("documents.fileExported"));
  };
  const sostituisci = async () => {
    const percorso = await scegliAllegato(t("documents.chooseFile"));
    if (percorso === null) return;
    if ((await eseguiConAvviso(() => srsAllegatoSostituisci(id, percorso))) === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("documents.fileUploaded"));
  };
  const elimina = async () => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await eseguiConAvviso(() => entitaElimina("srs_attachment", id))) === undefined) return;
    props.onChiudi();
    usaSessione.getState().dopoScrittura();
  };
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("entity.srs_attachment")} larghezza="48rem" data-testid="srs-attachment-dialog">
      <div className="modulo-entita">
        <div className="riga-file">
          <span data-testid="srs-attachment-name">{String(props.riga.file_name ?? "")}</span>
          <Button size="sm" variant="outline" onClick={() => void eseguiConAvviso(() => srsAllegatoApri(id))} data-testid="srs-attachment-open">{t("documents.openFile")}</Button>
          <Button size="sm" variant="outline" onClick={() => void esporta()} data-testid="srs-attachment-export">{t("documents.exportFile")}</Button>
          {puo && <Button size="sm" variant="secondary" onClick={() => void sostituisci()} data-testid="srs-attachment-replace">{t("documents.replaceFile")}</Button>}
          {puo && <Button size="sm" variant="destructive" onClick={() => void elimina()} data-testid="srs-attachment-delete"><Trash2 />{t("common.delete")}</Button>}
        </div>
        <ModuloEntita tabella="srs_attachment" riga={props.riga} />
      </div>
    </Dialog>
  );
}
