// A select over the reference options of one table whose first option stands for "no row" (null).
import { usaOpzioniRiferimento } from "../../entita/riferimenti";
import { Select } from "../../ui/elementi";

export function SceltaRiga(props: {
  tabella: string;
  valore: number | null;
  onChange: (id: number | null) => void;
  /** The text of the "no row" option. */
  nessuna: string;
  id?: string;
  disabled?: boolean;
  "data-testid"?: string;
}) {
  const opzioni = usaOpzioniRiferimento(props.tabella) ?? [];
  return (
    <Select id={props.id} value={props.valore === null ? "" : String(props.valore)} disabled={props.disabled}
      data-testid={props["data-testid"]}
      onChange={(e) => props.onChange(e.target.value === "" ? null : Number(e.target.value))}>
      <option value="">{props.nessuna}</option>
      {opzioni.map((o) => (
        <option key={o.id} value={String(o.id)}>{o.testo}</option>
      ))}
      {/* A chosen row that the options do not (yet) hold keeps its value rather than falling back to none. */}
      {props.valore !== null && !opzioni.some((o) => o.id === props.valore) && (
        <option value={String(props.valore)}>{`#${props.valore}`}</option>
      )}
    </Select>
  );
}
