// The help viewer of a help window: one document in Italian or English with formulas, contents that follow the
// reading, search, language switch, printing and links within the document, to the other one and outside.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { ArrowUp, ChevronDown, ChevronUp, FileQuestion, Printer, X } from "lucide-react";
import "katex/dist/katex.min.css";
import { preferenze } from "../comandi/sessione";
import { linguaValida, usaLingua, useTraduci, type Lingua } from "../i18n/lingua";
import { apriUrlEsterno, ascoltaEvento, dentroShell, impostaTitoloFinestra } from "../ponte/shell";
import { temaEffettivo } from "../tema/tema";
import { eEsterno, urlCollegamentoSicuro, urlImmagineSicuro } from "../ui/collegamenti";
import { apriAiuto, EVENTO_AIUTO } from "./apriAiuto";
import { caricaTesto, CHIAVE_NOME, eDocumento, titoloAiuto, type IdDocumento } from "./documenti";
import { immagineDocumento } from "./immagini";
import { rehypeAiuto } from "./rehypeAiuto";
import { remarkFormuleMostrate } from "./remarkFormuleMostrate";
import { cercaNelTesto, togliSegni, type Risultato } from "./ricerca";
import { idTitolo } from "./titoli";
import "./visualizzatore.css";

interface Titolo {
  id: string;
  testo: string;
  livello: 2 | 3;
}

