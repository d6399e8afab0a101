// The dialog that creates a SIF from a cause and effect matrix, opened from the SIF list (any unlinked
// matrix) or from a matrix (that one, fixed).
import { useEffect, useState } from "react";
import { sifDaMatrice, sifProssimoCodice } from "../../comandi/sif";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, FieldLabel, Input, RigaErrore, Select, Textarea } from "../../ui/elementi";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { numero } from "./sif";

/** The matrices offered: those no SIF refers to, plus the given one. */
export function matriciLibere(matrici: RigaJson[], sif: RigaJson[], data: number | null): RigaJson[] {
  const usate = new Set<unknown>(sif.map((s) => s.ce_matrix_id).filter((x) => x !== null && x !== undefined));
  return matrici.filter((m) => m.id === data || !usate.has(m.id));
}

const testo = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export function DialogoSifDaMatrice(props: { aperto: boolean; matrice?: number | null; onChiudi: () => void; onCreata: (id: number) => void }) {
  const t = useTraduci();
  const matrici = usaElencoEntita("ce_matrix").righe;
  const sif = usaElencoEntita("sif").righe;
  const data = props.matrice ?? null;
  const [scelta, setScelta] = useState<number | null>(data);
  const [dati, setDati] = useState({ sif_id: "", title: "", description: "", sil_target: "1", demand_mode: "low" });
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const matrice = matrici.find((m) => m.id === scelta);
  const silMatrice = numero(matrice?.sil_target);

  useEffect(() => {
    if (!props.aperto) return;
    setScelta(data);
    setErrore(null);
    void eseguiConAvviso(sifProssimoCodice).then((c) => setDati((d) => ({ ...d, sif_id: c ?? "" })));
  }, [props.aperto, data]);

  // A new matrix fills title, description and target from itself.
  const idMatrice = matrice?.id;
  useEffect(() => {
    if (!matrice) return;
    setDati((d) => ({
      ...d,
      title: t("sif.fromCe.defaultTitle", { matrix: matrice.matrix_id }),
      description: testo(matrice.effect_description),
      sil_target: String(silMatrice !== null && silMatrice >= 1 ? silMatrice : 1),
    }));
  }, [idMatrice]);

  const offerte = matriciLibere(matrici, sif, data);
  const cambia = (k: keyof typeof dati) => (e: { target: { value: string } }) => setDati((d) => ({ ...d, [k]: e.target.value }));
  const crea = async () => {
    if (scelta === null) return;
    setInCorso(true);
    try {
      const id = await sifDaMatrice(scelta, { ...dati, sil_target: Number(dati.sil_target) });
      usaSessione.getState().dopoScrittura();
      avvisoOk(t("sif.fromCe.created", { sif: dati.sif_id }));
      props.onCreata(Number(id));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  return (
    <Dialog aperto={props.aperto} onChiudi={props.onChiudi} titolo={t("sif.fromCe")} larghezza="40rem" data-testid="sif-from-ce-dialog"
      piede={<>
        <Button variant="outline" onClick={props.onChiudi} data-testid="sif-from-ce-cancel">{t("common.cancel")}</Button>
        <Button disabled={scelta === null || inCorso} onClick={() => void crea()} data-testid="sif-from-ce-create">{t("common.create")}</Button>
      </>}>
      <form className="griglia-modulo" onSubmit={(e) => { e.preventDefault(); void crea(); }}>
        <div className="campo-entita">
          <FieldLabel obbligatorio>{t("entity.ce_matrix")}</FieldLabel>
          <Select value={scelta === null ? "" : String(scelta)} disabled={data !== null} required
            onChange={(e) => setScelta(e.target.value === "" ? null : Number(e.target.value))} data-testid="sif-from-ce-matrix">
            <option value="">{t("common.select")}</option>
            {offerte.map((m) => (
              <option key={String(m.id)} value={String(m.id)}>
                {testo(m.matrix_id)}{testo(m.cause_description) !== "" ? ` — ${testo(m.cause_description).slice(0, 60)}` : ""}
              </option>
            ))}
          </Select>
        </div>
        <div className="campo-entita">
          <FieldLabel obbligatorio>{t("field.sif.sif_id")}</FieldLabel>
          <Input required value={dati.sif_id} onChange={cambia("sif_id")} data-testid="sif-from-ce-code" />
        </div>
        <div className="campo-entita">
          <FieldLabel obbligatorio>{t("field.sif.sil_target")}</FieldLabel>
          <Input type="number" min={1} max={4} required value={dati.sil_target} readOnly={silMatrice !== null && silMatrice >= 1}
            onChange={cambia("sil_target")} data-testid="sif-from-ce-sil" />
        </div>
        <div className="campo-entita">
          <FieldLabel obbligatorio>{t("field.sif.title")}</FieldLabel>
          <Input required value={dati.title} onChange={cambia("title")} data-testid="sif-from-ce-title" />
        </div>
        <div className="campo-entita">
          <FieldLabel>{t("field.sif.description")}</FieldLabel>
          <Textarea value={dati.description} onChange={cambia("description")} data-testid="sif-from-ce-description" />
        </div>
        <div className="campo-entita">
          <FieldLabel>{t("field.sif.demand_mode")}</FieldLabel>
          <Select value={dati.demand_mode} onChange={cambia("demand_mode")} data-testid="sif-from-ce-demand">
            {["low", "high"].map((m) => <option key={m} value={m}>{etichettaEnum("sif.demand_mode", m)}</option>)}
          </Select>
        </div>
      </form>
      {matrice && (
        <p className="muted piccolo" data-testid="sif-from-ce-voting">
          {t("sif.fromCe.copied", { voting: [matrice.input_voting_required, matrice.logic_voting_required, matrice.output_voting_required].map(testo).join(" / ") })}
        </p>
      )}
      <RigaErrore testo={errore} data-testid="sif-from-ce-error" />
    </Dialog>
  );
}
