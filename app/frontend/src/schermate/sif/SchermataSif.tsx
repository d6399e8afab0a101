// The `sifs` screen: the SIF list with its metric column, the new-SIF page, and the SIF page with its seven tabs.
import { useEffect, useMemo, useState } from "react";
import { ArrowLeft, Copy, FilePlus2, Plus, Trash2 } from "lucide-react";
import { entitaElimina } from "../../comandi/entita";
import { sifCopia, sifProssimoCodice } from "../../comandi/sif";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaEsponenziale } from "../../i18n/formati";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Tabs } from "../../ui/Tabs";
import { Badge, Button, PageHeader } from "../../ui/elementi";
import { ElencoEntita, type ColonnaExtra } from "../../entita/ElencoEntita";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { usaOpzioniRiferimento } from "../../entita/riferimenti";
import { vista } from "../../entita/viste";
import { DialogoSifDaMatrice } from "./DialogoSifDaMatrice";
import { SchedaDispositivi } from "./Dispositivi";
import { metricaSif } from "./sif";
import { SchedaCalcolo, SchedaProofTest, SchedaValidazione, SchedaVerifiche } from "./Verifiche";
import "./sif.css";

type Stato = { tipo: "elenco" } | { tipo: "nuova" } | { tipo: "sif"; id: number };

/** The metric column's text: exponent form with 2 decimals, "/h" for high demand, nothing when not a number. */
export function testoMetrica(sif: RigaJson): string {
  const m = metricaSif(sif);
  if (m === null) return "";
  return `${formattaEsponenziale(m, 2)}${sif.demand_mode === "high" ? "/h" : ""}`;
}

export function SchermataSif() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const apriId = usaSchermata((s) => s.apriId);
  const { righe } = usaElencoEntita("sif");
  const [stato, setStato] = useState<Stato>({ tipo: "elenco" });
  const [daMatrice, setDaMatrice] = useState(false);
  const puo = haRuolo(attore, ruoliSicurezza);

  // A SIF named by the navigation opens once the list holds it.
  useEffect(() => {
    if (apriId === null || !righe.some((r) => r.id === apriId)) return;
    setStato({ tipo: "sif", id: apriId });
    usaSchermata.setState({ apriId: null });
  }, [apriId, righe]);

  const extra: ColonnaExtra[] = useMemo(() => [{
    id: "metrica", titolo: t("sif.list.metric"), suggerimento: t("sif.list.metricTitle"), dopo: "sil_achieved",
    cella: (r) => <span className="cifre" data-testid="sif-metric">{testoMetrica(r)}</span>, ordina: metricaSif,
  }], [t]);

  const scelta = stato.tipo === "sif" ? righe.find((r) => r.id === stato.id) : undefined;
  // A SIF just made waits for the reload that lists it; one that was listed and is gone (deleted elsewhere)
  // returns the screen to the list.
  const [visto, setVisto] = useState<number | null>(null);
  useEffect(() => {
    if (stato.tipo !== "sif") return;
    if (scelta) setVisto(stato.id);
    else if (visto === stato.id) setStato({ tipo: "elenco" });
  }, [stato, scelta, visto]);

  if (stato.tipo === "nuova")
    return <PaginaNuovaSif onIndietro={() => setStato({ tipo: "elenco" })} onCreata={(id) => setStato({ tipo: "sif", id })} />;
  if (stato.tipo === "sif")
    return scelta ? (
      <PaginaSif sif={scelta} onIndietro={() => setStato({ tipo: "elenco" })} onApri={(id) => setStato({ tipo: "sif", id })} />
    ) : (
      <p className="muted" data-testid="sif-loading">{t("common.loading")}</p>
    );

  return (
    <div className="schermata-sif" data-testid="sifs-screen">
      <PageHeader titolo={t("nav.sifs")} azioni={puo && (
        <>
          <Button variant="secondary" onClick={() => setDaMatrice(true)} data-testid="sif-from-ce">
            <FilePlus2 />{t("sif.fromCe")}
          </Button>
          <Button onClick={() => setStato({ tipo: "nuova" })} data-testid="sif-new"><Plus />{t("common.new")}</Button>
        </>
      )} />
      <ElencoEntita tabella="sif" righe={righe} extra={extra} onSeleziona={(r) => setStato({ tipo: "sif", id: Number(r.id) })} />
      <DialogoSifDaMatrice aperto={daMatrice} onChiudi={() => setDaMatrice(false)} onCreata={(id) => {
        setDaMatrice(false);
        setStato({ tipo: "sif", id });
      }} />
    </div>
  );
}

