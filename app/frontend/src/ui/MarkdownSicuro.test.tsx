// Markdown from project data never becomes HTML and never carries an address outside the allowed schemes.
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { MarkdownSicuro } from "./MarkdownSicuro";
import { urlCollegamentoSicuro, urlImmagineSicuro } from "./collegamenti";

afterEach(cleanup);

describe("MarkdownSicuro", () => {
  it("drops raw HTML and neutralises links of other schemes", () => {
    const { container } = render(
      <MarkdownSicuro
        testo={
          '<script>alert(1)</script>\n\n<img src=x onerror="alert(2)">\n\n[a](javascript:alert(3)) [b](JAVASCRIPT:x) [c](https://example.org) [d](file:///etc/passwd) ![i](javascript:x)\n\n| x |\n|---|\n| 1 |'
        }
      />,
    );
    expect(container.querySelector("script")).toBeNull();
    expect(container.querySelector("img[onerror]")).toBeNull();
    const indirizzi = Array.from(container.querySelectorAll("a")).map((a) => a.getAttribute("href"));
    expect(indirizzi).toEqual(["https://example.org"]);
    expect(container.innerHTML).not.toMatch(/javascript:|file:/i);
    expect(container.querySelector("table td")?.textContent).toBe("1");
  });

  it.each([
    ["https://x.org", "https://x.org"],
    ["MAILTO:a@b.c", "MAILTO:a@b.c"],
    ["tel:+390000", "tel:+390000"],
    ["#58-lopa", "#58-lopa"],
    ["guida-iec.en.md#58-lopa", "guida-iec.en.md#58-lopa"],
    [" javascript:alert(1)", ""],
    ["data:text/html,x", ""],
    ["vbscript:x", ""],
  ])("link %s", (url, atteso) => expect(urlCollegamentoSicuro(url)).toBe(atteso));

  it("lets images come only from the allowed places", () => {
    expect(urlImmagineSicuro("img/home.en.webp")).toBe("img/home.en.webp");
    expect(urlImmagineSicuro("data:image/png;base64,AAAA")).toBe("data:image/png;base64,AAAA");
    expect(urlImmagineSicuro("data:text/html,x")).toBe("");
    expect(urlImmagineSicuro("file:///etc/passwd")).toBe("");
  });
});
