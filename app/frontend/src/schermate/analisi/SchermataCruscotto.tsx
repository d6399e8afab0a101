// The dashboard: the project's heading, four tiles, the deadlines of the next 60 days and what needs
// attention, each opening its screen.
import type { ReactNode } from "react";
import { FileText, ShieldCheck, ShieldPlus, TriangleAlert } from "lucide-react";
import { useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { usaSchermata } from "../../stato/schermata";
import { usaRiepilogoRegistri } from "../../stato/riepilogoRegistri";
import { Card, PageHeader } from "../../ui/elementi";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { attenzioni, oggiEOrizzonte, scadenze, tessere, type DatiCruscotto, type RiepilogoRegistri } from "./cruscotto";
import "./analisi.css";

function Tessera(props: { icona: ReactNode; titolo: string; valore: number; dettaglio?: string; onApri: () => void; id: string }) {
  return (
    <button type="button" className="card tessera" onClick={props.onApri} data-testid={`dashboard-tile-${props.id}`}>
      <span className="tessera-testa">
        {props.icona}
        {props.titolo}
      </span>
      <span className="tessera-valore cifre" data-testid={`dashboard-tile-${props.id}-value`}>{props.valore}</span>
      <span className="muted piccolo" data-testid={`dashboard-tile-${props.id}-detail`}>{props.dettaglio ?? ""}</span>
    </button>
  );
}

export function SchermataCruscotto() {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const progetto = usaElencoEntita("project").righe[0];
  const audit = usaElencoEntita("fs_audit");
  const d: DatiCruscotto = {
    hazard: usaElencoEntita("hazard").righe,
    sif: usaElencoEntita("sif").righe,
    document: usaElencoEntita("document").righe,
    proof_test: usaElencoEntita("proof_test").righe,
    sif_bypass: usaElencoEntita("sif_bypass").righe,
    fs_assessment: usaElencoEntita("fs_assessment").righe,
    competence_record: usaElencoEntita("competence_record").righe,
    modification_request: usaElencoEntita("modification_request").righe,
    cyber_risk: usaElencoEntita("cyber_risk").righe,
    fs_audit: audit.righe,
  };
  const riepilogo = usaRiepilogoRegistri<RiepilogoRegistri>();
  const { oggi, orizzonte } = oggiEOrizzonte(Date.now());
  const n = tessere(d);
  const elencoScadenze = scadenze(d, orizzonte);
  const elencoAttenzioni = attenzioni(d, riepilogo, oggi, audit.caricato);
  const sottotitolo = [progetto?.project_code, progetto?.client].filter((x) => typeof x === "string" && x !== "").join(" · ");

  return (
    <div className="cruscotto" data-testid="dashboard-screen">
      <PageHeader titolo={typeof progetto?.name === "string" && progetto.name ? progetto.name : t("dashboard.title")} sottotitolo={sottotitolo} />
      <div className="tessere">
        <Tessera id="hazards" icona={<TriangleAlert />} titolo={t("dashboard.hazards")} valore={n.pericoli}
          dettaglio={t("dashboard.highRisk", { count: n.alti })} onApri={() => vai("hazards")} />
        <Tessera id="sifs" icona={<ShieldPlus />} titolo={t("dashboard.sifs")} valore={n.sif} onApri={() => vai("sifs")} />
        <Tessera id="verified" icona={<ShieldCheck />} titolo={t("dashboard.verified")} valore={n.verificate}
          dettaglio={n.percentuale === null ? undefined : t("dashboard.verifiedShare", { percent: n.percentuale })}
          onApri={() => vai("verifications")} />
        <Tessera id="documents" icona={<FileText />} titolo={t("dashboard.documents")} valore={n.documenti} onApri={() => vai("documents")} />
      </div>
      <div className="cruscotto-schede">
        <Card titolo={t("dashboard.deadlines")} data-testid="dashboard-deadlines">
          {elencoScadenze.length === 0 ? (
            <p className="muted" data-testid="dashboard-no-deadlines">{t("dashboard.noDeadlines")}</p>
          ) : (
            <ul className="elenco-cruscotto">
              {elencoScadenze.map((s, i) => (
                <li key={i}>
                  <button type="button" className="voce-cruscotto" onClick={() => vai(s.schermata, s.id)}
                    data-testid="dashboard-deadline" data-schermata={s.schermata}>
                    <span className={s.data < oggi ? "data-scaduta cifre" : "cifre"}>{formattaData(s.data)}</span>
                    <span>{t(s.chiave, s.parametri)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Card>
        {elencoAttenzioni.length > 0 && (
          <Card titolo={t("registers.dashboard.attention")} data-testid="dashboard-attention">
            <ul className="elenco-cruscotto">
              {elencoAttenzioni.map((a, i) => (
                <li key={i}>
                  <button type="button" className="voce-cruscotto" onClick={() => vai(a.schermata)}
                    data-testid="dashboard-attention-item" data-schermata={a.schermata} data-grave={a.grave ? "1" : "0"}>
                    <span className={a.grave ? "punto punto-rosso" : "punto punto-giallo"} aria-hidden="true" />
                    <span>{t(a.chiave, a.parametri)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </Card>
        )}
      </div>
    </div>
  );
}
