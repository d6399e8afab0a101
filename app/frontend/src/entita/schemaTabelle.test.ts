// The generated table mirror holds what the widgets rely on: all tables and columns, and the entries whose
// reading from the schema is easy to get wrong.
import { describe, expect, it } from "vitest";
import { schemaTabelle } from "./schemaTabelle";

describe("schemaTabelle", () => {
  it("has the 60 project tables and 930 columns, device after ce_io despite its rebuild", () => {
    const tabelle = Object.keys(schemaTabelle);
    expect(tabelle).toHaveLength(60);
    expect(tabelle.slice(0, 4)).toEqual(["user_profile", "user_role", "login_attempt", "project"]);
    expect(tabelle.slice(16, 19)).toEqual(["ce_io", "device", "device_component"]);
    expect(tabelle.at(-1)).toBe("application_program_sif");
    expect(tabelle.reduce((n, t) => n + Object.keys(schemaTabelle[t]).length, 0)).toBe(930);
  });

  it.each([
    ["hazop_entry", "risk_level", { tipo: "TEXT", valori: ["low", "medium", "high", "very_high"] }],
    ["application_program", "test_result", { tipo: "TEXT", valori: ["passed", "passed_with_remarks", "failed"] }],
    ["cyber_zone", "security_level_achieved", { tipo: "INTEGER", intervallo: [0, 4] }],
    ["device", "sff_sil", { tipo: "INTEGER", intervallo: [0, 4] }],
    ["lopa_layer", "pfd", { tipo: "REAL", obbligatorio: true }],
    ["hazard", "sil_target", { tipo: "INTEGER", obbligatorio: true, intervallo: [0, 4] }],
    ["sif", "sil_target", { tipo: "INTEGER", obbligatorio: true, intervallo: [1, 4] }],
    ["project", "progress_percentage", { tipo: "INTEGER", intervallo: [0, 100] }],
    ["user_role", "role", { tipo: "TEXT", obbligatorio: true }],
    ["hazard", "id", { tipo: "INTEGER" }],
    ["hazard", "category_id", { tipo: "INTEGER", ref: "hazard_category" }],
  ])("%s.%s", (tabella, colonna, atteso) => {
    expect(schemaTabelle[tabella][colonna]).toEqual(atteso);
  });

  it("gives every 0/1 flag the values [0, 1] and never lists the empty text", () => {
    expect(schemaTabelle.project.is_archived.valori).toEqual([0, 1]);
    const vuoti = Object.entries(schemaTabelle).flatMap(([t, colonne]) =>
      Object.entries(colonne)
        .filter(([, c]) => c.valori?.includes(""))
        .map(([c]) => `${t}.${c}`),
    );
    expect(vuoti).toEqual([]);
  });
});
