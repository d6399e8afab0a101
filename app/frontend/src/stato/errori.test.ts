// The text of failures, the command bridge's rejections, and toasts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ErroreComando, invoca } from "../comandi/invoca";
import { esci, impostaPreferenze, versioniElenco } from "../comandi/sessione";
import { entitaElenco } from "../comandi/entita";
import { usaLingua } from "../i18n/lingua";
import { installaPonte, rifiuta, togliPonte } from "../test/ponteFinto";
import { usaAvvisi } from "./avvisi";
import { eseguiConAvviso, testoErrore } from "./errori";

beforeEach(() => {
  usaLingua.getState().imposta("en");
  usaAvvisi.setState({ voci: [] });
});
afterEach(() => {
  togliPonte();
  vi.useRealTimers();
});

describe("testoErrore", () => {
  it.each([
    ["known key with its parameter", new ErroreComando("auth.password_too_short", { min: 4 }), "The password must have at least 4 characters."],
    [
      "roles joined by the core",
      new ErroreComando("auth.forbidden", { roles: "amministratore, safety_engineer" }),
      "You do not have the required role (amministratore, safety_engineer).",
    ],
    ["known key without its parameter keeps the placeholder", new ErroreComando("project.file_not_found"), "File not found: {path}"],
    ["unknown key with a detail", new ErroreComando("db.error", { detail: "disk I/O error" }), "Unexpected error: db.error: disk I/O error"],
    ["unknown key with an empty detail", new ErroreComando("json.error", { detail: "" }), "Unexpected error: json.error"],
    ["unknown key without params", new ErroreComando("user.unknown_role"), "Unexpected error: user.unknown_role"],
    ["plain text from the shell", "missing argument sifId", "Unexpected error: missing argument sifId"],
    ["an ordinary error", new Error("boom"), "Unexpected error: boom"],
  ])("%s", (_nome, errore, atteso) => {
    expect(testoErrore(errore)).toBe(atteso);
  });

  it("follows the language of the moment", () => {
    usaLingua.getState().imposta("it");
    expect(testoErrore(new ErroreComando("auth.invalid_credentials"))).toBe("Identificativo o password non validi.");
    expect(testoErrore(new ErroreComando("db.constraint", { detail: "x" }))).toBe("Errore imprevisto: db.constraint: x");
  });
});

describe("invoca", () => {
  it("turns a rejection with a key into ErroreComando and passes plain texts on", async () => {
    installaPonte({ a: rifiuta("db.busy"), b: rifiuta("user.uid_taken", { uid: "anna" }) });
    const a = await invoca("a").catch((e) => e);
    expect(a).toBeInstanceOf(ErroreComando);
    expect(a).toMatchObject({ key: "db.busy", params: {}, message: "db.busy" });
    await expect(invoca("b")).rejects.toMatchObject({ key: "user.uid_taken", params: { uid: "anna" } });
    await expect(invoca("nessuno")).rejects.toBe("command nessuno not found");
  });

  it("sends optional arguments as null and only the changed preference", async () => {
    const ponte = installaPonte({
      entita_elenco: () => [],
      versioni_elenco: () => [],
      imposta_preferenze: () => ({}),
    });
    await entitaElenco("hazard");
    await versioniElenco();
    await impostaPreferenze({ tema: "dark" });
    expect(ponte.richieste).toEqual([
      { comando: "entita_elenco", argomenti: { tabella: "hazard", filtri: null } },
      { comando: "versioni_elenco", argomenti: { limite: null } },
      { comando: "imposta_preferenze", argomenti: { tema: "dark" } },
    ]);
  });
});

describe("eseguiConAvviso", () => {
  it("yields null for a command that answers null, and nothing with an error toast on failure", async () => {
    installaPonte({ esci: () => null, progetto_apri: rifiuta("project.file_not_found", { path: "/x/a.quorvel" }) });
    expect(await eseguiConAvviso(() => esci())).toBeNull();
    expect(usaAvvisi.getState().voci).toEqual([]);
    const esito = await eseguiConAvviso(() => invoca("progetto_apri", { percorso: "/x/a.quorvel" }));
    expect(esito).toBeUndefined();
    expect(usaAvvisi.getState().voci).toEqual([{ id: expect.any(Number), tipo: "errore", testo: "File not found: /x/a.quorvel" }]);
  });

  it("keeps error toasts in order and removes each 8 s after it was added", () => {
    vi.useFakeTimers();
    const { mostra } = usaAvvisi.getState();
    mostra("errore", "primo");
    vi.advanceTimersByTime(3000);
    mostra("errore", "secondo");
    mostra("ok", "fatto");
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["primo", "secondo", "fatto"]);
    vi.advanceTimersByTime(3500);
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["primo", "secondo"]);
    vi.advanceTimersByTime(1500);
    expect(usaAvvisi.getState().voci.map((v) => v.testo)).toEqual(["secondo"]);
    vi.advanceTimersByTime(3000);
    expect(usaAvvisi.getState().voci).toEqual([]);
  });
});
