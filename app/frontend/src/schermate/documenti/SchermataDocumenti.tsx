// The `documents` screen: the register with its filters, the new-document dialog and the detail panel of one
// document with its tabs (details, file, workflow, links, distribution, access log).
import { useEffect, useMemo, useState } from "react";
import { History, Plus, Trash2, X } from "lucide-react";
import {
  documentoAccessi, documentoAggiorna, documentoApriFile, documentoCaricaFile, documentoDettaglio, documentoEsportaFile,
  documentoTransizione,
} from "../../comandi/documenti";
import { entitaElimina } from "../../comandi/entita";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { conferma, scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliProgetto } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Tabs } from "../../ui/Tabs";
import { Badge, Button, Card, Input, PageHeader, Select, Textarea } from "../../ui/elementi";
import { ElencoEntita } from "../../entita/ElencoEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { StoriaModifiche } from "../../entita/StoriaModifiche";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { usaOpzioniRiferimento } from "../../entita/riferimenti";
import { BadgeStato, SceltaMultipla, scegliAllegato } from "./comuni";
import {
  AZIONI_CON_COMMENTI, AZIONI_DA_CONFERMARE, FILTRI_VUOTI, STATI_DOCUMENTO, TIPI_DOCUMENTO, azioniDocumento,
  filtraDocumenti, nomeProposto, riepilogoDocumenti, stessiId, testoDimensione, varianteAzione, type FiltriDocumenti,
} from "./documenti";
import { ModuloDocumento, type DettaglioDocumento } from "./ModuloDocumento";
import "./documenti.css";

/** Whether the signed-in user may write documents. */
const usaScriveDocumenti = () => haRuolo(usaSessione((s) => s.attore), ruoliProgetto);

export function SchermataDocumenti() {
  const t = useTraduci();
  const apriId = usaSchermata((s) => s.apriId);
  const { righe } = usaElencoEntita("document");
  const categorie = usaOpzioniRiferimento("document_category") ?? [];
  const [filtri, setFiltri] = useState<FiltriDocumenti>(FILTRI_VUOTI);
  const [aperto, setAperto] = useState<number | null>(null);
  const [nuovo, setNuovo] = useState(false);
  const puo = usaScriveDocumenti();

  useEffect(() => {
    if (apriId === null) return;
    setAperto(apriId);
    usaSchermata.setState({ apriId: null });
  }, [apriId]);

  const filtrate = useMemo(() => filtraDocumenti(righe, filtri), [righe, filtri]);
  const conta = riepilogoDocumenti(righe);
  const sommario = t("documents.summary", {
    ...conta,
    total: t("count.documents", { count: conta.total }),
    approved: t("documents.count.approved", { count: conta.approved }),
    active: t("documents.count.active", { count: conta.active }),
  });
  const imposta = (k: keyof FiltriDocumenti) => (v: string) => setFiltri((f) => ({ ...f, [k]: v }));
  const filtrato = Object.values(filtri).some((v) => v !== "");

  return (
    <div className="schermata-documenti" data-testid="documents-screen">
      <PageHeader titolo={t("nav.documents")} sottotitolo={<span data-testid="documents-summary">{sommario}</span>}
        azioni={puo && <Button onClick={() => setNuovo(true)} data-testid="documents-new"><Plus />{t("documents.new")}</Button>} />
      <div className="filtri-documenti">
        <Input value={filtri.testo} placeholder={t("documents.searchPlaceholder")} onChange={(e) => imposta("testo")(e.target.value)}
          data-testid="documents-search" />
        <Select value={filtri.tipo} onChange={(e) => imposta("tipo")(e.target.value)} data-testid="documents-filter-type">
          <option value="">{t("documents.allTypes")}</option>
          {TIPI_DOCUMENTO.map((x) => <option key={x} value={x}>{etichettaEnum("document.document_type", x)}</option>)}
        </Select>
        <Select value={filtri.stato} onChange={(e) => imposta("stato")(e.target.value)} data-testid="documents-filter-status">
          <option value="">{t("documents.allStatuses")}</option>
          {STATI_DOCUMENTO.map((x) => <option key={x} value={x}>{etichettaEnum("document.status", x)}</option>)}
        </Select>
        <Select value={filtri.categoria} onChange={(e) => imposta("categoria")(e.target.value)} data-testid="documents-filter-category">
          <option value="">{t("documents.allCategories")}</option>
          {categorie.map((c) => <option key={c.id} value={String(c.id)}>{c.testo}</option>)}
        </Select>
        {filtrato && (
          <Button variant="ghost" size="sm" onClick={() => setFiltri(FILTRI_VUOTI)} data-testid="documents-clear-filters">
            <X />{t("documents.clearFilters")}
          </Button>
        )}
      </div>
      <div className={aperto === null ? "registro-documenti" : "registro-documenti con-dettaglio"}>
        <ElencoEntita tabella="document" righe={filtrate} selezionata={aperto} onSeleziona={(r) => setAperto(Number(r.id))}
          ricerca={false} />
        {aperto !== null && <PannelloDocumento key={aperto} id={aperto} onChiudi={() => setAperto(null)} />}
      </div>
      <Dialog aperto={nuovo} onChiudi={() => setNuovo(false)} titolo={t("documents.new")} larghezza="56rem"
        data-testid="document-new-dialog">
        {nuovo && (
          <ModuloDocumento dettaglio={null} onAnnulla={() => setNuovo(false)} onCreato={(r) => {
            setNuovo(false);
            setAperto(Number(r.id));
          }} />
        )}
      </Dialog>
    </div>
  );
}

