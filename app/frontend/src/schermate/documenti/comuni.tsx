// Pieces the document register shares with the SRS and safety document screens: the status badge, the
// attachment file picker and the multiple chooser over a table's reference options.
import { useState } from "react";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { scegliFileDaAprire } from "../../ponte/shell";
import { usaOpzioniRiferimento } from "../../entita/riferimenti";
import { Badge, Checkbox, Input } from "../../ui/elementi";

const CLASSE_STATO: Record<string, string> = {
  draft: "stato-spento", archived: "stato-spento", review: "stato-revisione", approved: "stato-approvato",
  active: "stato-primario", implemented: "stato-primario", obsolete: "stato-spento stato-barrato",
};

/** A record's status as a coloured badge with its label. */
export function BadgeStato(props: { tabella: string; stato: unknown }) {
  const s = typeof props.stato === "string" ? props.stato : "";
  return (
    <Badge className={CLASSE_STATO[s] ?? "stato-spento"}>
      <span data-testid="status-badge" data-status={s}>{etichettaEnum(`${props.tabella}.status`, s)}</span>
    </Badge>
  );
}

const ESTENSIONI_ALLEGATO = ["pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "dwg", "dxf", "png", "jpg", "jpeg", "txt", "csv"];

/** The native open dialog for an attachment, titled and filtered with the caller's text; the path or null. */
export function scegliAllegato(titolo: string): Promise<string | null> {
  return scegliFileDaAprire({ title: titolo, filters: [{ name: titolo, extensions: ESTENSIONI_ALLEGATO }] });
}

/** Ticks over the reference options of a table, narrowed by a search box. */
export function SceltaMultipla(props: {
  tabella: string;
  titolo: string;
  scelti: number[];
  onChange: (ids: number[]) => void;
  disabled?: boolean;
  "data-testid"?: string;
}) {
  const t = useTraduci();
  const opzioni = usaOpzioniRiferimento(props.tabella) ?? [];
  const [cerca, setCerca] = useState("");
  const q = cerca.trim().toLowerCase();
  const mostrate = q === "" ? opzioni : opzioni.filter((o) => o.testo.toLowerCase().includes(q));
  const base = props["data-testid"] ?? `choose-${props.tabella}`;
  return (
    <fieldset className="scelta-multipla" data-testid={base}>
      <legend className="titolo-sezione">{props.titolo}</legend>
      <Input value={cerca} placeholder={t("common.search")} onChange={(e) => setCerca(e.target.value)}
        data-testid={`${base}-search`} />
      <div className="scelta-multipla-voci">
        {mostrate.length === 0 ? (
          <p className="muted piccolo">{t("common.empty")}</p>
        ) : mostrate.map((o) => (
          <Checkbox key={o.id} label={o.testo} checked={props.scelti.includes(o.id)} disabled={props.disabled}
            data-testid={`${base}-option`}
            onChange={(v) => props.onChange(v ? [...props.scelti.filter((x) => x !== o.id), o.id] : props.scelti.filter((x) => x !== o.id))} />
        ))}
      </div>
    </fieldset>
  );
}
