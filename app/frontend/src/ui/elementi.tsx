// Shared interface elements that every screen composes: buttons, fields, labels, badges, cards, page headings.
import {
  cloneElement, forwardRef, isValidElement, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactElement,
  type ReactNode, type SelectHTMLAttributes, type TextareaHTMLAttributes,
} from "react";

export type VarianteButton = "default" | "secondary" | "ghost" | "outline" | "destructive";
export type MisuraButton = "default" | "sm" | "icon";

function classi(...nomi: (string | false | null | undefined)[]): string {
  return nomi.filter(Boolean).join(" ");
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: VarianteButton;
  size?: MisuraButton;
  /** Gives the button's look to the single child element instead of drawing a button. */
  asChild?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "default", size = "default", asChild, className, type, children, ...resto },
  ref,
) {
  const cls = classi("btn", `btn-${variant}`, size !== "default" && `btn-${size}`, className);
  if (asChild && isValidElement(children)) {
    const figlio = children as ReactElement<{ className?: string }>;
    return cloneElement(figlio, { className: classi(cls, figlio.props.className) });
  }
  return (
    <button ref={ref} type={type ?? "button"} className={cls} {...resto}>
      {children}
    </button>
  );
});

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, ...resto },
  ref,
) {
  return <input ref={ref} className={classi("campo", className)} {...resto} />;
});

export const Textarea = forwardRef<HTMLTextAreaElement, TextareaHTMLAttributes<HTMLTextAreaElement>>(function Textarea(
  { className, ...resto },
  ref,
) {
  return <textarea ref={ref} className={classi("campo", className)} {...resto} />;
});

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(function Select(
  { className, children, ...resto },
  ref,
) {
  return (
    <select ref={ref} className={classi("campo", className)} {...resto}>
      {children}
    </select>
  );
});

export function Checkbox(props: {
  checked: boolean;
  onChange: (valore: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
  "data-testid"?: string;
}) {
  return (
    <label className={classi("casella", props.disabled && "disabilitata")}>
      <input
        type="checkbox"
        checked={props.checked}
        disabled={props.disabled}
        data-testid={props["data-testid"]}
        onChange={(e) => props.onChange(e.target.checked)}
      />
      <span>{props.label}</span>
    </label>
  );
}

export function FieldLabel(props: { children: ReactNode; obbligatorio?: boolean; htmlFor?: string }) {
  return (
    <label className="etichetta-campo" htmlFor={props.htmlFor}>
      {props.children}
      {props.obbligatorio && <span className="obbligatorio" aria-hidden="true">*</span>}
    </label>
  );
}

export function Badge(props: { children: ReactNode; className?: string }) {
  return <span className={classi("badge", props.className)}>{props.children}</span>;
}

export function Card(props: {
  titolo?: ReactNode;
  azioni?: ReactNode;
  children?: ReactNode;
  className?: string;
  "data-testid"?: string;
}) {
  return (
    <section className={classi("card", props.className)} data-testid={props["data-testid"]}>
      {(props.titolo || props.azioni) && (
        <div className="card-testa">
          <h2 className="card-titolo">{props.titolo}</h2>
          {props.azioni && <div>{props.azioni}</div>}
        </div>
      )}
      <div className="card-corpo">{props.children}</div>
    </section>
  );
}

export function PageHeader(props: { titolo: ReactNode; sottotitolo?: ReactNode; azioni?: ReactNode }) {
  return (
    <div className="intestazione-pagina">
      <div>
        <h1 data-testid="page-title">{props.titolo}</h1>
        {props.sottotitolo && <p className="muted">{props.sottotitolo}</p>}
      </div>
      {props.azioni && <div className="azioni">{props.azioni}</div>}
    </div>
  );
}

/** The red line of a dialog or form that shows the failure of its last attempt. */
export function RigaErrore(props: { testo: string | null; "data-testid"?: string }) {
  return (
    <p className="riga-errore" role={props.testo ? "alert" : undefined} data-testid={props["data-testid"]}>
      {props.testo ?? ""}
    </p>
  );
}