/** One document's panel; recreated for each document, so each opening records one view and reloads none. */
function PannelloDocumento(props: { id: number; onChiudi: () => void }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const puo = usaScriveDocumenti();
  const [dettaglio, setDettaglio] = useState<DettaglioDocumento | null>(null);
  const [primo, setPrimo] = useState(true);
  const [storia, setStoria] = useState(false);

  useEffect(() => {
    let attuale = true;
    const registra = primo;
    setPrimo(false);
    void eseguiConAvviso(() => documentoDettaglio(props.id, registra)).then((r) => {
      if (attuale && r !== undefined) setDettaglio(r as DettaglioDocumento);
    });
    return () => {
      attuale = false;
    };
  }, [props.id, revisione]);

  if (!dettaglio) return <div className="dettaglio-entita" data-testid="document-panel-loading">{t("common.loading")}</div>;
  const doc = dettaglio.documento;
  const libreria = typeof doc.source_library_document_uid === "string" && doc.source_library_document_uid !== "";

  const elimina = async () => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    if ((await eseguiConAvviso(() => entitaElimina("document", props.id))) === undefined) return;
    props.onChiudi();
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };

  return (
    <div className="dettaglio-entita pannello-documento" data-testid="document-panel" data-id={String(props.id)}>
      <div className="testa-dettaglio">
        <h2 data-testid="document-panel-title">{[doc.document_number, doc.title].filter((x) => x).map(String).join(" — ")}</h2>
        <div className="riga-badge">
          <BadgeStato tabella="document" stato={doc.status} />
          <Badge>{etichettaEnum("document.document_type", doc.document_type)}</Badge>
          {libreria && <Badge><span data-testid="document-from-library">{t("documents.fromLibrary")}</span></Badge>}
        </div>
      </div>
      <div className="azioni-dettaglio">
        <Button variant="outline" size="sm" onClick={() => setStoria(true)} data-testid="document-history"><History />{t("common.history")}</Button>
        {puo && <Button variant="destructive" size="sm" onClick={() => void elimina()} data-testid="document-delete"><Trash2 />{t("common.delete")}</Button>}
        <Button variant="outline" size="sm" onClick={props.onChiudi} data-testid="document-close"><X />{t("common.close")}</Button>
      </div>
      <Tabs schede={[
        { id: "document-details", titolo: t("documents.tab.details"), contenuto: () => <ModuloDocumento dettaglio={dettaglio} /> },
        { id: "document-file", titolo: t("documents.tab.file"), contenuto: () => <SchedaFile doc={doc} /> },
        { id: "document-workflow", titolo: t("documents.tab.workflow"), contenuto: () => <SchedaFlusso doc={doc} /> },
        { id: "document-links", titolo: t("documents.tab.links"), contenuto: () => <SchedaCollegamenti dettaglio={dettaglio} /> },
        { id: "document-distribution", titolo: t("entity.document_distribution"), contenuto: () => (
          <SchermataEntita tabella="document_distribution" compatto vincoli={{ document_id: props.id }}
            predefiniti={{ distribution_date: new Date().toISOString().slice(0, 10), distribution_method: "email" }} />
        ) },
        { id: "document-access", titolo: t("documents.tab.access"), contenuto: () => <SchedaAccessi id={props.id} /> },
      ]} />
      <Dialog aperto={storia} onChiudi={() => setStoria(false)} titolo={t("common.history")} larghezza="48rem" data-testid="history-dialog">
        <StoriaModifiche tabella="document" id={props.id} />
        {dettaglio.tabellaSottotipo && (
          <>
            <h3>{t(`entity.${dettaglio.tabellaSottotipo}`)}</h3>
            <StoriaModifiche tabella={dettaglio.tabellaSottotipo} id={props.id} />
          </>
        )}
      </Dialog>
    </div>
  );
}

