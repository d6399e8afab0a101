// JSON writers of the reply records, keys in their declared order.
#include "app/core/record_risposte.h"

#include "app/core/record_argomenti.h"
#include "qrv-base/versione.h"

namespace qrv::app {
namespace {

// Writes the contained value when set and JSON null otherwise, so an absent optional still
// produces its key.
template <typename T>
Json opz(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Copies the strings in order into a JSON array; an empty vector gives [] rather than null.
Json testi(const std::vector<std::string>& v) {
  Json a = Json::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

// Copies each map entry into a JSON object; a std::map is walked in ascending key order.
Json mappa(const std::map<std::string, Json>& m) {
  Json o = Json::object();
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

}  // namespace

// The key "percorso" is always written, as null when no path is given. A path that percorso_json
// cannot represent ends the call with its failure, and no partial object is returned.
JsonScritto sessione_serializza(const std::optional<std::filesystem::path>& percorso, const std::optional<Attore>& attore,
                                std::int64_t modifiche_non_salvate, bool password_iniziale_amministratore) {
  Json o = Json::object();
  if (percorso) {
    auto p = percorso_json(percorso->native());
    if (!p) return p;
    o["percorso"] = std::move(*p);
  } else {
    o["percorso"] = nullptr;
  }
  // The actor goes through db::attore_json, or is null when none is given.
  o["attore"] = attore ? db::attore_json(*attore) : Json(nullptr);
  o["modificheNonSalvate"] = modifiche_non_salvate;
  o["passwordInizialeAmministratore"] = password_iniziale_amministratore;
  return o;
}

// Each path is checked in turn, the library first and then the recent projects in list order, and
// the first failure is returned. The converted values are discarded; preferenze_json builds the
// actual reply.
JsonScritto preferenze_serializza(const Preferenze& p) {
  // Paths of the preferences come from JSON text, but a path set through the library's API might not.
  if (p.libreria) {
    if (auto r = percorso_json(p.libreria->native()); !r) return r;
  }
  for (const auto& r : p.recenti) {
    if (auto c = percorso_json(r.native()); !c) return c;
  }
  return preferenze_json(p);
}

// "ruoli" goes through testi, so a user with no roles still gets an empty array.
Json utente_con_ruoli_serializza(const UtenteConRuoli& u) {
  Json o = Json::object();
  o["id"] = u.id;
  o["globalUid"] = u.global_uid;
  o["uid"] = u.uid;
  o["nome"] = u.nome;
  o["email"] = u.email;
  o["jobTitle"] = u.job_title;
  o["department"] = u.department;
  o["phone"] = u.phone;
  o["attivo"] = u.attivo;
  o["haPassword"] = u.ha_password;
  o["ruoli"] = testi(u.ruoli);
  return o;
}

Json esito_import_documenti_serializza(const EsitoImportDocumenti& e) {
  Json o = Json::object();
  o["importati"] = e.importati;
  o["giaPresenti"] = e.gia_presenti;
  return o;
}

Json confronto_libreria_serializza(const ConfrontoLibreria& c) {
  Json o = Json::object();
  o["libraryUid"] = c.library_uid;
  o["inLibreria"] = c.in_libreria;
  o["librarySyncedAt"] = opz(c.library_synced_at);
  o["libraryUpdatedAt"] = opz(c.library_updated_at);
  // Each difference becomes an object holding the field name with its project and library values;
  // the two sync dates above are null when unset.
  o["differenze"] = lista_serializza(c.differenze, [](const DifferenzaCampo& d) {
    Json e = Json::object();
    e["campo"] = d.campo;
    e["progetto"] = d.progetto;
    e["libreria"] = d.libreria;
    return e;
  });
  o["componentiDiversi"] = c.componenti_diversi;
  return o;
}

Json esito_import_csv_serializza(const EsitoImportCsv& e) {
  Json o = Json::object();
  o["creati"] = e.creati;
  o["aggiornati"] = e.aggiornati;
  o["saltati"] = e.saltati;
  // A row error always has "key" but gains "params" only when it has parameters. For example, an
  // error without parameters is written as {"riga": n, "errore": {"key": ...}}.
  o["errori"] = lista_serializza(e.errori, [](const ErroreRigaCsv& r) {
    Json x = Json::object();
    x["riga"] = r.riga;
    Json err = Json::object();
    err["key"] = r.errore.key;
    if (!r.errore.params.empty()) err["params"] = errore_parametri_json(r.errore);
    x["errore"] = std::move(err);
    return x;
  });
  return o;
}

Json anteprima_zip_serializza(const db::AnteprimaZip& a) {
  Json o = Json::object();
  o["manifest"] = db::manifest_serializza(a.manifest);
  o["voci"] = lista_serializza(a.voci, [](const db::VoceAnteprimaZip& v) {
    Json x = Json::object();
    x["globalUid"] = v.global_uid;
    x["manufacturer"] = v.manufacturer;
    x["model"] = v.model;
    x["deviceType"] = v.device_type;
    x["isComposite"] = v.is_composite;
    x["stato"] = v.stato;
    // "motivo" and "idLocale" are null when unset, so every entry carries the same keys.
    x["motivo"] = opz(v.motivo);
    x["idLocale"] = opz(v.id_locale);
    x["campiDiversi"] = v.campi_diversi;
    x["documenti"] = v.documenti;
    x["documentiNuovi"] = v.documenti_nuovi;
    return x;
  });
  return o;
}

Json esito_import_zip_serializza(const db::EsitoImportZip& e) {
  Json o = Json::object();
  o["creati"] = e.creati;
  o["aggiornati"] = e.aggiornati;
  o["saltati"] = e.saltati;
  o["conflitti"] = e.conflitti;
  o["documentiImportati"] = e.documenti_importati;
  return o;
}

JsonScritto info_libreria_serializza(const InfoLibreria& i) {
  // The path is converted before any key is written, so an unrepresentable path returns its
  // failure instead of a reply.
  auto p = percorso_json(i.percorso);
  if (!p) return p;
  Json o = Json::object();
  o["percorso"] = std::move(*p);
  o["dispositivi"] = i.dispositivi;
  return o;
}

Json conteggi_serializza(const Conteggi& c) {
  Json o = Json::object();
  // Each count is copied under its own key, so the reply has exactly the keys held by the Conteggi
  // value.
  for (const auto& [k, v] : c) o[k] = v;
  return o;
}

Json avviso_import_serializza(const AvvisoImport& a) {
  Json o = Json::object();
  o["chiave"] = a.chiave;
  // The parameters become a JSON object through mappa, which is empty when the warning has none.
  o["parametri"] = mappa(a.parametri);
  return o;
}

Json avvisi_import_serializza(const std::vector<AvvisoImport>& a) { return lista_serializza(a, avviso_import_serializza); }

// Counts go through conteggi_serializza and warnings through avviso_import_serializza;
// "versionUid" is null when absent.
Json esito_import_norvik_serializza(const db::EsitoImportNorvik& e) {
  Json o = Json::object();
  o["nomeProgetto"] = e.nome_progetto;
  o["codiceProgetto"] = e.codice_progetto;
  o["conteggi"] = conteggi_serializza(e.conteggi);
  o["avvisi"] = avvisi_import_serializza(e.avvisi);
  o["utentiSenzaPassword"] = Json(e.utenti_senza_password);
  o["versionUid"] = e.version_uid ? Json(*e.version_uid) : Json(nullptr);
  return o;
}

Json anteprima_norvik_serializza(const db::AnteprimaNorvik& a) {
  Json o = Json::object();
  o["nomeProgetto"] = a.nome_progetto;
  o["codiceProgetto"] = a.codice_progetto;
  o["descrizione"] = a.descrizione;
  o["cliente"] = a.cliente;
  o["sito"] = a.sito;
  // "versioneFormato" is null when the preview carries no format version.
  o["versioneFormato"] = a.versione_formato ? Json(*a.versione_formato) : Json(nullptr);
  o["conteggi"] = conteggi_serializza(a.conteggi);
  o["utenti"] = Json(a.utenti);
  o["problemi"] = avvisi_import_serializza(a.problemi);
  return o;
}

Json parametro_sezione_serializza(const ParametroSezione& p) {
  Json o = Json::object();
  o["nome"] = p.nome;
  o["etichetta"] = p.etichetta;
  o["tabella"] = p.tabella;
  o["obbligatorio"] = p.obbligatorio;
  return o;
}

Json valore_validazione_serializza(const ValoreValidazione& v) {
  Json o = Json::object();
  // A number gives {"tipo": "numero", "valore": x}. Any other alternative is read as a string by
  // std::get, which throws std::bad_variant_access if the variant holds something else.
  if (const double* d = std::get_if<double>(&v)) {
    o["tipo"] = "numero";
    o["valore"] = *d;  // the writer prints a non-finite real as null
  } else {
    o["tipo"] = "testo";
    o["valore"] = std::get<std::string>(v);
  }
  return o;
}

// An absent value is written as null itself, not as an object with a null "valore".
Json valore_validazione_serializza(const std::optional<ValoreValidazione>& v) {
  return v ? valore_validazione_serializza(*v) : Json(nullptr);
}

// Each outcome becomes one object, in the order of `esiti`; "scarto" and "errore" are null when
// unset. The date is written as the caller passed it, and the version comes from
// VERSIONE_PRODOTTO.
Json rapporto_validazione_serializza(const std::vector<calc::EsitoValidazione>& esiti, std::string_view data) {
  Json lista = Json::array();
  for (const auto& e : esiti) {
    Json o = Json::object();
    o["id"] = e.caso.id;
    o["area"] = calc::area_validazione_testo(e.caso.area);
    o["descrizione"] = e.caso.descrizione;
    o["descrizioneIt"] = e.caso.descrizioneIt;
    o["riferimento"] = e.caso.riferimento;
    o["ingressi"] = e.caso.ingressi;
    o["atteso"] = valore_validazione_serializza(e.caso.atteso);
    o["tolleranza"] = e.caso.tolleranza;
    o["derivazione"] = e.caso.derivazione;
    o["ottenuto"] = valore_validazione_serializza(e.ottenuto);
    o["scarto"] = e.scarto ? Json(*e.scarto) : Json(nullptr);
    o["superato"] = e.superato;
    o["errore"] = e.errore ? Json(*e.errore) : Json(nullptr);
    lista.push_back(std::move(o));
  }
  Json r = Json::object();
  r["versione"] = std::string(VERSIONE_PRODOTTO);
  r["data"] = std::string(data);
  r["esiti"] = std::move(lista);
  return r;
}

Json indipendenza_fsa_serializza(const IndipendenzaFsa& i) {
  Json o = Json::object();
  o["fsaId"] = i.fsa_id;
  o["stage"] = i.stage;
  o["titolo"] = i.titolo;
  o["utenteId"] = i.utente_id;
  o["utente"] = i.utente;
  o["daNome"] = i.da_nome;
  o["coinvolgimenti"] = lista_serializza(i.coinvolgimenti, [](const Coinvolgimento& c) {
    Json e = Json::object();
    e["entita"] = c.entita;
    e["id"] = c.id;
    e["codice"] = c.codice;
    e["ruolo"] = c.ruolo;
    return e;
  });
  return o;
}

Json indipendenza_fsa_serializza(const std::optional<IndipendenzaFsa>& i) {
  return i ? indipendenza_fsa_serializza(*i) : Json(nullptr);
}

Json zona_cyber_serializza(const ZonaCyber& z) {
  Json o = Json::object();
  o["id"] = z.id;
  o["codice"] = z.codice;
  o["nome"] = z.nome;
  o["tipo"] = z.tipo;
  o["slTarget"] = z.sl_target;
  // "slRaggiunto" is null when unset, while "slTarget" is always written.
  o["slRaggiunto"] = opz(z.sl_raggiunto);
  return o;
}

Json rischio_cyber_serializza(const RischioCyber& r) {
  Json o = Json::object();
  o["id"] = r.id;
  o["numero"] = r.numero;
  o["minaccia"] = r.minaccia;
  o["stato"] = r.stato;
  o["livello"] = r.livello;
  o["livelloResiduo"] = r.livello_residuo;
  o["reviewDate"] = opz(r.review_date);
  return o;
}

Json chiusura_bypass_serializza(const db::ChiusuraBypass& c) {
  Json o = Json::object();
  o["riga"] = Json(c.riga);  // keys stay in ascending order
  o["oltreScadenza"] = c.oltre_scadenza;
  o["giorniRitardo"] = c.giorni_ritardo;
  return o;
}

Json statistiche_esercizio_serializza(const db::StatisticheEsercizio& s) {
  Json o = Json::object();
  o["sifId"] = s.sif_id;
  o["codice"] = s.codice;
  o["titolo"] = s.titolo;
  o["demandMode"] = s.demand_mode;
  // "dal", "anni" and the frequency and SRS fields are null when unset, while "al" is always
  // written. Each device's lambda-DU values follow the same rule.
  o["dal"] = opz(s.dal);
  o["al"] = s.al;
  o["anni"] = opz(s.anni);
  o["domandeReali"] = s.domande_reali;
  o["domandeFallite"] = s.domande_fallite;
  o["interventiSpuri"] = s.interventi_spuri;
  o["interventiManuali"] = s.interventi_manuali;
  o["prove"] = s.prove;
  o["frequenzaDomanda"] = opz(s.frequenza_domanda);
  o["frequenzaSpuria"] = opz(s.frequenza_spuria);
  o["domandaSrs"] = opz(s.domanda_srs);
  o["spurioSrs"] = opz(s.spurio_srs);
  o["domandaSuperata"] = s.domanda_superata;
  o["spurioSuperato"] = s.spurio_superato;
  o["oltreBassaDomanda"] = s.oltre_bassa_domanda;
  o["bypass"] = s.bypass;
  o["bypassAttivi"] = s.bypass_attivi;
  o["bypassScaduti"] = s.bypass_scaduti;
  o["guasti"] = lista_serializza(s.guasti, [](const db::GuastiDispositivo& g) {
    Json e = Json::object();
    e["deviceId"] = opz(g.device_id);
    e["dispositivo"] = g.dispositivo;
    e["tag"] = g.tag;
    e["quantita"] = g.quantita;
    e["dangerousDetected"] = g.dangerous_detected;
    e["dangerousUndetected"] = g.dangerous_undetected;
    e["safeDetected"] = g.safe_detected;
    e["safeUndetected"] = g.safe_undetected;
    e["aperti"] = g.aperti;
    e["lambdaDuProgetto"] = opz(g.lambda_du_progetto);
    e["lambdaDuOsservato"] = opz(g.lambda_du_osservato);
    e["lambdaDuSuperato"] = g.lambda_du_superato;
    return e;
  });
  return o;
}

Json riepilogo_registri_serializza(const db::RiepilogoRegistri& r) {
  // A local helper copies a map of counts into an object; it is used for the per-level tallies of
  // cyber risks.
  const auto conteggi = [](const std::map<std::string, std::int64_t>& m) {
    Json o = Json::object();
    for (const auto& [k, v] : m) o[k] = v;
    return o;
  };
  Json cyber = Json::object();
  cyber["zone"] = r.cyber.zone;
  cyber["condotti"] = r.cyber.condotti;
  cyber["rischi"] = r.cyber.rischi;
  cyber["rischiAperti"] = r.cyber.rischi_aperti;
  cyber["perLivello"] = conteggi(r.cyber.per_livello);
  cyber["perLivelloResiduo"] = conteggi(r.cyber.per_livello_residuo);
  cyber["zoneSl"] = lista_serializza(r.cyber.zone_sl, [](const ZonaCyber& z) { return zona_cyber_serializza(z); });
  // One writer serves the four risk lists, each element written with rischio_cyber_serializza.
  const auto rischi = [](const std::vector<RischioCyber>& v) {
    return lista_serializza(v, [](const RischioCyber& x) { return rischio_cyber_serializza(x); });
  };
  cyber["residuoAlto"] = rischi(r.cyber.residuo_alto);
  cyber["senzaContromisure"] = rischi(r.cyber.senza_contromisure);
  cyber["senzaRiesame"] = rischi(r.cyber.senza_riesame);
  cyber["riesameScaduto"] = rischi(r.cyber.riesame_scaduto);
  Json o = Json::object();
  o["cyber"] = std::move(cyber);
  o["sifSenzaProgramma"] = lista_serializza(r.sif_senza_programma, [](const db::SifSenzaProgramma& s) {
    Json e = Json::object();
    e["sifId"] = s.sif_id;
    e["codice"] = s.codice;
    e["titolo"] = s.titolo;
    e["stato"] = s.stato;
    return e;
  });
  o["indipendenza"] = lista_serializza(r.indipendenza, [](const IndipendenzaFsa& i) { return indipendenza_fsa_serializza(i); });
  o["audit"] = lista_serializza(r.audit, [](const db::AuditSegnalato& a) {
    Json e = Json::object();
    e["id"] = a.id;
    e["numero"] = a.numero;
    e["titolo"] = a.titolo;
    e["stato"] = a.stato;
    e["data"] = a.data;
    e["motivo"] = a.motivo;
    return e;
  });
  return o;
}

Json documento_sicurezza_serializza(const DocumentoSicurezza& d) {
  Json o = Json::object();
  o["id"] = d.id;
  o["kind"] = d.kind;
  o["documentNumber"] = d.document_number;
  o["title"] = d.title;
  o["revision"] = d.revision;
  o["status"] = d.status;
  o["language"] = d.language;
  o["content"] = d.content;
  // Reviewer, approver, their dates and the last editor are null when unset; the comment fields
  // are always written.
  o["reviewedBy"] = opz(d.reviewed_by);
  o["reviewDate"] = opz(d.review_date);
  o["reviewComments"] = d.review_comments;
  o["approvedBy"] = opz(d.approved_by);
  o["approvalDate"] = opz(d.approval_date);
  o["approvalComments"] = d.approval_comments;
  o["updatedAt"] = d.updated_at;
  o["updatedBy"] = opz(d.updated_by);
  return o;
}

Json conflitto_sync_serializza(const ConflittoSync& c) {
  Json tipo = Json::object();
  // The conflict kind becomes a nested object whose "tipo" names the case. "campoDiverso" carries
  // both values, "eliminaVsModifica" the deleting side, and otherwise "rigaIntera" lists the
  // overlapping fields. The final branch uses std::get, which throws std::bad_variant_access for a
  // kind not tested above.
  if (const auto* cd = std::get_if<ConflittoCampoDiverso>(&c.tipo)) {
    tipo["tipo"] = "campoDiverso";
    tipo["campo"] = cd->campo;
    tipo["valoreMio"] = Json(cd->valore_mio);
    tipo["valoreLoro"] = Json(cd->valore_loro);
  } else if (const auto* em = std::get_if<ConflittoEliminaVsModifica>(&c.tipo)) {
    tipo["tipo"] = "eliminaVsModifica";
    // enum_nome indexes NomiEnum<LatoConflitto> by the enum's underlying value, so the side is
    // written as "mio" or "loro".
    tipo["latoElimina"] = std::string(enum_nome(em->lato_elimina));
  } else {
    tipo["tipo"] = "rigaIntera";
    tipo["campiSovrapposti"] = testi(std::get<ConflittoRigaIntera>(c.tipo).campi_sovrapposti);
  }
  Json o = Json::object();
  o["entity"] = c.entity;
  o["entityGlobalUid"] = c.entity_global_uid;
  o["tipo"] = std::move(tipo);
  return o;
}

Json stato_sync_serializza(const sync::StatoSync& s) {
  Json o = Json::object();
  o["collegato"] = s.collegato;
  // The optional folder, hub revision and last push and pull are null when unset.
  o["cartella"] = opz(s.cartella);
  o["revisioneHub"] = opz(s.revisioneHub);
  o["revisioneNota"] = s.revisioneNota;
  o["versioniInAttesa"] = s.versioniInAttesa;
  o["commitInAttesa"] = s.commitInAttesa;
  o["modificheNonSalvate"] = s.modificheNonSalvate;
  o["allegatiMancanti"] = s.allegatiMancanti;
  o["ultimoPush"] = opz(s.ultimoPush);
  o["ultimoPull"] = opz(s.ultimoPull);
  return o;
}

Json risultato_esempio_serializza(const db::RisultatoEsempio& r) {
  Json conteggi = Json::object();
  // Each table's count goes under the table's name.
  for (const auto& [tabella, n] : r.conteggi) conteggi[tabella] = n;
  Json o = Json::object();
  o["nomeProgetto"] = r.nomeProgetto;
  o["codiceProgetto"] = r.codiceProgetto;
  o["conteggi"] = std::move(conteggi);
  o["utentiSenzaPassword"] = r.utentiSenzaPassword;
  o["versionUid"] = opz(r.versionUid);
  return o;
}

Json esito_push_serializza(const sync::EsitoPush& e) {
  Json o = Json::object();
  o["inviato"] = e.inviato;
  o["nuovaRevisione"] = opz(e.nuovaRevisione);
  o["versioni"] = e.versioni;
  o["righe"] = e.righe;
  o["allegati"] = e.allegati;
  return o;
}

namespace {

// Shared by the pull preview and the pull result, so both write conflicts in the same shape and in
// the vector's order.
Json conflitti_serializza(const std::vector<ConflittoSync>& conflitti) {
  Json a = Json::array();
  for (const auto& c : conflitti) a.push_back(conflitto_sync_serializza(c));
  return a;
}

}  // namespace

Json anteprima_pull_serializza(const sync::AnteprimaPull& a) {
  Json versioni = Json::array();
  // Each incoming version becomes one object, in the order given.
  for (const auto& v : a.versioni) {
    Json o = Json::object();
    o["revisione"] = v.revisione;
    o["versionUid"] = v.versionUid;
    o["autore"] = v.autore;
    o["messaggio"] = v.messaggio;
    o["data"] = v.data;
    o["tipo"] = v.tipo;
    versioni.push_back(std::move(o));
  }
  Json righe = Json::array();
  for (const auto& r : a.righe) {
    Json campi = Json::array();
    // Each changed field carries its value before and after. A row's "risoluzione" is null unless
    // it records an author and a date.
    for (const auto& c : r.campi) {
      Json o = Json::object();
      o["campo"] = c.campo;
      o["valorePrima"] = Json(c.valorePrima);
      o["valoreDopo"] = Json(c.valoreDopo);
      campi.push_back(std::move(o));
    }
    Json o = Json::object();
    o["entity"] = r.entity;
    o["entityGlobalUid"] = r.entityGlobalUid;
    o["etichetta"] = r.etichetta;
    o["eNuova"] = r.eNuova;
    o["eliminata"] = r.eliminata;
    o["campi"] = std::move(campi);
    o["inConflitto"] = r.inConflitto;
    if (r.risoluzione) {
      Json ris = Json::object();
      ris["autore"] = r.risoluzione->autore;
      ris["data"] = r.risoluzione->data;
      o["risoluzione"] = std::move(ris);
    } else {
      o["risoluzione"] = nullptr;
    }
    righe.push_back(std::move(o));
  }
  Json o = Json::object();
  // "revisioneHub" is null when unset, and conflicts are written by the shared helper.
  o["pacchetti"] = a.pacchetti;
  o["revisioneHub"] = opz(a.revisioneHub);
  o["versioni"] = std::move(versioni);
  o["righe"] = std::move(righe);
  o["conflitti"] = conflitti_serializza(a.conflitti);
  o["modificheNonSalvate"] = a.modificheNonSalvate;
  return o;
}

Json esito_pull_serializza(const sync::EsitoPull& e) {
  Json o = Json::object();
  // "nuovaRevisione" is null when the pull produced no new revision.
  o["pacchettiApplicati"] = e.pacchettiApplicati;
  o["nuovaRevisione"] = opz(e.nuovaRevisione);
  o["righeApplicate"] = e.righeApplicate;
  o["versioniRisoluzione"] = e.versioniRisoluzione;
  o["righeTenute"] = e.righeTenute;
  o["verificheNormalizzate"] = e.verificheNormalizzate;
  o["allegatiCopiati"] = e.allegatiCopiati;
  o["conflitti"] = conflitti_serializza(e.conflitti);
  return o;
}

Json riga_io_srs_serializza(const RigaIoSrs& r) {
  Json o = Json::object();
  o["tag"] = r.tag;
  o["descrizione"] = r.descrizione;
  o["statoSicuro"] = r.stato_sicuro;
  o["condizioneTrip"] = r.condizione_trip;
  o["valoreTrip"] = opz(r.valore_trip);
  return o;
}

Json bersaglio_srs_serializza(const BersaglioSrs& b) {
  Json o = Json::object();
  // The level is cast to a 64-bit integer before writing, so it appears as a JSON number.
  o["sil"] = static_cast<std::int64_t>(b.sil);
  o["target"] = opz(b.target);
  return o;
}

Json campo_srs_serializza(const db::CampoSrs& c) {
  Json o = Json::object();
  o["campo"] = c.campo;
  o["valore"] = Json(c.valore);
  return o;
}

Json dati_sif_srs_serializza(const DatiSifSrs& d) {
  Json o = Json::object();
  o["sifId"] = d.sif_id;
  o["codiceSif"] = d.codice_sif;
  o["titoloSif"] = d.titolo_sif;
  o["demandMode"] = d.demand_mode;
  o["metrica"] = d.metrica;
  o["unita"] = d.unita;
  o["sil"] = d.sil;
  o["target"] = opz(d.target);
  o["targetTesto"] = d.target_testo;
  o["intervalloTesto"] = d.intervallo_testo;
  o["bersagli"] = lista_serializza(d.bersagli, bersaglio_srs_serializza);
  o["input"] = lista_serializza(d.input, riga_io_srs_serializza);
  o["output"] = lista_serializza(d.output, riga_io_srs_serializza);
  // "target", "matriceCe" and "hazard" are null when unset; the targets and the input and output
  // rows go through their own writers.
  o["matriceCe"] = opz(d.matrice_ce);
  o["hazard"] = opz(d.hazard);
  return o;
}

}  // namespace qrv::app
