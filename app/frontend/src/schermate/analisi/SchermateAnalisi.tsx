// The hazard analysis screens: hazard register, HAZOP studies with nodes and deviations, LOPA scenarios with
// their layers and live results, and cause and effect matrices with their inputs and outputs.
import { useEffect, useState, type ReactNode } from "react";
import { ArrowUpRight, Copy, FilePlus2 } from "lucide-react";
import { entitaLeggi } from "../../comandi/entita";
import { ceMatriceCopia, hazopPromuovi, lopaValuta } from "../../comandi/sif";
import type { RigaJson } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { formattaEsponenziale, formattaNumero } from "../../i18n/formati";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliProgetto, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Badge, Button, Card, PageHeader } from "../../ui/elementi";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { DialogoSifDaMatrice } from "../sif/DialogoSifDaMatrice";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import "./analisi.css";

export function SchermataPericoli() {
  const t = useTraduci();
  return (
    <div className="schermata-analisi" data-testid="hazards-screen">
      <PageHeader titolo={t("nav.hazards")} />
      <SchermataEntita tabella="hazard" predefiniti={{ status: "draft" }} apriDaNavigazione />
    </div>
  );
}

/** Writes through a workflow command, reads the row it names, then refreshes the screens. */
async function scriviELeggi(comando: () => Promise<unknown>, tabella: string): Promise<RigaJson | undefined> {
  const id = await eseguiConAvviso(comando);
  if (id === undefined) return undefined;
  const riga = await eseguiConAvviso(() => entitaLeggi(tabella, Number(id)));
  usaSessione.getState().dopoScrittura();
  return riga;
}

function PulsantePromuovi(props: { voce: RigaJson }) {
  const t = useTraduci();
  const [inCorso, setInCorso] = useState(false);
  const aggiorna = props.voce.hazard_record_id !== null && props.voce.hazard_record_id !== undefined && props.voce.hazard_record_id !== "";
  const promuovi = async () => {
    setInCorso(true);
    const pericolo = await scriviELeggi(() => hazopPromuovi(Number(props.voce.id)), "hazard");
    setInCorso(false);
    if (pericolo)
      avvisoOk(t(aggiorna ? "hazop.hazardUpdated" : "hazop.hazardCreated", { hazard: pericolo.hazard_id }));
  };
  return (
    <Button variant="secondary" title={t("hazop.promoteHelp")} disabled={inCorso} onClick={() => void promuovi()}
      data-testid="hazop-promote">
      <ArrowUpRight />
      {t(aggiorna ? "hazop.updateHazard" : "hazop.promote")}
    </Button>
  );
}

export function SchermataHazop() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const puoPromuovere = haRuolo(attore, ruoliProgetto);
  const voci = (nodo: RigaJson) => (
    <Card titolo={t("entity.hazop_entry")} data-testid="hazop-entries">
      <SchermataEntita tabella="hazop_entry" compatto vincoli={{ node_id: nodo.id }} predefiniti={{ action_status: "open" }}
        azioniDettaglio={(voce) => (puoPromuovere ? <PulsantePromuovi voce={voce} /> : null)} />
    </Card>
  );
  return (
    <div className="schermata-analisi" data-testid="hazop-screen">
      <PageHeader titolo={t("nav.hazop")} />
      <SchermataEntita tabella="hazop_study" predefiniti={{ status: "draft" }} dettaglio={(studio) => (
        <Card titolo={t("entity.hazop_node")} data-testid="hazop-nodes">
          <SchermataEntita tabella="hazop_node" compatto vincoli={{ study_id: studio.id }} dettaglio={voci} />
        </Card>
      )} />
    </div>
  );
}

interface ValutazioneLopa {
  frequenzaIniziale: number | null;
  frequenzaTarget: number | null;
  numeroIpl: number;
  pfdIplTotale: number | null;
  frequenzaMitigata: number | null;
  rrfOttenuta: number | null;
  rischioAccettabile: boolean | null;
  pfdAggiuntivaRichiesta: number | null;
  silRichiesto: number;
}

