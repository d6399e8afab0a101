// The help documents' images: paths relative to a document resolved to the embedded files of the build.

// Every image under a document's img/ folder, by its path "docs/<doc>/img/<file>".
const file = import.meta.glob("./testi/*/img/*", { eager: true, query: "?url", import: "default" }) as Record<string, string>;

export const tabellaImmagini: Record<string, string> = Object.fromEntries(
  Object.entries(file).map(([chiave, url]) => [chiave.replace(/^\.\/testi\//, "docs/"), url]),
);

/** Resolves "." and ".." and drops a leading "./" of a relative path below "docs/<doc>/". */
export function percorsoImmagine(doc: string, src: string): string {
  const parti: string[] = ["docs", doc];
  for (const p of src.split("/")) {
    if (p === "" || p === ".") continue;
    if (p === "..") parti.pop();
    else parti.push(p);
  }
  return parti.join("/");
}

/** External, data and blob addresses unchanged; a document path to its embedded file, or unchanged. */
export function immagineDocumento(doc: string, src: string, tabella: Record<string, string> = tabellaImmagini): string {
  if (/^(https?|data|blob):/i.test(src)) return src;
  return tabella[percorsoImmagine(doc, src)] ?? src;
}
