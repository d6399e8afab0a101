// Markdown from project data: rendered with tables, never with raw HTML, and with allow-listed link schemes.
// External links go to the system's browser; nothing in the text can navigate the page.
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { apriUrlEsterno } from "../ponte/shell";
import { eEsterno, urlCollegamentoSicuro, urlImmagineSicuro } from "./collegamenti";

function trasforma(url: string, chiave: string): string {
  return chiave === "src" ? urlImmagineSicuro(url) : urlCollegamentoSicuro(url);
}

const componenti: Components = {
  a: ({ href, children }) => {
    const url = href ?? "";
    if (eEsterno(url)) {
      return (
        <a
          href={url}
          rel="noopener noreferrer"
          target="_blank"
          onClick={(e) => {
            e.preventDefault();
            apriUrlEsterno(url).catch(() => {});
          }}
        >
          {children}
        </a>
      );
    }
    if (url.startsWith("#")) return <a href={url}>{children}</a>;
    return <span>{children}</span>;
  },
};

// Text that must fetch nothing (project documents) shows only embedded images; any other image is its
// alternative text.
const componentiSenzaRete: Components = {
  ...componenti,
  img: ({ src, alt }) =>
    typeof src === "string" && /^data:image\//i.test(src.trim()) ? <img src={src} alt={alt ?? ""} /> : <span>{alt ?? ""}</span>,
};

export function MarkdownSicuro(props: { testo: string; className?: string; soloImmaginiIncorporate?: boolean }) {
  return (
    <div className={props.className ?? "markdown-corpo"}>
      <Markdown remarkPlugins={[remarkGfm]} skipHtml urlTransform={trasforma}
        components={props.soloImmaginiIncorporate ? componentiSenzaRete : componenti}>
        {props.testo}
      </Markdown>
    </div>
  );
}
