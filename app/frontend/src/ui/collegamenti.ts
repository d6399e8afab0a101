// Which link and image addresses from Markdown may be followed: an allow-list of schemes, so a text from
// project data can never carry a javascript:, file: or any other address into the page.

const SCHEMA = /^([a-z][a-z0-9+.-]*):/i;

/** Schemes handed to the system's browser or mail program. */
export const SCHEMI_ESTERNI = ["http", "https", "mailto", "tel"];

function schema(url: string): string | null {
  const r = SCHEMA.exec(url.trim());
  return r ? r[1].toLowerCase() : null;
}

/** True for http, https, mailto and tel addresses, in any case. */
export function eEsterno(url: string): boolean {
  const s = schema(url);
  return s !== null && SCHEMI_ESTERNI.includes(s);
}

/**
 * Link addresses: external ones of the allowed schemes, anchors and relative addresses pass; every other
 * scheme gives the empty address (the link stays as text that leads nowhere).
 */
export function urlCollegamentoSicuro(url: string): string {
  const s = schema(url);
  if (s === null) return url;
  return SCHEMI_ESTERNI.includes(s) ? url : "";
}

/** Image addresses: the allowed external ones, data: and blob: images, and relative paths. */
export function urlImmagineSicuro(url: string): string {
  const s = schema(url);
  if (s === null) return url;
  if (s === "http" || s === "https" || s === "blob") return url;
  if (s === "data" && /^data:image\//i.test(url.trim())) return url;
  return "";
}