function PaginaNuovaSif(props: { onIndietro: () => void; onCreata: (id: number) => void }) {
  const t = useTraduci();
  const [codice, setCodice] = useState<string | null>(null);
  useEffect(() => {
    void eseguiConAvviso(sifProssimoCodice).then((c) => setCodice(c ?? ""));
  }, []);
  const sezioni = vista("sif").sezioni.filter((s) => s.titolo !== "section.results");
  return (
    <div className="schermata-sif" data-testid="sif-new-page">
      <PageHeader titolo={`${t("nav.sifs")} — ${t("common.new")}`} azioni={
        <Button variant="outline" onClick={props.onIndietro} data-testid="sif-back"><ArrowLeft />{t("common.back")}</Button>
      } />
      {codice !== null && (
        <ModuloEntita tabella="sif" sezioni={sezioni} onAnnulla={props.onIndietro} onSalvato={(r) => props.onCreata(Number(r.id))}
          predefiniti={{
            sif_id: codice, status: "design", demand_mode: "low", pfd_formula: "stored_pfd", input_voting: "1oo1",
            logic_voting: "1oo1", output_voting: "1oo1", input_beta_factor: 0.05, logic_beta_factor: 0.05, output_beta_factor: 0.05,
          }} />
      )}
    </div>
  );
}

function PaginaSif(props: { sif: RigaJson; onIndietro: () => void; onApri: (id: number) => void }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const puo = haRuolo(attore, ruoliSicurezza);
  const sif = props.sif;
  const id = Number(sif.id);
  const assegnati = usaElencoEntita("sif_device", { sif_id: id }).righe;

  const copia = async () => {
    const nuova = await eseguiConAvviso(() => sifCopia(id));
    if (nuova === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("sif.copied"));
    props.onApri(Number(nuova));
  };
  const elimina = async () => {
    if (!(await conferma(t("sif.confirmDelete")))) return;
    const esito = await eseguiConAvviso(() => entitaElimina("sif", id));
    if (esito === undefined) return;
    usaSessione.getState().dopoScrittura();
    props.onIndietro();
  };
  const sezioniDati = vista("sif").sezioni.filter((s) => s.titolo !== "section.architecture");

  return (
    <div className="schermata-sif" data-testid="sif-page" data-id={String(id)}>
      <PageHeader
        titolo={<>{String(sif.sif_id ?? "")} — {String(sif.title ?? "")} <Badge>{etichettaEnum("sif.status", sif.status)}</Badge></>}
        sottotitolo={`${t("field.sif.sil_target")}: SIL ${String(sif.sil_target ?? "")} · ${etichettaEnum("sif.demand_mode", sif.demand_mode)}`}
        azioni={<>
          <Button variant="outline" onClick={props.onIndietro} data-testid="sif-back"><ArrowLeft />{t("common.back")}</Button>
          {puo && <Button variant="secondary" onClick={() => void copia()} data-testid="sif-copy"><Copy />{t("common.copy")}</Button>}
          {puo && <Button variant="destructive" onClick={() => void elimina()} data-testid="sif-delete"><Trash2 />{t("common.delete")}</Button>}
        </>}
      />
      <Tabs schede={[
        { id: "sif-data", titolo: t("sif.tab.data"), contenuto: () => (
          <ModuloEntita tabella="sif" riga={sif} sezioni={sezioniDati}
            widget={assegnati.length > 0 ? { ce_matrix_id: "solaLettura" } : undefined} />
        ) },
        { id: "sif-devices", titolo: t("sif.tab.devices"), contenuto: () => <SchedaDispositivi sif={sif} /> },
        { id: "sif-calculation", titolo: t("sif.tab.calculation"), contenuto: () => <SchedaCalcolo sif={sif} /> },
        { id: "sif-verifications", titolo: t("sif.tab.verifications"), contenuto: () => <SchedaVerifiche sif={sif} /> },
        { id: "sif-validation", titolo: t("nav.validations"), contenuto: () => <SchedaValidazione sif={sif} /> },
        { id: "sif-proof-tests", titolo: t("nav.proofTests"), contenuto: () => <SchedaProofTest sif={sif} /> },
        { id: "sif-documents", titolo: t("nav.documents"), contenuto: () => <SchedaDocumenti sif={sif} /> },
      ]} />
    </div>
  );
}

function SchedaDocumenti(props: { sif: RigaJson }) {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const righe = usaElencoEntita("document_sif", { sif_id: props.sif.id }).righe;
  const documenti = usaOpzioniRiferimento("document") ?? [];
  return (
    <div data-testid="sif-documents">
      <p className="muted piccolo">{t("sif.documents.note")}</p>
      <div className="tabella-bordata">
        <table className="tabella">
          <thead><tr><th>{t("field.document_sif.document_id")}</th></tr></thead>
          <tbody>
            {righe.length === 0 ? (
              <tr><td className="muted" data-testid="entity-empty">{t("common.empty")}</td></tr>
            ) : righe.map((r) => (
              <tr key={String(r.id)} onClick={() => vai("documents", Number(r.document_id))} data-testid="sif-document-row">
                <td>{documenti.find((d) => d.id === Number(r.document_id))?.testo ?? `#${String(r.document_id)}`}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
