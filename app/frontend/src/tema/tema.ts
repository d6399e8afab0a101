// Light or dark theme on the page root, from the `tema` preference and the desktop's scheme at that moment.

export type Tema = "light" | "dark";

function desktopScuro(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

/** Dark for "dark", and for "system" on a dark desktop; light for anything else. */
export function temaEffettivo(tema: unknown, scuroDesktop: boolean = desktopScuro()): Tema {
  if (tema === "dark") return "dark";
  if (tema === "system") return scuroDesktop ? "dark" : "light";
  return "light";
}

/** Sets `data-theme` on the page root; it does not follow later changes of the desktop. */
export function applicaTema(tema: unknown): void {
  document.documentElement.setAttribute("data-theme", temaEffettivo(tema));
}
