// Users screen: the project's users, and the dialog in which an administrator creates or changes one.
// Users are never deleted here: a user who leaves is made inactive.
import { useEffect, useState } from "react";
import { Plus } from "lucide-react";
import { utentiElenco } from "../../comandi/sessione";
import type { Utente } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { eseguiConAvviso } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Badge, Button, PageHeader } from "../../ui/elementi";
import { ModuloUtente } from "./ModuloUtente";
import "./utenti.css";

type Modifica = { utente: Utente | null } | null;

export function SchermataUtenti() {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const [utenti, setUtenti] = useState<Utente[]>([]);
  const [modifica, setModifica] = useState<Modifica>(null);

  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => utentiElenco()).then((elenco) => {
      // On failure the previous list stays.
      if (attuale && elenco !== undefined) setUtenti(elenco);
    });
    return () => {
      attuale = false;
    };
  }, [revisione]);

  const chiudi = () => setModifica(null);

  return (
    <div className="schermata-utenti" data-testid="users-screen">
      <PageHeader
        titolo={t("users.title")}
        azioni={
          <Button size="sm" onClick={() => setModifica({ utente: null })} data-testid="users-new">
            <Plus />
            {t("users.new")}
          </Button>
        }
      />
      <div className="tabella-bordata">
        <table className="tabella" data-testid="users-table">
          <thead>
            <tr>
              <th>{t("field.user_profile.user_uid")}</th>
              <th>{t("field.user_profile.display_name")}</th>
              <th>{t("users.roles")}</th>
              <th>{t("users.active")}</th>
            </tr>
          </thead>
          <tbody>
            {utenti.map((u) => (
              <tr key={u.id} onClick={() => setModifica({ utente: u })} data-testid="users-row" data-uid={u.uid}>
                <td className="mono">{u.uid}</td>
                <td>{u.nome}</td>
                <td>
                  <span className="badge-riga">
                    {u.ruoli.map((r) => (
                      <Badge key={r}>{t(`role.${r}`)}</Badge>
                    ))}
                  </span>
                </td>
                <td>{u.attivo ? t("common.yes") : t("common.no")}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Dialog
        aperto={modifica !== null}
        onChiudi={chiudi}
        titolo={modifica?.utente ? modifica.utente.nome : t("users.new")}
        larghezza="42rem"
        data-testid="user-dialog"
      >
        {modifica && <ModuloUtente key={modifica.utente?.id ?? "nuovo"} utente={modifica.utente} onFatto={chiudi} onAnnulla={chiudi} />}
      </Dialog>
    </div>
  );
}
