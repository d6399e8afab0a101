// The risk matrix: a 5 by 5 grid of severity and likelihood, each cell with its risk level, target SIL and
// the number of hazards in it; a cell opens its row's form (administrators only may change it).
import { useState } from "react";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { Dialog } from "../../ui/Dialog";
import { Badge, PageHeader } from "../../ui/elementi";
import { COLORE_RISCHIO } from "../../entita/CellaEntita";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { etichettaValore } from "../../entita/widget";
import "./analisi.css";

const SCALA = [1, 2, 3, 4, 5];

export function SchermataMatriceRischio() {
  const t = useTraduci();
  const celle = usaElencoEntita("risk_matrix").righe;
  const pericoli = usaElencoEntita("hazard").righe;
  const [scelta, setScelta] = useState<RigaJson | null>(null);
  const cella = (s: number, l: number) => celle.find((c) => c.severity === s && c.likelihood === l);
  const conta = (s: number, l: number) => pericoli.filter((h) => h.severity === s && h.likelihood === l).length;

  return (
    <div className="schermata-analisi" data-testid="risk-matrix-screen">
      <PageHeader titolo={t("nav.riskMatrix")} sottotitolo={t("riskMatrix.subtitle")} />
      <div className="griglia-rischio" data-testid="risk-grid">
        <div className="testa-griglia muted">
          {`${t("field.risk_matrix.severity")} ↓ / ${t("field.risk_matrix.likelihood")} →`}
        </div>
        {SCALA.map((l) => (
          <div key={l} className="testa-griglia">
            <strong>{`L${l}`}</strong>
            <span className="muted">{etichettaEnum("likelihood", l)}</span>
          </div>
        ))}
        {[...SCALA].reverse().map((s) => (
          <div key={s} style={{ display: "contents" }}>
            <div className="testa-griglia">
              <strong>{`S${s}`}</strong>
              <span className="muted">{etichettaEnum("severity", s)}</span>
            </div>
            {SCALA.map((l) => {
              const c = cella(s, l);
              const n = conta(s, l);
              return (
                <button key={l} type="button" disabled={!c}
                  className={`cella-rischio ${c ? COLORE_RISCHIO[String(c.risk_level)] ?? "" : ""}`}
                  onClick={() => c && setScelta(c)} data-testid={`risk-cell-${s}-${l}`}>
                  <span>{c ? etichettaValore("risk_matrix", "risk_level", c.risk_level) : "—"}</span>
                  <span>{`SIL ${c && c.sil_target !== null && c.sil_target !== undefined ? String(c.sil_target) : "—"}`}</span>
                  {c && n > 0 && <Badge>{t("riskMatrix.hazardCount", { count: n })}</Badge>}
                </button>
              );
            })}
          </div>
        ))}
      </div>
      <Dialog aperto={scelta !== null} onChiudi={() => setScelta(null)}
        titolo={scelta ? `S${String(scelta.severity)} L${String(scelta.likelihood)}` : ""} larghezza="40rem"
        data-testid="risk-cell-dialog">
        {scelta && <ModuloEntita tabella="risk_matrix" riga={scelta} onSalvato={() => setScelta(null)} />}
      </Dialog>
    </div>
  );
}
