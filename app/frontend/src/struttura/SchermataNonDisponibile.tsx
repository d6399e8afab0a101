// The page shown for a navigation entry whose screen this version does not have yet: its title and a plain
// statement, never a screen that pretends to work.
import { Construction } from "lucide-react";
import { useTraduci } from "../i18n/lingua";
import { PageHeader } from "../ui/elementi";

export function SchermataNonDisponibile(props: { id: string; titolo: string }) {
  const t = useTraduci();
  return (
    <div data-testid={`screen-placeholder-${props.id}`}>
      <PageHeader titolo={t(props.titolo)} />
      <div className="card card-corpo" style={{ display: "flex", alignItems: "center", gap: "0.75rem" }}>
        <Construction className="muted" aria-hidden="true" />
        <p data-testid="screen-not-available">{t("common.notAvailableYet")}</p>
      </div>
    </div>
  );
}
