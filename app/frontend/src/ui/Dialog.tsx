// Modal dialog: overlay, title bar with a close button, scrolling body and a footer row of buttons, drawn at the
// end of the page. It never closes by itself: the close button, Escape and a press outside call `onChiudi`,
// and the caller decides.
import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useTraduci } from "../i18n/lingua";

const FOCALIZZABILI =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Dialog(props: {
  aperto: boolean;
  onChiudi: () => void;
  titolo: ReactNode;
  piede?: ReactNode;
  larghezza?: string;
  children?: ReactNode;
  "data-testid"?: string;
}) {
  const t = useTraduci();
  const riquadro = useRef<HTMLDivElement>(null);
  const chiudi = useRef(props.onChiudi);
  chiudi.current = props.onChiudi;

  useEffect(() => {
    if (!props.aperto) return;
    const prima = document.activeElement as HTMLElement | null;
    const el = riquadro.current;
    // Focus the first field (or the first control) unless a child already took the focus.
    if (el && !el.contains(document.activeElement)) {
      const campo = el.querySelector<HTMLElement>("input, textarea, select") ?? el.querySelector<HTMLElement>(FOCALIZZABILI);
      campo?.focus();
    }
    const tasto = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        chiudi.current();
      } else if (e.key === "Tab" && el) {
        const voci = Array.from(el.querySelectorAll<HTMLElement>(FOCALIZZABILI));
        if (voci.length === 0) return;
        const primo = voci[0];
        const ultimo = voci[voci.length - 1];
        if (e.shiftKey && document.activeElement === primo) {
          e.preventDefault();
          ultimo.focus();
        } else if (!e.shiftKey && document.activeElement === ultimo) {
          e.preventDefault();
          primo.focus();
        }
      }
    };
    document.addEventListener("keydown", tasto);
    return () => {
      document.removeEventListener("keydown", tasto);
      prima?.focus?.();
    };
  }, [props.aperto]);

  if (!props.aperto) return null;
  // Drawn at the end of the page: a dialog opened from inside a scrolling panel must not be clipped by it.
  return createPortal(
    <div
      className="velo"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) chiudi.current();
      }}
    >
      <div
        ref={riquadro}
        className="dialogo"
        role="dialog"
        aria-modal="true"
        style={{ maxWidth: `min(${props.larghezza ?? "32rem"}, 95vw)` }}
        data-testid={props["data-testid"]}
      >
        <div className="dialogo-testa">
          <h2>{props.titolo}</h2>
          <button type="button" className="btn btn-ghost btn-icon" aria-label="close" title={t("common.close")} onClick={() => chiudi.current()} data-testid="dialog-close">
            <X />
          </button>
        </div>
        <div className="dialogo-corpo">{props.children}</div>
        {props.piede && <div className="dialogo-piede">{props.piede}</div>}
      </div>
    </div>,
    document.body,
  );
}
