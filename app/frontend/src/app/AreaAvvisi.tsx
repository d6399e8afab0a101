// The toasts at the bottom right of the window, oldest first, above dialogs.
import { X } from "lucide-react";
import { useTraduci } from "../i18n/lingua";
import { usaAvvisi } from "../stato/avvisi";

export function AreaAvvisi() {
  const t = useTraduci();
  const voci = usaAvvisi((s) => s.voci);
  const chiudi = usaAvvisi((s) => s.chiudi);
  return (
    <div className="area-avvisi" data-testid="toasts">
      {voci.map((v) => (
        <div
          key={v.id}
          className={`avviso avviso-${v.tipo}`}
          role={v.tipo === "errore" ? "alert" : "status"}
          data-testid={v.tipo === "errore" ? "toast-error" : "toast-ok"}
        >
          <span className="testo">{v.testo}</span>
          <button type="button" className="btn btn-ghost btn-icon" aria-label={t("common.close")} onClick={() => chiudi(v.id)}>
            <X />
          </button>
        </div>
      ))}
    </div>
  );
}
