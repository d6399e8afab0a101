// The date field of every form: the date in the order of the interface language (dd/mm/yyyy), an empty field
// visibly empty, and typed text that is not a calendar date refused with a message, the stored date kept.
// It replaces the platform's date input, whose order followed the system and whose empty box showed a date.
import { useEffect, useState } from "react";
import { dataInCampo, leggiDataCampo } from "../i18n/formati";
import { useTraduci } from "../i18n/lingua";
import { Input } from "./elementi";

export function CampoData(props: {
  id?: string;
  /** The stored date, yyyy-mm-dd (a longer text is read by its first 10 characters); null or "" for none. */
  valore: unknown;
  /** Called with yyyy-mm-dd, or null when the field is emptied; never with text that is not a date. */
  onChange: (data: string | null) => void;
  disabled?: boolean;
  required?: boolean;
  "aria-label"?: string;
  "data-testid"?: string;
}) {
  const t = useTraduci();
  const mostrata = dataInCampo(props.valore);
  const [testo, setTesto] = useState(mostrata);
  const [rifiutato, setRifiutato] = useState<string | null>(null);
  const memorizzata = mostrata === "" ? null : leggiDataCampo(mostrata);
  // A new stored date replaces the text, unless the text is that date as the user is typing it (5/3/2026).
  useEffect(() => setTesto((t) => (leggiDataCampo(t) === (memorizzata ?? "") ? t : mostrata)), [mostrata]);

  // A complete date is taken as it is typed, so a form saved at once gets it; anything else waits for the end.
  const scrivi = (nuovo: string) => {
    setTesto(nuovo);
    const letta = leggiDataCampo(nuovo);
    if (letta === null) return;
    setRifiutato(null);
    const valore = letta === "" ? null : letta;
    if (valore !== memorizzata) props.onChange(valore);
  };
  // Leaving the field shows the stored date in its full form, or refuses what is no date.
  const conferma = () => {
    if (leggiDataCampo(testo) === null) setRifiutato(testo.trim());
    setTesto(mostrata);
  };
  const testid = props["data-testid"];
  return (
    <div className="campo-data">
      <Input
        id={props.id}
        inputMode="numeric"
        autoComplete="off"
        value={testo}
        disabled={props.disabled}
        required={props.required}
        placeholder={t("common.datePlaceholder")}
        aria-label={props["aria-label"]}
        aria-invalid={rifiutato !== null || undefined}
        onChange={(e) => scrivi(e.target.value)}
        onBlur={conferma}
        onKeyDown={(e) => {
          // Enter checks the entry; it does not submit a form with a date that was refused.
          if (e.key === "Enter" && leggiDataCampo(testo) === null) {
            e.preventDefault();
            conferma();
          }
        }}
        data-testid={testid}
      />
      {rifiutato !== null && (
        <p className="avviso-campo" role="alert" data-testid={testid ? `${testid}-error` : undefined}>
          {t("common.notADate", { text: rifiutato })}
        </p>
      )}
    </div>
  );
}
