// The user form: data, roles, active flag and a password (the initial one for a new user, a reset for an
// existing one). It checks nothing itself: the required marks only show what the core demands.
import { useState } from "react";
import { utenteAggiorna, utenteCrea, utenteReimpostaPassword } from "../../comandi/sessione";
import type { DatiUtente, Utente } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { RUOLI } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Button, Checkbox, FieldLabel, Input, RigaErrore } from "../../ui/elementi";

export function nuovoUtente(): DatiUtente {
  return { uid: "", nome: "", email: "", jobTitle: "", department: "", phone: "", attivo: true, ruoli: ["team_member"] };
}

/** Ticking adds the role at the end of the list, unticking removes it. */
export function cambiaRuolo(ruoli: string[], ruolo: string, attivo: boolean): string[] {
  const senza = ruoli.filter((r) => r !== ruolo);
  return attivo ? [...senza, ruolo] : senza;
}

const CAMPI: { chiave: "uid" | "nome" | "email" | "jobTitle" | "department" | "phone"; etichetta: string; obbligatorio?: boolean }[] = [
  { chiave: "uid", etichetta: "field.user_profile.user_uid", obbligatorio: true },
  { chiave: "nome", etichetta: "field.user_profile.display_name", obbligatorio: true },
  { chiave: "email", etichetta: "field.user_profile.email" },
  { chiave: "jobTitle", etichetta: "field.user_profile.job_title" },
  { chiave: "department", etichetta: "field.user_profile.department" },
  { chiave: "phone", etichetta: "field.user_profile.phone" },
];

export function ModuloUtente(props: { utente: Utente | null; onFatto: () => void; onAnnulla: () => void }) {
  const t = useTraduci();
  const esistente = props.utente;
  const [dati, setDati] = useState<DatiUtente>(() => (esistente ? { ...esistente, ruoli: [...esistente.ruoli] } : nuovoUtente()));
  const [password, setPassword] = useState("");
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  async function salva() {
    setErrore(null);
    setInCorso(true);
    try {
      if (esistente) await utenteAggiorna(esistente.id, dati);
      else await utenteCrea(dati, password);
    } catch (e) {
      setErrore(testoErrore(e));
      setInCorso(false);
      return;
    }
    setInCorso(false);
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
    props.onFatto();
  }

  async function reimposta() {
    if (!esistente) return;
    const esito = await eseguiConAvviso(() => utenteReimpostaPassword(esistente.id, password));
    if (esito === undefined) return;
    avvisoOk(t("password.changed"));
    setPassword("");
  }

  return (
    <form
      data-testid="user-form"
      onSubmit={(e) => {
        e.preventDefault();
        void salva();
      }}
    >
      <div className="griglia-utente">
        {CAMPI.map((c) => (
          <div key={c.chiave}>
            <FieldLabel htmlFor={`utente-${c.chiave}`} obbligatorio={c.obbligatorio}>
              {t(c.etichetta)}
            </FieldLabel>
            <Input
              id={`utente-${c.chiave}`}
              value={dati[c.chiave]}
              onChange={(e) => setDati({ ...dati, [c.chiave]: e.target.value })}
              data-testid={`user-${c.chiave}`}
            />
          </div>
        ))}
      </div>
      <div style={{ marginTop: "0.75rem" }}>
        <FieldLabel obbligatorio>{t("users.roles")}</FieldLabel>
        <div className="ruoli-utente">
          {RUOLI.map((r) => (
            <Checkbox
              key={r}
              checked={dati.ruoli.includes(r)}
              onChange={(v) => setDati({ ...dati, ruoli: cambiaRuolo(dati.ruoli, r, v) })}
              label={t(`role.${r}`)}
              data-testid={`user-role-${r}`}
            />
          ))}
        </div>
      </div>
      <div style={{ marginTop: "0.75rem" }}>
        <Checkbox checked={dati.attivo} onChange={(v) => setDati({ ...dati, attivo: v })} label={t("users.active")} data-testid="user-active" />
      </div>
      <div style={{ marginTop: "0.75rem", maxWidth: "24rem" }}>
        <FieldLabel htmlFor="utente-password" obbligatorio={!esistente}>
          {t(esistente ? "users.resetPassword" : "users.password")}
        </FieldLabel>
        <div style={{ display: "flex", gap: "0.5rem" }}>
          <Input
            id="utente-password"
            type="password"
            autoComplete="new-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            data-testid="user-password"
          />
          {esistente && (
            <Button variant="outline" disabled={password === ""} onClick={() => void reimposta()} data-testid="user-reset-password">
              {t("users.resetPassword")}
            </Button>
          )}
        </div>
      </div>
      <div style={{ marginTop: "0.75rem" }}>
        <RigaErrore testo={errore} data-testid="user-error" />
      </div>
      <div className="dialogo-piede" style={{ padding: "0.75rem 0 0" }}>
        <Button variant="outline" onClick={props.onAnnulla} data-testid="user-cancel">
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={inCorso} data-testid="user-save">
          {t(esistente ? "common.save" : "common.create")}
        </Button>
      </div>
    </form>
  );
}