function SchedaFile(props: { doc: RigaJson }) {
  const t = useTraduci();
  const puo = usaScriveDocumenti();
  const doc = props.doc;
  const id = Number(doc.id);
  const digest = typeof doc.file_sha256 === "string" ? doc.file_sha256 : "";
  const haFile = digest !== "";

  const esporta = async () => {
    const destinazione = await scegliFileDaSalvare({ title: t("documents.exportFile"), defaultPath: nomeProposto(doc.file_name, "document") });
    if (destinazione === null) return;
    if ((await eseguiConAvviso(() => documentoEsportaFile(id, destinazione))) === undefined) return;
    avvisoOk(t("documents.fileExported"));
  };
  const carica = async () => {
    const percorso = await scegliAllegato(t("documents.chooseFile"));
    if (percorso === null) return;
    if ((await eseguiConAvviso(() => documentoCaricaFile(id, percorso))) === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("documents.fileUploaded"));
  };

  return (
    <div className="scheda-documento" data-testid="document-file-tab">
      {haFile ? (
        <div className="riga-file">
          <span data-testid="document-file-name">{String(doc.file_name ?? "")}</span>
          <span className="muted" data-testid="document-file-size">{testoDimensione(doc.file_size)}</span>
          <span className="cifre" title={digest} data-testid="document-file-digest">SHA-256 {digest.slice(0, 16)}…</span>
          <Button variant="outline" size="sm" onClick={() => void eseguiConAvviso(() => documentoApriFile(id))} data-testid="document-open-file">
            {t("documents.openFile")}
          </Button>
          <Button variant="outline" size="sm" onClick={() => void esporta()} data-testid="document-export-file">{t("documents.exportFile")}</Button>
        </div>
      ) : (
        <p className="muted" data-testid="document-no-file">{t("documents.noFile")}</p>
      )}
      {puo && (
        <Button size="sm" variant="secondary" onClick={() => void carica()} data-testid="document-upload">
          {haFile ? t("documents.replaceFile") : t("documents.upload")}
        </Button>
      )}
      {haFile && puo && doc.status !== "draft" && (
        <p className="muted piccolo" data-testid="document-replace-note">{t("documents.replaceKeepsStatus")}</p>
      )}
    </div>
  );
}

const oTrattino = (v: unknown) => (v === null || v === undefined || v === "" ? "—" : String(v));