/** The live LOPA results of a scenario, evaluated again after every write. */
export function RisultatiLopa(props: { scenarioId: number }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const [esito, setEsito] = useState<{ ok: ValutazioneLopa } | { errore: unknown } | null>(null);
  useEffect(() => {
    let attuale = true;
    lopaValuta(props.scenarioId).then(
      (v) => attuale && setEsito({ ok: v as ValutazioneLopa }),
      (e) => attuale && setEsito({ errore: e }),
    );
    return () => {
      attuale = false;
    };
  }, [props.scenarioId, revisione]);
  if (!esito) return null;
  if ("errore" in esito)
    return <p className="errore-lopa" data-testid="lopa-results-error">{testoErrore(esito.errore)}</p>;
  const v = esito.ok;
  const esp = (x: number | null) => (x === null ? "—" : formattaEsponenziale(x, 2));
  const anno = (x: number | null) => (x === null ? "—" : `${esp(x)} /yr`);
  const riga = (etichetta: string, valore: ReactNode, forte = false, id?: string) => (
    <>
      <span className={forte ? "forte" : "muted"}>{etichetta}</span>
      <span className={forte ? "forte cifre" : "cifre"} data-testid={id}>{valore}</span>
    </>
  );
  return (
    <Card titolo={t("lopa.results")} data-testid="lopa-results">
      <div className="risultati-lopa">
        {riga(t("lopa.initiatingFrequency"), anno(v.frequenzaIniziale))}
        {riga(t("lopa.ipl", { count: v.numeroIpl }), esp(v.pfdIplTotale))}
        {riga(t("lopa.mitigatedFrequency"), anno(v.frequenzaMitigata), true, "lopa-mitigated")}
        {riga(t("lopa.targetFrequency"), anno(v.frequenzaTarget))}
        {riga(t("lopa.rrf"), v.rrfOttenuta === null ? "—" : formattaNumero(v.rrfOttenuta, 1))}
        {riga(
          t("lopa.outcome"),
          v.rischioAccettabile === null ? t("lopa.noTarget") : v.rischioAccettabile ? (
            <Badge className="semaforo-verde">{t("lopa.acceptable")}</Badge>
          ) : (
            <Badge className="semaforo-rosso">{t("lopa.notAcceptable")}</Badge>
          ),
          false,
          "lopa-outcome",
        )}
        {v.pfdAggiuntivaRichiesta !== null && (
          <>
            {riga(t("lopa.additionalPfd"), esp(v.pfdAggiuntivaRichiesta))}
            {riga(t("lopa.requiredSil"), v.silRichiesto === 0 ? t("lopa.noSifNeeded") : `SIL ${v.silRichiesto}`, true, "lopa-required-sil")}
          </>
        )}
      </div>
      <p className="muted piccolo nota-lopa">{t("lopa.formula")}</p>
    </Card>
  );
}

export function SchermataLopa() {
  const t = useTraduci();
  return (
    <div className="schermata-analisi" data-testid="lopa-screen">
      <PageHeader titolo={t("nav.lopa")} />
      <SchermataEntita tabella="lopa_scenario" predefiniti={{ status: "draft" }} dettaglio={(scenario) => (
        <>
          <RisultatiLopa scenarioId={Number(scenario.id)} />
          <Card titolo={t("entity.lopa_layer")} data-testid="lopa-layers">
            <SchermataEntita tabella="lopa_layer" compatto vincoli={{ scenario_id: scenario.id }}
              predefiniti={{ layer_type: "bpcs", pfd: 0.1 }} />
          </Card>
        </>
      )} />
    </div>
  );
}

export function SchermataMatriciCe() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const vai = usaSchermata((s) => s.vai);
  const sif = usaElencoEntita("sif").righe;
  const [perSif, setPerSif] = useState<number | null>(null);
  const azioni = (matrice: RigaJson) => {
    const collegata = sif.find((s) => s.ce_matrix_id === matrice.id);
    const copia = async () => {
      const nuova = await scriviELeggi(() => ceMatriceCopia(Number(matrice.id)), "ce_matrix");
      if (nuova) avvisoOk(t("ce.copied", { matrix: nuova.matrix_id }));
    };
    return (
      <>
        {haRuolo(attore, ruoliProgetto) && (
          <Button variant="secondary" onClick={() => void copia()} data-testid="ce-copy">
            <Copy />
            {t("common.copy")}
          </Button>
        )}
        {collegata ? (
          <Button variant="outline" onClick={() => vai("sifs", Number(collegata.id))} data-testid="ce-open-sif">
            <FilePlus2 />
            {t("ce.openSif", { sif: collegata.sif_id })}
          </Button>
        ) : haRuolo(attore, ruoliSicurezza) && (
          <Button variant="secondary" onClick={() => setPerSif(Number(matrice.id))} data-testid="ce-create-sif">
            <FilePlus2 />
            {t("ce.createSif")}
          </Button>
        )}
      </>
    );
  };
  return (
    <div className="schermata-analisi" data-testid="ce-screen">
      <PageHeader titolo={t("nav.ceMatrices")} />
      <SchermataEntita tabella="ce_matrix" predefiniti={{ status: "draft", revision: "01", sif_required: 1, proof_test_interval: 12 }}
        azioniDettaglio={azioni} dettaglio={(matrice) => (
          <Card titolo={t("entity.ce_io")} data-testid="ce-io">
            <SchermataEntita tabella="ce_io" compatto vincoli={{ matrix_id: matrice.id }} predefiniti={{ io_type: "input" }} />
          </Card>
        )} />
      <DialogoSifDaMatrice aperto={perSif !== null} matrice={perSif} onChiudi={() => setPerSif(null)} onCreata={(id) => {
        setPerSif(null);
        vai("sifs", id);
      }} />
    </div>
  );
}