const LINK_DOCUMENTO = /(?:^|\/)(manuale|guida-iec)(?:\.(it|en))?\.md(?:#(.*))?$/;

function decodifica(ancora: string): string {
  try {
    return decodeURIComponent(ancora);
  } catch {
    return ancora;
  }
}

function ancoraIniziale(): string | null {
  const h = window.location.hash;
  return h.length > 1 ? decodifica(h.slice(1)) : null;
}

export function Visualizzatore(props: { doc: string; lingua: string | null }) {
  const doc: IdDocumento | null = eDocumento(props.doc) ? props.doc : null;
  const [lingua, setLingua] = useState<Lingua>(() =>
    props.lingua === "it" || props.lingua === "en" ? props.lingua : usaLingua.getState().lingua,
  );
  const t = useTraduci();
  const [testo, setTesto] = useState<string | null | undefined>(undefined);
  // The language whose load gave `testo`: a request waits until the text of its own language is shown.
  const [linguaTesto, setLinguaTesto] = useState<Lingua | null>(null);
  // Counts the requests (language and anchor): each one, even for what is already shown, is applied once.
  const [richieste, setRichieste] = useState(0);
  const [giro, setGiro] = useState(0);
  const [titoli, setTitoli] = useState<Titolo[]>([]);
  const [corrente, setCorrente] = useState<string | null>(null);
  const [campo, setCampo] = useState("");
  const [query, setQuery] = useState("");
  const [risultati, setRisultati] = useState<Risultato[]>([]);
  const [indice, setIndice] = useState(0);
  const [suTop, setSuTop] = useState(false);
  // The anchor of the latest request, and whether that request still waits to be applied.
  const ancoraInAttesa = useRef<string | null>(ancoraIniziale());
  const richiestaInAttesa = useRef(true);
  // The text (by its round) shown when the latest request came: jumps within it scroll smoothly.
  const giroRichiesta = useRef<number | null>(null);
  const restaSenzaAncora = useRef(false);
  const titoloFermo = useRef<string | null>(null);
  const scorrimento = useRef<HTMLDivElement>(null);
  const articolo = useRef<HTMLElement>(null);
  const campoRicerca = useRef<HTMLInputElement>(null);
  const temaPreferito = useRef<unknown>("system");

  // ----- language and theme -----
  useEffect(() => {
    usaLingua.getState().imposta(lingua);
    document.documentElement.lang = lingua;
  }, [lingua]);

  const applicaTemaViewer = useCallback(() => {
    document.documentElement.setAttribute("data-theme", temaEffettivo(temaPreferito.current));
  }, []);

  useEffect(() => {
    const chiedi = () => {
      preferenze()
        .then((p) => (temaPreferito.current = p.tema))
        .catch(() => (temaPreferito.current = "system"))
        .finally(applicaTemaViewer);
    };
    chiedi();
    window.addEventListener("focus", chiedi);
    const mq = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
    mq?.addEventListener?.("change", chiedi);
    const primaStampa = () => document.documentElement.setAttribute("data-theme", "light");
    window.addEventListener("beforeprint", primaStampa);
    window.addEventListener("afterprint", applicaTemaViewer);
    return () => {
      window.removeEventListener("focus", chiedi);
      mq?.removeEventListener?.("change", chiedi);
      window.removeEventListener("beforeprint", primaStampa);
      window.removeEventListener("afterprint", applicaTemaViewer);
    };
  }, [applicaTemaViewer]);

  // ----- loading the text -----
  useEffect(() => {
    const titolo = doc ? titoloAiuto(doc, lingua) : `${props.doc} — Quorvel`;
    document.title = titolo;
    if (dentroShell()) impostaTitoloFinestra(titolo).catch(() => {});
    const url = new URL(window.location.href);
    url.searchParams.set("lang", lingua);
    window.history.replaceState(null, "", url.toString());
    if (articolo.current) togliSegni(articolo.current);
    setRisultati([]);
    if (!doc) {
      setTesto(null);
      return;
    }
    let attuale = true;
    setTesto(undefined);
    void caricaTesto(doc, lingua).then((md) => {
      // A late answer for a document or language that is no longer current is dropped.
      if (!attuale) return;
      setTesto(md);
      setLinguaTesto(lingua);
      setGiro((g) => g + 1);
    });
    return () => {
      attuale = false;
    };
  }, [doc, lingua, props.doc]);

  // ----- going to an anchor -----
  const vaiAncora = useCallback((ancora: string | null, morbido: boolean) => {
    const area = scorrimento.current;
    if (!area) return;
    titoloFermo.current = null;
    if (!ancora) {
      area.scrollTo({ top: 0, behavior: morbido ? "smooth" : "auto" });
      return;
    }
    const el = document.getElementById(ancora) ?? document.getElementById(idTitolo(ancora));
    if (!el) return;
    titoloFermo.current = el.id;
    const cima = el.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
    area.scrollTo({ top: cima, behavior: morbido ? "smooth" : "auto" });
    const url = new URL(window.location.href);
    url.hash = encodeURIComponent(el.id);
    window.history.replaceState(null, "", url.toString());
  }, []);

  // After each render of a text: the contents.
  useEffect(() => {
    if (!testo || !articolo.current) {
      setTitoli([]);
      return;
    }
    const elenco: Titolo[] = [];
    articolo.current.querySelectorAll<HTMLElement>("h2[id], h3[id]").forEach((h) => {
      elenco.push({ id: h.id, testo: h.textContent ?? "", livello: h.tagName === "H2" ? 2 : 3 });
    });
    setTitoli(elenco);
  }, [giro, testo]);

  // The latest request, once the text of its language is shown: a request that comes while another language
  // is still loading waits for it, and a newer request replaces an older one that has not been applied yet.
  useEffect(() => {
    if (!richiestaInAttesa.current || typeof testo !== "string" || linguaTesto !== lingua || !articolo.current) return;
    richiestaInAttesa.current = false;
    const stessoTesto = giroRichiesta.current === giro;
    // The main window asking for the document it already shows, without an anchor, leaves the reader where they are.
    if (ancoraInAttesa.current !== null || !(stessoTesto && restaSenzaAncora.current)) vaiAncora(ancoraInAttesa.current, stessoTesto);
    ancoraInAttesa.current = null;
  }, [giro, testo, linguaTesto, lingua, richieste, vaiAncora]);

  // A request from a link, the language control or the main window: a language and the anchor to go to.
  const giroAttuale = useRef(giro);
  giroAttuale.current = giro;
  const chiedi = useCallback((l: Lingua, ancora: string | null, resta = false) => {
    ancoraInAttesa.current = ancora;
    restaSenzaAncora.current = resta;
    richiestaInAttesa.current = true;
    giroRichiesta.current = giroAttuale.current;
    setLingua(l);
    setRichieste((n) => n + 1);
  }, []);

  // The heading the viewer went to stays at the top while the text above it still grows: images and formulas
  // that finish loading after the jump would otherwise push it down the page. The reader's own wheel, key,
  // touch or click lets it go.
  useEffect(() => {
    const area = scorrimento.current;
    const art = articolo.current;
    if (!area || !art || typeof ResizeObserver === "undefined") return;
    const riallinea = () => {
      const id = titoloFermo.current;
      const el = id ? document.getElementById(id) : null;
      if (!el) return;
      const scarto = el.getBoundingClientRect().top - area.getBoundingClientRect().top;
      if (Math.abs(scarto) >= 1) area.scrollTo({ top: area.scrollTop + scarto, behavior: "auto" });
    };
    const osservatore = new ResizeObserver(riallinea);
    osservatore.observe(art);
    const lascia = () => {
      titoloFermo.current = null;
    };
    const gesti = ["wheel", "keydown", "pointerdown", "touchstart"] as const;
    for (const g of gesti) window.addEventListener(g, lascia, { capture: true, passive: true });
    return () => {
      osservatore.disconnect();
      for (const g of gesti) window.removeEventListener(g, lascia, { capture: true });
    };
  }, [giro, testo]);

  // ----- requests from the main window -----
  useEffect(() => {
    if (!doc) return;
    return ascoltaEvento(EVENTO_AIUTO, (dati) => {
      const r = (dati ?? {}) as { lingua?: unknown; ancora?: unknown };
      const ancora = typeof r.ancora === "string" && r.ancora !== "" ? r.ancora : null;
      chiedi(linguaValida(r.lingua), ancora, true);
    });
  }, [doc, chiedi]);

  // ----- current heading and back-to-top -----
  useEffect(() => {
    const area = scorrimento.current;
    if (!area) return;
    let richiesto = 0;
    const calcola = () => {
      richiesto = 0;
      const cima = area.getBoundingClientRect().top;
      let id: string | null = null;
      for (const h of titoli) {
        const el = document.getElementById(h.id);
        if (el && el.getBoundingClientRect().top - cima <= 90) id = h.id;
      }
      setCorrente(id);
      setSuTop(area.scrollTop > 600);
    };
    const suScorri = () => {
      if (!richiesto) richiesto = requestAnimationFrame(calcola);
    };
    calcola();
    area.addEventListener("scroll", suScorri);
    return () => {
      area.removeEventListener("scroll", suScorri);
      if (richiesto) cancelAnimationFrame(richiesto);
    };
  }, [titoli]);

  // ----- search -----
  useEffect(() => {
    const tempo = setTimeout(() => setQuery(campo.trim()), 200);
    return () => clearTimeout(tempo);
  }, [campo]);

  useEffect(() => {
    if (!articolo.current) return;
    const elenco = cercaNelTesto(articolo.current, query, lingua);
    setRisultati(elenco);
    setIndice(0);
  }, [query, giro, testo, lingua]);

  useEffect(() => {
    risultati.forEach((r, i) => r.segno.classList.toggle("doc-trovato-corrente", i === indice));
    risultati[indice]?.segno.scrollIntoView?.({ block: "center" });
  }, [risultati, indice]);

  const passa = useCallback(
    (verso: 1 | -1) => {
      if (risultati.length === 0) return;
      setIndice((i) => (i + verso + risultati.length) % risultati.length);
    },
    [risultati.length],
  );

  useEffect(() => {
    const tasto = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        campoRicerca.current?.focus();
        campoRicerca.current?.select();
      }
    };
    window.addEventListener("keydown", tasto);
    return () => window.removeEventListener("keydown", tasto);
  }, []);

  // ----- links -----
  const suLink = useCallback(
    (e: MouseEvent<HTMLAnchorElement>, href: string) => {
      if (href.startsWith("#")) {
        e.preventDefault();
        vaiAncora(decodifica(href.slice(1)), true);
        return;
      }
      const r = LINK_DOCUMENTO.exec(href);
      if (r && doc) {
        e.preventDefault();
        const altro = r[1] as IdDocumento;
        const lLink = r[2] === "it" || r[2] === "en" ? r[2] : lingua;
        const ancora = r[3] ? decodifica(r[3]) : null;
        if (altro === doc) {
          chiedi(lLink, ancora);
        } else {
          apriAiuto(altro, { lingua: lLink, ancora }).catch(() => {});
        }
        return;
      }
      if (eEsterno(href)) {
        e.preventDefault();
        if (dentroShell()) apriUrlEsterno(href).catch(() => {});
        else window.open(href, "_blank", "noopener,noreferrer");
      }
    },
    [doc, lingua, vaiAncora, chiedi],
  );

  // The article is rendered once per text: the search marks live in its DOM, so nothing may re-render it.
  const suLinkAttuale = useRef(suLink);
  suLinkAttuale.current = suLink;
  const componenti = useMemo<Components>(
    () => ({
      // A link whose address was refused by the allow-list stays as text: an empty href would reload the page.
      a: ({ href, children }) =>
        href ? (
          <a href={href} onClick={(e) => suLinkAttuale.current(e, href)}>
            {children}
          </a>
        ) : (
          <span>{children}</span>
        ),
      img: ({ src, alt, title, className }) => (
        <img src={doc && typeof src === "string" ? immagineDocumento(doc, src) : undefined} alt={alt ?? ""} title={title} className={className} loading="lazy" />
      ),
    }),
    [doc],
  );

  const trasformaUrl = useCallback(
    (url: string, chiave: string) => (chiave === "src" ? urlImmagineSicuro(url) : urlCollegamentoSicuro(url)),
    [],
  );

  const contenuto = useMemo(
    () =>
      typeof testo === "string" ? (
        <Markdown
          remarkPlugins={[remarkGfm, remarkMath, remarkFormuleMostrate]}
          rehypePlugins={[rehypeAiuto, [rehypeKatex, { strict: false, throwOnError: false }]]}
          skipHtml
          urlTransform={trasformaUrl}
          components={componenti}
        >
          {testo}
        </Markdown>
      ) : null,
    [testo, componenti, trasformaUrl],
  );

  const mostrato = typeof testo === "string";
  const inRicerca = query.length >= 2;
  const titoloCorrente = titoli.find((h) => h.id === corrente);
  const h2Aperto = titoloCorrente
    ? titoloCorrente.livello === 2
      ? titoloCorrente.id
      : [...titoli.slice(0, titoli.indexOf(titoloCorrente))].reverse().find((h) => h.livello === 2)?.id
    : undefined;

  let pannello: ReactNode = null;
  if (mostrato) {
    pannello = inRicerca ? (
      <div data-testid="help-search-results">
        <h2 className="titolo-pannello">
          {risultati.length > 0 ? t("help.searchResults", { count: risultati.length }) : t("help.searchNone")}
        </h2>
        <ul className="risultati-ricerca">
          {risultati.map((r, i) => (
            <li key={i}>
              <button type="button" className={i === indice ? "risultato corrente" : "risultato"} onClick={() => setIndice(i)}>
                <span className="piccolo muted">{r.sezione}</span>
                <span className="estratto">
                  {r.prima}
                  <mark>{r.trovato}</mark>
                  {r.dopo}
                </span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    ) : (
      <div data-testid="help-contents">
        <h2 className="titolo-pannello">{t("help.contents")}</h2>
        <ul className="indice-aiuto">
          {titoli.map((h, i) => {
            if (h.livello === 3) {
              const padre = [...titoli.slice(0, i)].reverse().find((x) => x.livello === 2);
              if (!padre || padre.id !== h2Aperto) return null;
            }
            return (
              <li key={h.id}>
                <button
                  type="button"
                  className={`voce-indice livello-${h.livello}${h.id === corrente ? " corrente" : ""}`}
                  onClick={() => vaiAncora(h.id, true)}
                  ref={(el) => {
                    if (el && h.id === corrente) el.scrollIntoView?.({ block: "nearest" });
                  }}
                >
                  {h.testo}
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    );
  }

  return (
    <div className="visualizzatore" data-testid="help-viewer">
      <header className="testata-aiuto">
        <img src="/favicon.png" alt="" width={28} height={28} />
        <div className="nome-aiuto">
          <span data-testid="help-document-name">{doc ? t(CHIAVE_NOME[doc]) : props.doc}</span>
          <span className="piccolo muted">Quorvel</span>
        </div>
        <div className="comandi-aiuto">
          <input
            ref={campoRicerca}
            className="campo ricerca-aiuto"
            type="search"
            placeholder={t("help.search")}
            aria-label={t("help.search")}
            value={campo}
            onChange={(e) => setCampo(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                passa(e.shiftKey ? -1 : 1);
              } else if (e.key === "Escape") {
                e.preventDefault();
                setCampo("");
              }
            }}
            data-testid="help-search"
          />
          {inRicerca && (
            <>
              <span className="piccolo cifre" data-testid="help-search-position">
                {risultati.length > 0 ? t("help.searchPosition", { current: indice + 1, count: risultati.length }) : t("help.searchNone")}
              </span>
              <button type="button" className="btn btn-ghost btn-icon" title={t("help.searchPrevious")} aria-label={t("help.searchPrevious")} onClick={() => passa(-1)}>
                <ChevronUp />
              </button>
              <button type="button" className="btn btn-ghost btn-icon" title={t("help.searchNext")} aria-label={t("help.searchNext")} onClick={() => passa(1)}>
                <ChevronDown />
              </button>
              <button type="button" className="btn btn-ghost btn-icon" title={t("help.searchClear")} aria-label={t("help.searchClear")} onClick={() => setCampo("")}>
                <X />
              </button>
            </>
          )}
          <select
            className="campo lingua-aiuto"
            aria-label={t("help.language")}
            // A new element for each language: WebKit sends no change for an option that the user had chosen
            // before the page itself set the other one (a request of the main window), so that choice did nothing.
            key={lingua}
            value={lingua}
            onChange={(e) => chiedi(linguaValida(e.target.value), null)}
            data-testid="help-language"
          >
            <option value="it">IT</option>
            <option value="en">EN</option>
          </select>
          <button type="button" className="btn btn-outline btn-sm" disabled={!mostrato} onClick={() => window.print()} data-testid="help-print">
            <Printer />
            {t("help.print")}
          </button>
        </div>
      </header>
      <div className="corpo-aiuto">
        {mostrato && <aside className="pannello-aiuto">{pannello}</aside>}
        <div className="scorrimento-aiuto" ref={scorrimento}>
          {mostrato ? (
            <article ref={articolo} className="articolo-aiuto" key={giro} data-testid="help-article">
              {contenuto}
            </article>
          ) : testo === null ? (
            <div className="non-disponibile" data-testid="help-not-available">
              <FileQuestion aria-hidden="true" />
              <p style={{ fontWeight: 600 }}>{t("help.notAvailable")}</p>
              <p className="muted">{t("help.notAvailableHint", { doc: props.doc, lang: lingua })}</p>
            </div>
          ) : null}
        </div>
        {suTop && (
          <button type="button" className="btn btn-secondary btn-icon torna-su" title={t("help.backToTop")} aria-label={t("help.backToTop")} onClick={() => vaiAncora(null, true)}>
            <ArrowUp />
          </button>
        )}
      </div>
    </div>
  );
}