function SchedaFlusso(props: { doc: RigaJson }) {
  const t = useTraduci();
  const puo = usaScriveDocumenti();
  const utenti = usaOpzioniRiferimento("user_profile") ?? [];
  const [commenti, setCommenti] = useState("");
  const doc = props.doc;
  const azioni = azioniDocumento(doc.status);
  const utente = (v: unknown) => (v === null || v === undefined ? "—" : (utenti.find((u) => u.id === Number(v))?.testo ?? `#${String(v)}`));
  const data = (v: unknown) => oTrattino(formattaData(v) || null);

  const esegui = async (azione: string) => {
    if (AZIONI_DA_CONFERMARE.has(azione) && !(await conferma(t(`documents.confirm.${azione}`)))) return;
    const testo = AZIONI_CON_COMMENTI.has(azione) ? commenti : null;
    if ((await eseguiConAvviso(() => documentoTransizione(Number(doc.id), azione, testo))) === undefined) return;
    setCommenti("");
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };

  return (
    <div className="scheda-documento" data-testid="document-workflow-tab">
      <div className="riga-file">
        <BadgeStato tabella="document" stato={doc.status} />
        <span>{t("field.document.revision_date")}: {data(doc.revision_date)}</span>
        <span>{t("field.document.effective_date")}: {data(doc.effective_date)}</span>
      </div>
      <div className="blocchi-flusso">
        {([["documents.reviewBlock", "reviewed_by", "review_date", "review_comments"],
          ["documents.approvalBlock", "approved_by", "approval_date", "approval_comments"]] as const).map(([titolo, chi, quando, note]) => (
          <Card key={titolo} titolo={t(titolo)}>
            <dl className="dati-flusso">
              <dt>{t(`field.document.${chi}`)}</dt><dd>{utente(doc[chi])}</dd>
              <dt>{t(`field.document.${quando}`)}</dt><dd>{data(doc[quando])}</dd>
              <dt>{t(`field.document.${note}`)}</dt><dd data-testid={`document-${note.replace("_", "-")}`}>{oTrattino(doc[note])}</dd>
            </dl>
          </Card>
        ))}
      </div>
      {puo && azioni.length > 0 && (
        <>
          {azioni.some((a) => AZIONI_CON_COMMENTI.has(a)) && (
            <Textarea value={commenti} placeholder={t("documents.workflowComments")} onChange={(e) => setCommenti(e.target.value)}
              data-testid="document-workflow-comments" />
          )}
          <div className="azioni-dettaglio" data-testid="document-actions">
            {azioni.map((a) => (
              <Button key={a} size="sm" variant={varianteAzione(a)} onClick={() => void esegui(a)} data-testid={`document-action-${a}`}>
                {t(`documents.action.${a}`)}
              </Button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

function SchedaCollegamenti(props: { dettaglio: DettaglioDocumento }) {
  const t = useTraduci();
  const puo = usaScriveDocumenti();
  const d = props.dettaglio;
  const [sif, setSif] = useState<number[]>(d.sif);
  const [hazard, setHazard] = useState<number[]>(d.hazard);
  const chiaveSif = JSON.stringify(d.sif);
  const chiaveHazard = JSON.stringify(d.hazard);
  useEffect(() => setSif(d.sif), [chiaveSif]);
  useEffect(() => setHazard(d.hazard), [chiaveHazard]);
  const cambiato = !stessiId(sif, d.sif) || !stessiId(hazard, d.hazard);

  const salva = async () => {
    if ((await eseguiConAvviso(() => documentoAggiorna(Number(d.documento.id), { sif, hazard }))) === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };

  return (
    <div className="scheda-documento" data-testid="document-links-tab">
      <div className="collegamenti-documento">
        <SceltaMultipla tabella="sif" titolo={t("documents.relatedSifs")} scelti={sif} onChange={setSif} disabled={!puo}
          data-testid="document-sifs" />
        <SceltaMultipla tabella="hazard" titolo={t("documents.relatedHazards")} scelti={hazard} onChange={setHazard} disabled={!puo}
          data-testid="document-hazards" />
      </div>
      {puo && (
        <div className="azioni-modulo">
          <Button disabled={!cambiato} onClick={() => void salva()} data-testid="document-links-save">{t("common.save")}</Button>
          <Button variant="outline" disabled={!cambiato} onClick={() => { setSif(d.sif); setHazard(d.hazard); }}
            data-testid="document-links-cancel">{t("common.cancel")}</Button>
        </div>
      )}
    </div>
  );
}

interface Accesso {
  utente: string;
  tipo: string;
  data: string;
}

function SchedaAccessi(props: { id: number }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const [voci, setVoci] = useState<Accesso[] | null>(null);
  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => documentoAccessi(props.id, null)).then((r) => {
      if (attuale && r !== undefined) setVoci(r as unknown as Accesso[]);
    });
    return () => {
      attuale = false;
    };
  }, [props.id, revisione]);
  if (voci === null) return <p className="muted">{t("common.loading")}</p>;
  if (voci.length === 0) return <p className="muted" data-testid="document-access-empty">{t("common.empty")}</p>;
  return (
    <div className="scheda-documento" data-testid="document-access-tab">
      <p className="muted piccolo">{t("documents.accessLocal")}</p>
      <div className="tabella-bordata">
        <table className="tabella">
          <thead><tr><th>{t("documents.accessDate")}</th><th>{t("documents.accessUser")}</th><th>{t("documents.accessType")}</th></tr></thead>
          <tbody>
            {voci.map((v, i) => (
              <tr key={i} data-testid="document-access-row" data-type={v.tipo}>
                <td>{formattaData(v.data)}</td>
                <td>{v.utente}</td>
                <td>{t(`documents.access.${v.tipo}`)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
