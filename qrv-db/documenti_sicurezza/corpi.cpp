// The Markdown bodies of the standard safety document templates. The English and Italian body of a kind
// have the same lines, headings, placeholders and markers, translated; the example project and the
// marker filler rely on the marker lines and their anchor phrases, so change them together.
#include "qrv-db/documenti_sicurezza/corpi.h"

namespace qrv {

// The functional safety management plan, English.
extern const std::string_view CORPO_FSMP_EN = R"md(| Item | Value |
|---|---|
| Project | {{project.name}} |
| Project code | {{project.code}} |
| Client | {{project.client}} |
| Location | {{project.location}} |
| Document number | {{document.number}} |
| Revision | {{document.revision}} |
| Status | {{document.status}} |
| Printed on | {{date}} |

This plan is a generic starting point. Every item marked **[to be completed]** must be reviewed and adapted to the project before the document is submitted for review; the tables marked as generated are filled from the project data each time the document is previewed or printed.

# 1. Purpose and scope

## 1.1 Purpose

This plan defines how functional safety is managed for the project {{project.name}} throughout the safety lifecycle of its safety instrumented systems (SIS), as required by IEC 61511-1 clause 5 and IEC 61508-1 clause 6.

It states the policy and strategy for achieving functional safety, the organisation and the responsibilities of the people involved, the competence they need, the lifecycle activities with their inputs and outputs, and the verification, assessment, validation, audit and management of change that show that the safety requirements are met and remain met.

## 1.2 Scope

The plan applies to every safety instrumented function (SIF) of the project, from the hazard and risk assessment to decommissioning, and to every organisation that takes part in a lifecycle phase.

The SIFs currently recorded in the project are (generated):

{{sif.summary}}

Process units and equipment covered: **[to be completed]**

Lifecycle phases excluded from this plan, with the reason: **[to be completed]**

## 1.3 Relationship with other plans

This plan is part of the project's management system. Where another plan covers an activity of the safety lifecycle, this plan refers to it instead of repeating it, and any conflict is resolved in favour of the more stringent requirement.

Related plans and procedures: **[to be completed]**

# 2. References and abbreviations

## 2.1 Standards

- IEC 61511-1, -2 and -3: Functional safety - Safety instrumented systems for the process industry sector.
- IEC 61508-1 to -7: Functional safety of electrical/electronic/programmable electronic safety-related systems.
- IEC 62443-3-2 and -3-3: Security for industrial automation and control systems.

National regulations and company standards that also apply: **[to be completed]**

## 2.2 Project documents

The documents of the project's document register that support this plan are listed in chapter 11. The overall safety requirements specification and the SRS of each SIF are kept in this project file.

## 2.3 Abbreviations

| Abbreviation | Meaning |
|---|---|
| BPCS | Basic process control system |
| FAT | Factory acceptance test |
| FSA | Functional safety assessment |
| FSMP | Functional safety management plan |
| H&RA | Hazard and risk assessment |
| HFT | Hardware fault tolerance |
| LOPA | Layer of protection analysis |
| MOC | Management of change |
| PFDavg | Average probability of dangerous failure on demand |
| PFH | Average frequency of dangerous failure per hour |
| SIF | Safety instrumented function |
| SIL | Safety integrity level |
| SIS | Safety instrumented system |
| SRS | Safety requirements specification |

# 3. Safety policy and strategy

The management of the project is committed to reducing the risks of the process to a tolerable level by means of inherently safer design, independent protection layers and, where needed, safety instrumented functions designed, installed, operated and maintained to IEC 61511.

The strategy for achieving functional safety rests on:

- the risk targets and tolerability criteria used to set the SIL targets: **[to be completed]**
- a documented hazard and risk assessment, with LOPA where a SIL target is derived;
- a safety requirements specification for every SIF before its detailed design starts;
- SIL verification of every SIF against its target, by probability and by architecture;
- independent verification, functional safety assessment and validation at the stages of this plan;
- management of change for every modification that can affect a SIF.

Company functional safety policy reference: **[to be completed]**

# 4. Organisation and responsibilities

Each role below is assigned to a named person. One person may hold more than one role where independence is not required; the roles of verifier and FSA leader are never held by the author of the deliverable they check.

| Role | Name | Organisation | Main responsibilities |
|---|---|---|---|
| Functional safety manager | **[to be completed]** | **[to be completed]** | Owns this plan, ensures that the lifecycle activities are planned, carried out and recorded |
| Project manager | **[to be completed]** | **[to be completed]** | Provides resources and schedule, approves the plan and the main deliverables |
| Safety engineer (SIS lead) | **[to be completed]** | **[to be completed]** | Leads the SRS, the SIL verification and the technical coordination of the SIS |
| H&RA facilitator | **[to be completed]** | **[to be completed]** | Leads the HAZOP and LOPA sessions and records their results |
| SIS designer / integrator | **[to be completed]** | **[to be completed]** | Designs, builds and tests the SIS hardware to the SRS |
| Application programmer | **[to be completed]** | **[to be completed]** | Develops and tests the application program to its specification |
| Verifier | **[to be completed]** | **[to be completed]** | Verifies the outputs of each phase against their inputs |
| FSA leader (assessor) | **[to be completed]** | **[to be completed]** | Leads the functional safety assessments with the independence of chapter 8 |
| Validation leader | **[to be completed]** | **[to be completed]** | Plans and carries out the SIS safety validation |
| Operations manager | **[to be completed]** | **[to be completed]** | Operates the SIS to its procedures, records demands and bypasses |
| Maintenance manager | **[to be completed]** | **[to be completed]** | Carries out proof tests and repairs, records failures |
| Cybersecurity responsible | **[to be completed]** | **[to be completed]** | Keeps the SIS security risk assessment and its countermeasures |

The users of this project file and their roles are (generated):

{{users.roles}}

# 5. Competence and training

Every person who carries out or checks a lifecycle activity shall be competent for it, with regard to the knowledge of the process, the technology, the standards and the legal requirements, the management and leadership skills needed, and the complexity and novelty of the task (IEC 61511-1 5.2.2.2).

Competence criteria for each role (education, experience, training and refresh interval): **[to be completed]**

The competence records of the persons involved are (generated):

{{competence.register}}

# 6. Safety lifecycle

The project follows the SIS safety lifecycle of IEC 61511-1 clause 6. The table gives, for each phase, the activities, the main inputs and outputs, who is responsible and how the phase is verified.

| Phase | IEC 61511-1 | Activities | Inputs | Outputs | Responsible | Verification |
|---|---|---|---|---|---|---|
| Hazard and risk assessment | §8 | HAZOP, risk ranking, LOPA | Process design, P&IDs | Hazard register, LOPA scenarios | H&RA facilitator | Review of the study records |
| Allocation of safety functions | §9 | Allocation to protection layers, SIL targets | Hazard register, LOPA | SIF list with SIL targets | Safety engineer | Check of risk reduction against targets |
| SIS safety requirements | §10 | SRS of each SIF and overall SRS | SIF list, process data | SRS | Safety engineer | Review of the SRS |
| SIS design and engineering | §11 | Architecture, device selection, SIL verification | SRS | Design documents, SIL verification | SIS designer | Design review, verification report |
| Application program | §12 | Specification, coding, testing | SRS, design | Application program and test records | Application programmer | Code review, tests |
| Factory acceptance test | §13 | Integrated test of hardware and program | Design, application program | FAT records | SIS designer | Witnessed FAT |
| Installation and commissioning | §14 | Installation, checks, commissioning | Design, FAT records | Commissioning records | SIS designer | Inspection and loop checks |
| SIS safety validation | §15 | Validation against the SRS | SRS, commissioning records | Validation report | Validation leader | Validation checklist |
| Operation and maintenance | §16 | Operation, proof tests, records | Procedures | Demand, bypass, failure and proof test records | Operations and maintenance managers | Periodic review, audits |
| Modification | §17 | MOC, impact analysis, return to the affected phase | Modification request | Approved and verified change | Functional safety manager | MOC review, FSA stage 5 |
| Decommissioning | §18 | Impact analysis and controlled removal | Decommissioning request | Decommissioning records | Operations manager | Review before removal |

Phase-specific planning notes: **[to be completed]**

# 7. Verification planning

Each phase ends with a verification that its outputs are complete, consistent with its inputs and correct (IEC 61511-1 7). The verification of the SIL of each SIF is recorded in the SIF's verification revisions; any revision that is not current is kept as history.

Verification schedule and responsible verifiers: **[to be completed]**

# 8. Functional safety assessment

Functional safety assessments (FSA) are carried out at the stages below (IEC 61511-1 5.2.6.1). At least one FSA before the hazards are present (stage 3) is mandatory; the assessment team includes at least one senior competent person independent of the project team.

| Stage | When | Focus | Minimum independence |
|---|---|---|---|
| 1 | After the hazard and risk assessment and the SRS | Hazards, allocation, SIL targets, SRS | Independent person |
| 2 | After the SIS design | Design against the SRS, SIL verification | Independent person |
| 3 | After installation, commissioning and validation, before the hazards are present | Installed SIS, procedures, training | Independent department |
| 4 | After experience in operation and maintenance | Operation and maintenance against the assumptions | Independent department |
| 5 | After a modification and before decommissioning | Impact of the change | Independent person |

Independence chosen for each stage: **[to be completed]**

The assessments planned and carried out are (generated):

{{fsa.register}}

# 9. Safety validation

The SIS safety validation shows by inspection and test that the installed and commissioned SIS and its application program meet the SRS (IEC 61511-1 15). It covers every SIF, including the trip settings, the response times, the actions on detected faults, the bypasses and the resets.

Validation plan reference: **[to be completed]**

# 10. Configuration management and management of change

## 10.1 Configuration management

The items that define the SIS are kept under configuration control: every change is identified, approved, recorded and traceable to its reason, and only approved versions are installed.

Configuration items and baselines: **[to be completed]**

## 10.2 Management of change

Every modification that can affect a SIF, including changes to the process, to the application program, to trip settings and to procedures, follows a modification request with impact analysis and authorisation before it is carried out (IEC 61511-1 17). The analysis states the lifecycle phase to which the change returns.

The modification requests of the project are (generated):

{{modifications.register}}

# 11. Documentation and records

The documents of the safety lifecycle are identified, reviewed, approved and kept up to date; superseded versions are withdrawn from use and archived (IEC 61511-1 5.2.11).

Retention period and archive location: **[to be completed]**

The documents of the project's register are (generated):

{{documents.register}}

# 12. Suppliers and subcontractors

Every supplier of products or services for a lifecycle phase works under a functional safety management system that meets IEC 61511 or IEC 61508 for its scope, and gives the evidence that this plan asks for.

Suppliers in scope and evidence required: **[to be completed]**

# 13. Operation and maintenance

## 13.1 Proof testing and inspection

Each SIF is proof tested at the interval stated in its SRS and used in its SIL verification, with a written procedure that covers the whole function from sensor to final element. Results and failures found are recorded against the SIF.

## 13.2 Bypass and override management

Bypasses and overrides are authorised, limited in time, protected by compensating measures and recorded with their start and end; their number and duration are reviewed periodically.

## 13.3 Recording of demands and failures

Every demand on a SIF, every spurious trip and every failure found in operation, in tests or in inspections is recorded with its cause and the corrective actions taken.

## 13.4 Comparison of actual and assumed performance

At least every **[to be completed]** months the recorded demands, failures and test results are compared with the demand rates and failure rates assumed in the design, and deviations are handled through management of change.

## 13.5 Procedures and training

Operating and maintenance procedures, and the training of the people who use them: **[to be completed]**

# 14. Audits

Audits check that the procedures of this plan are applied and effective (IEC 61511-1 5.2.6.2). Findings are recorded with corrective actions, owners and dates, and followed up until closed.

Audit frequency and responsible auditor: **[to be completed]**

# 15. Cybersecurity

A security risk assessment of the SIS and its connections is carried out and kept up to date (IEC 61511-1 8.2.4), using zones and conduits as in IEC 62443-3-2. The countermeasures are part of the SIS design and of its operation and maintenance.

Security risk assessment reference and responsible person: **[to be completed]**

# 16. Approval and revision history

## 16.1 Approval

| Activity | Name | Date |
|---|---|---|
| Prepared by | **[to be completed]** | **[to be completed]** |
| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |
| Approved by | {{document.approved_by}} | {{document.approval_date}} |

## 16.2 Revision history

| Revision | Date | Description |
|---|---|---|
| 01 | **[to be completed]** | First issue |
)md";

// The functional safety management plan, Italian.
extern const std::string_view CORPO_FSMP_IT = R"md(| Voce | Valore |
|---|---|
| Progetto | {{project.name}} |
| Codice progetto | {{project.code}} |
| Cliente | {{project.client}} |
| Sito | {{project.location}} |
| Numero documento | {{document.number}} |
| Revisione | {{document.revision}} |
| Stato | {{document.status}} |
| Stampato il | {{date}} |

Questo piano è un punto di partenza generico. Ogni voce contrassegnata con **[da completare]** deve essere riesaminata e adattata al progetto prima che il documento sia sottoposto a verifica; le tabelle indicate come generate sono compilate dai dati del progetto ogni volta che il documento viene visualizzato in anteprima o stampato.

# 1. Scopo e campo di applicazione

## 1.1 Scopo

Questo piano definisce come è gestita la sicurezza funzionale del progetto {{project.name}} durante l'intero ciclo di vita di sicurezza dei suoi sistemi strumentati di sicurezza (SIS), come richiesto dalla IEC 61511-1 clausola 5 e dalla IEC 61508-1 clausola 6.

Stabilisce la politica e la strategia per conseguire la sicurezza funzionale, l'organizzazione e le responsabilità delle persone coinvolte, le competenze richieste, le attività del ciclo di vita con i relativi ingressi e uscite, e le verifiche, valutazioni, validazioni, audit e gestione delle modifiche che dimostrano che i requisiti di sicurezza sono soddisfatti e continuano a esserlo.

## 1.2 Campo di applicazione

Il piano si applica a ogni funzione strumentata di sicurezza (SIF) del progetto, dall'analisi dei pericoli e dei rischi fino alla dismissione, e a ogni organizzazione che partecipa a una fase del ciclo di vita.

Le SIF attualmente registrate nel progetto sono (generata):

{{sif.summary}}

Unità di processo e apparecchiature comprese: **[da completare]**

Fasi del ciclo di vita escluse da questo piano, con la motivazione: **[da completare]**

## 1.3 Rapporto con altri piani

Questo piano fa parte del sistema di gestione del progetto. Quando un altro piano copre un'attività del ciclo di vita di sicurezza, questo piano vi fa riferimento invece di ripeterla, e ogni contrasto è risolto a favore del requisito più restrittivo.

Piani e procedure collegati: **[da completare]**

# 2. Riferimenti e abbreviazioni

## 2.1 Norme

- IEC 61511-1, -2 e -3: Sicurezza funzionale - Sistemi strumentati di sicurezza per il settore dell'industria di processo.
- IEC 61508-1 ... -7: Sicurezza funzionale dei sistemi elettrici/elettronici/elettronici programmabili per applicazioni di sicurezza.
- IEC 62443-3-2 e -3-3: Sicurezza dei sistemi di automazione e controllo industriale.

Leggi nazionali e standard aziendali che si applicano inoltre: **[da completare]**

## 2.2 Documenti di progetto

I documenti del registro documentale del progetto a supporto di questo piano sono elencati nel capitolo 11. La specifica generale dei requisiti di sicurezza e la SRS di ogni SIF sono conservate in questo file di progetto.

## 2.3 Abbreviazioni

| Abbreviazione | Significato |
|---|---|
| BPCS | Sistema di controllo di processo di base |
| FAT | Collaudo in fabbrica (factory acceptance test) |
| FSA | Valutazione della sicurezza funzionale |
| FSMP | Piano di gestione della sicurezza funzionale |
| H&RA | Analisi dei pericoli e dei rischi |
| HFT | Tolleranza ai guasti hardware |
| LOPA | Analisi dei livelli di protezione |
| MOC | Gestione delle modifiche |
| PFDavg | Probabilità media di guasto pericoloso su domanda |
| PFH | Frequenza media di guasto pericoloso per ora |
| SIF | Funzione strumentata di sicurezza |
| SIL | Livello di integrità della sicurezza |
| SIS | Sistema strumentato di sicurezza |
| SRS | Specifica dei requisiti di sicurezza |

# 3. Politica e strategia di sicurezza

La direzione del progetto si impegna a ridurre i rischi del processo a un livello tollerabile mediante una progettazione intrinsecamente più sicura, livelli di protezione indipendenti e, dove necessario, funzioni strumentate di sicurezza progettate, installate, esercite e mantenute secondo la IEC 61511.

La strategia per conseguire la sicurezza funzionale si basa su:

- gli obiettivi di rischio e criteri di tollerabilità usati per fissare i SIL richiesti: **[da completare]**
- un'analisi dei pericoli e dei rischi documentata, con LOPA dove si ricava un SIL richiesto;
- una specifica dei requisiti di sicurezza per ogni SIF prima dell'inizio della progettazione di dettaglio;
- la verifica del SIL di ogni SIF rispetto al requisito, per probabilità e per architettura;
- verifica indipendente, valutazione della sicurezza funzionale e validazione nelle fasi di questo piano;
- la gestione delle modifiche per ogni modifica che può influire su una SIF.

Riferimento alla politica aziendale di sicurezza funzionale: **[da completare]**

# 4. Organizzazione e responsabilità

Ogni ruolo sotto elencato è assegnato a una persona nominata. Una persona può ricoprire più ruoli quando non è richiesta indipendenza; i ruoli di verificatore e di responsabile FSA non sono mai ricoperti dall'autore del documento che controllano.

| Ruolo | Nome | Organizzazione | Responsabilità principali |
|---|---|---|---|
| Responsabile della sicurezza funzionale | **[da completare]** | **[da completare]** | Gestisce questo piano, assicura che le attività del ciclo di vita siano pianificate, svolte e registrate |
| Project manager | **[da completare]** | **[da completare]** | Fornisce risorse e programma, approva il piano e i documenti principali |
| Safety engineer (responsabile SIS) | **[da completare]** | **[da completare]** | Guida la SRS, la verifica del SIL e il coordinamento tecnico del SIS |
| Facilitatore H&RA | **[da completare]** | **[da completare]** | Conduce le sessioni HAZOP e LOPA e ne registra i risultati |
| Progettista / integratore SIS | **[da completare]** | **[da completare]** | Progetta, realizza e prova l'hardware del SIS secondo la SRS |
| Programmatore applicativo | **[da completare]** | **[da completare]** | Sviluppa e prova il programma applicativo secondo la sua specifica |
| Verificatore | **[da completare]** | **[da completare]** | Verifica le uscite di ogni fase rispetto ai relativi ingressi |
| Responsabile FSA (assessor) | **[da completare]** | **[da completare]** | Conduce le valutazioni della sicurezza funzionale con l'indipendenza del capitolo 8 |
| Responsabile della validazione | **[da completare]** | **[da completare]** | Pianifica ed esegue la validazione di sicurezza del SIS |
| Responsabile esercizio | **[da completare]** | **[da completare]** | Esercisce il SIS secondo le procedure, registra domande e bypass |
| Responsabile manutenzione | **[da completare]** | **[da completare]** | Esegue proof test e riparazioni, registra i guasti |
| Responsabile cybersecurity | **[da completare]** | **[da completare]** | Mantiene la valutazione del rischio informatico del SIS e le contromisure |

Gli utenti di questo file di progetto e i loro ruoli sono (generata):

{{users.roles}}

# 5. Competenze e formazione

Ogni persona che svolge o controlla un'attività del ciclo di vita deve essere competente per essa, per quanto riguarda la conoscenza del processo, della tecnologia, delle norme e dei requisiti di legge, le capacità di gestione e di guida necessarie, e la complessità e novità del compito (IEC 61511-1 5.2.2.2).

Criteri di competenza per ruolo (istruzione, esperienza, formazione e intervallo di aggiornamento): **[da completare]**

Le registrazioni delle competenze delle persone coinvolte sono (generata):

{{competence.register}}

# 6. Ciclo di vita di sicurezza

Il progetto segue il ciclo di vita di sicurezza del SIS della IEC 61511-1 clausola 6. La tabella indica, per ogni fase, le attività, i principali ingressi e uscite, il responsabile e il modo in cui la fase è verificata.

| Fase | IEC 61511-1 | Attività | Ingressi | Uscite | Responsabile | Verifica |
|---|---|---|---|---|---|---|
| Analisi dei pericoli e dei rischi | §8 | HAZOP, classificazione del rischio, LOPA | Progetto di processo, P&ID | Registro dei pericoli, scenari LOPA | Facilitatore H&RA | Riesame dei verbali dello studio |
| Allocazione delle funzioni di sicurezza | §9 | Allocazione ai livelli di protezione, SIL richiesti | Registro dei pericoli, LOPA | Elenco SIF con SIL richiesto | Safety engineer | Controllo della riduzione del rischio rispetto agli obiettivi |
| Requisiti di sicurezza del SIS | §10 | SRS di ogni SIF e SRS generale | Elenco SIF, dati di processo | SRS | Safety engineer | Riesame della SRS |
| Progettazione e ingegneria del SIS | §11 | Architettura, scelta dei dispositivi, verifica del SIL | SRS | Documenti di progetto, verifica del SIL | Progettista SIS | Riesame del progetto, rapporto di verifica |
| Programma applicativo | §12 | Specifica, codifica, prove | SRS, progetto | Programma applicativo e registrazioni delle prove | Programmatore applicativo | Riesame del codice, prove |
| Collaudo in fabbrica | §13 | Prova integrata di hardware e programma | Progetto, programma applicativo | Verbali FAT | Progettista SIS | FAT con testimone |
| Installazione e messa in servizio | §14 | Installazione, controlli, messa in servizio | Progetto, verbali FAT | Verbali di messa in servizio | Progettista SIS | Ispezione e controlli dei loop |
| Validazione di sicurezza del SIS | §15 | Validazione rispetto alla SRS | SRS, verbali di messa in servizio | Rapporto di validazione | Responsabile della validazione | Checklist di validazione |
| Esercizio e manutenzione | §16 | Esercizio, proof test, registrazioni | Procedure | Registrazioni di domande, bypass, guasti e proof test | Responsabili esercizio e manutenzione | Riesame periodico, audit |
| Modifica | §17 | MOC, analisi d'impatto, ritorno alla fase interessata | Richiesta di modifica | Modifica approvata e verificata | Responsabile della sicurezza funzionale | Riesame MOC, FSA fase 5 |
| Dismissione | §18 | Analisi d'impatto e rimozione controllata | Richiesta di dismissione | Registrazioni di dismissione | Responsabile esercizio | Riesame prima della rimozione |

Note di pianificazione per fase: **[da completare]**

# 7. Pianificazione della verifica

Ogni fase si chiude con una verifica che le sue uscite siano complete, coerenti con gli ingressi e corrette (IEC 61511-1 7). La verifica del SIL di ogni SIF è registrata nelle revisioni di verifica della SIF; ogni revisione non corrente è conservata come storico.

Calendario delle verifiche e verificatori responsabili: **[da completare]**

# 8. Valutazione della sicurezza funzionale

Le valutazioni della sicurezza funzionale (FSA) sono svolte nelle fasi sotto elencate (IEC 61511-1 5.2.6.1). È obbligatoria almeno una FSA prima che i pericoli siano presenti (fase 3); il gruppo di valutazione comprende almeno una persona esperta e competente indipendente dal gruppo di progetto.

| Fase | Quando | Oggetto | Indipendenza minima |
|---|---|---|---|
| 1 | Dopo l'analisi dei pericoli e dei rischi e la SRS | Pericoli, allocazione, SIL richiesti, SRS | Persona indipendente |
| 2 | Dopo la progettazione del SIS | Progetto rispetto alla SRS, verifica del SIL | Persona indipendente |
| 3 | Dopo installazione, messa in servizio e validazione, prima che i pericoli siano presenti | SIS installato, procedure, formazione | Dipartimento indipendente |
| 4 | Dopo un periodo di esperienza in esercizio e manutenzione | Esercizio e manutenzione rispetto alle ipotesi | Dipartimento indipendente |
| 5 | Dopo una modifica e prima della dismissione | Impatto della modifica | Persona indipendente |

Indipendenza scelta per ogni fase: **[da completare]**

Le valutazioni pianificate e svolte sono (generata):

{{fsa.register}}

# 9. Validazione di sicurezza

La validazione di sicurezza del SIS dimostra con ispezioni e prove che il SIS installato e messo in servizio e il suo programma applicativo soddisfano la SRS (IEC 61511-1 15). Copre ogni SIF, compresi i valori di intervento, i tempi di risposta, le azioni sui guasti rilevati, i bypass e i reset.

Riferimento al piano di validazione: **[da completare]**

# 10. Gestione della configurazione e delle modifiche

## 10.1 Gestione della configurazione

Gli elementi che definiscono il SIS sono tenuti sotto controllo di configurazione: ogni modifica è identificata, approvata, registrata e riconducibile alla sua motivazione, e sono installate solo versioni approvate.

Elementi di configurazione e baseline: **[da completare]**

## 10.2 Gestione delle modifiche

Ogni modifica che può influire su una SIF, comprese le modifiche al processo, al programma applicativo, ai valori di intervento e alle procedure, segue una richiesta di modifica con analisi d'impatto e autorizzazione prima di essere eseguita (IEC 61511-1 17). L'analisi indica la fase del ciclo di vita a cui la modifica ritorna.

Le richieste di modifica del progetto sono (generata):

{{modifications.register}}

# 11. Documentazione e registrazioni

I documenti del ciclo di vita di sicurezza sono identificati, verificati, approvati e mantenuti aggiornati; le versioni superate sono ritirate dall'uso e archiviate (IEC 61511-1 5.2.11).

Periodo di conservazione e archivio: **[da completare]**

I documenti del registro del progetto sono (generata):

{{documents.register}}

# 12. Fornitori e subappaltatori

Ogni fornitore di prodotti o servizi per una fase del ciclo di vita opera con un sistema di gestione della sicurezza funzionale conforme alla IEC 61511 o alla IEC 61508 per il proprio ambito, e fornisce le evidenze richieste da questo piano.

Fornitori interessati ed evidenze richieste: **[da completare]**

# 13. Esercizio e manutenzione

## 13.1 Proof test e ispezioni

Ogni SIF è sottoposta a proof test con l'intervallo indicato nella sua SRS e usato nella sua verifica del SIL, con una procedura scritta che copre l'intera funzione dal sensore all'elemento finale. I risultati e i guasti trovati sono registrati sulla SIF.

## 13.2 Gestione di bypass e override

Bypass e override sono autorizzati, limitati nel tempo, protetti da misure compensative e registrati con inizio e fine; il loro numero e la loro durata sono riesaminati periodicamente.

## 13.3 Registrazione di domande e guasti

Ogni domanda su una SIF, ogni intervento spurio e ogni guasto trovato in esercizio, nelle prove o nelle ispezioni è registrato con la causa e le azioni correttive intraprese.

## 13.4 Confronto tra prestazioni reali e assunte

Almeno ogni **[da completare]** mesi le domande, i guasti e i risultati delle prove registrati sono confrontati con le frequenze di domanda e i tassi di guasto assunti nel progetto, e gli scostamenti sono trattati con la gestione delle modifiche.

## 13.5 Procedure e formazione

Procedure di esercizio e manutenzione e formazione del personale che le applica: **[da completare]**

# 14. Audit

Gli audit verificano che le procedure di questo piano siano applicate ed efficaci (IEC 61511-1 5.2.6.2). I rilievi sono registrati con azioni correttive, responsabili e date, e seguiti fino alla chiusura.

Frequenza degli audit e auditor responsabile: **[da completare]**

# 15. Cybersecurity

È svolta e mantenuta aggiornata una valutazione del rischio informatico del SIS e delle sue connessioni (IEC 61511-1 8.2.4), con il metodo di zone e condotti della IEC 62443-3-2. Le contromisure fanno parte del progetto del SIS e del suo esercizio e manutenzione.

Riferimento alla valutazione del rischio informatico e responsabile: **[da completare]**

# 16. Approvazione e storia delle revisioni

## 16.1 Approvazione

| Attività | Nome | Data |
|---|---|---|
| Preparato da | **[da completare]** | **[da completare]** |
| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |
| Approvato da | {{document.approved_by}} | {{document.approval_date}} |

## 16.2 Storia delle revisioni

| Revisione | Data | Descrizione |
|---|---|---|
| 01 | **[da completare]** | Prima emissione |
)md";

// The overall safety requirements specification, English.
extern const std::string_view CORPO_SRS_EN = R"md(| Item | Value |
|---|---|
| Project | {{project.name}} |
| Project code | {{project.code}} |
| Client | {{project.client}} |
| Location | {{project.location}} |
| Document number | {{document.number}} |
| Revision | {{document.revision}} |
| Status | {{document.status}} |
| Printed on | {{date}} |

This specification is a generic starting point. Every item marked **[to be completed]** must be reviewed and adapted to the project before the document is submitted for review; the tables marked as generated are filled from the project data each time the document is previewed or printed.

# 1. Purpose and scope

This document is the overall safety requirements specification of the safety instrumented systems (SIS) of the project {{project.name}}. It states the requirements that apply to all safety instrumented functions (SIF), as IEC 61511-1 clause 10 requires, and refers to the SRS of each SIF for the requirements of that function.

SIS and process units covered: **[to be completed]**

# 2. References

- IEC 61511-1:2016+A1:2017, clauses 10 to 12.
- IEC 61508-2 and -3, for the devices and the software of the SIS.
- The functional safety management plan of the project.

P&IDs, cause and effect diagrams and other project documents: **[to be completed]**

Company standards and specifications: **[to be completed]**

# 3. Process and SIS description

## 3.1 Process description

Short description of the process and of its operating conditions: **[to be completed]**

## 3.2 Hazards addressed

The hazards of the project's hazard register that the SIS protects against are (generated):

{{hazards.summary}}

## 3.3 SIS overview

The SIS is separate and independent from the basic process control system (BPCS) to the extent needed for the credit taken in the risk assessment. Sensors, logic solvers and final elements of a SIF are not shared with a BPCS function that can cause its demand.

Architecture of the SIS (logic solvers, separation from the BPCS, communication): **[to be completed]**

# 4. General requirements for all SIF

## 4.1 Operating modes

Each SIF states the process operating modes in which it is required and how it behaves in the others.

Process operating modes considered: **[to be completed]**

## 4.2 Safe state and process safety time

The safe state of each SIF is stated in its SRS. The response time of each SIF, from the process reaching the trip setting to the safe state being reached, shall be shorter than the process safety time with margin for the process dynamics. Where the safe state cannot be held without power, the SIF is energise to trip and the loss of power is detected and alarmed.

## 4.3 Interfaces

- With the operator: trip alarms, first-out indication, bypass status and fault alarms are shown in the control room.
- With the BPCS: read-only status signals; no BPCS command can inhibit a SIF.
- With other systems: **[to be completed]**

## 4.4 Manual shutdown

A manual shutdown means independent of the logic solver is provided for: **[to be completed]**

## 4.5 Reset after a trip

After a trip, final elements stay in the safe state until a deliberate reset. A reset never starts equipment by itself; each restart is a separate operator action after the cause of the trip has been checked.

Specific reset requirements: **[to be completed]**

## 4.6 Bypass and override

Maintenance and start-up bypasses, their authorisation and their maximum duration: **[to be completed]**

No bypass may disable the manual shutdown. Every bypass is indicated in the control room and recorded with its start and end.

## 4.7 Diagnostics and response to detected faults

Diagnostic functions of sensors, logic solver and final elements, and the response to each detected fault: **[to be completed]**

## 4.8 Environmental conditions

Ambient temperature, humidity, vibration, EMC and hazardous area classification: **[to be completed]**

## 4.9 Power supplies and utilities

Power supplies, uninterruptible power and utilities such as instrument air: **[to be completed]**

## 4.10 Common cause failures and independence

Measures to limit common cause failures between redundant channels and between the SIS and the other protection layers: **[to be completed]**

## 4.11 Spurious trips

Maximum tolerable spurious trip rate: **[to be completed]**

## 4.12 Maintenance and proof testing

Each SIF is designed so that it can be proof tested at the interval used in its SIL verification without stopping the process where possible. The proof test coverage assumed in the calculation is reached by the test procedure.

Test facilities, test procedures and maximum repair time: **[to be completed]**

## 4.13 Security

Countermeasures resulting from the SIS security risk assessment: **[to be completed]**

# 5. Safety instrumented functions

## 5.1 List of SIF

The SIFs of the project with their SIL targets and status are (generated):

{{sif.summary}}

## 5.2 SRS of each SIF

The specification of each SIF is its own SRS record; the SRS of the project are (generated):

{{srs.register}}

## 5.3 Requirements of each SIF

The main requirements of each SIF, taken from its SRS and its verification, are (generated):

{{sif.requirements}}

# 6. Application program requirements

The application program implements the SIF logic of the SRS and nothing else that could affect it. It is written in a limited variability language with certified function blocks where possible, and every version is verified, tested and released under configuration management.

Specific application program requirements: **[to be completed]**

# 7. Verification, validation and acceptance

The SIS design is verified against this specification and against the SRS of each SIF, including the SIL verification by probability and by architecture. The installed SIS is validated by test against the same requirements before the hazards are present.

Acceptance criteria and responsible persons: **[to be completed]**

# 8. Approval and revision history

## 8.1 Approval

| Activity | Name | Date |
|---|---|---|
| Prepared by | **[to be completed]** | **[to be completed]** |
| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |
| Approved by | {{document.approved_by}} | {{document.approval_date}} |

## 8.2 Revision history

| Revision | Date | Description |
|---|---|---|
| 01 | **[to be completed]** | First issue |
)md";

// The overall safety requirements specification, Italian.
extern const std::string_view CORPO_SRS_IT = R"md(| Voce | Valore |
|---|---|
| Progetto | {{project.name}} |
| Codice progetto | {{project.code}} |
| Cliente | {{project.client}} |
| Sito | {{project.location}} |
| Numero documento | {{document.number}} |
| Revisione | {{document.revision}} |
| Stato | {{document.status}} |
| Stampato il | {{date}} |

Questa specifica è un punto di partenza generico. Ogni voce contrassegnata con **[da completare]** deve essere riesaminata e adattata al progetto prima che il documento sia sottoposto a verifica; le tabelle indicate come generate sono compilate dai dati del progetto ogni volta che il documento viene visualizzato in anteprima o stampato.

# 1. Scopo e campo di applicazione

Questo documento è la specifica generale dei requisiti di sicurezza dei sistemi strumentati di sicurezza (SIS) del progetto {{project.name}}. Stabilisce i requisiti che valgono per tutte le funzioni strumentate di sicurezza (SIF), come richiesto dalla IEC 61511-1 clausola 10, e rimanda alla SRS di ogni SIF per i requisiti di quella funzione.

SIS e unità di processo interessati: **[da completare]**

# 2. Riferimenti

- IEC 61511-1:2016+A1:2017, clausole da 10 a 12.
- IEC 61508-2 e -3, per i dispositivi e il software del SIS.
- Il piano di gestione della sicurezza funzionale del progetto.

P&ID, matrici causa-effetto e altri documenti di progetto: **[da completare]**

Standard e specifiche aziendali: **[da completare]**

# 3. Descrizione del processo e del SIS

## 3.1 Descrizione del processo

Breve descrizione del processo e delle sue condizioni operative: **[da completare]**

## 3.2 Pericoli considerati

I pericoli del registro dei pericoli del progetto da cui il SIS protegge sono (generata):

{{hazards.summary}}

## 3.3 Panoramica del SIS

Il SIS è separato e indipendente dal sistema di controllo di processo di base (BPCS) nella misura necessaria per il credito assunto nell'analisi dei rischi. Sensori, logic solver ed elementi finali di una SIF non sono condivisi con una funzione del BPCS che ne può causare la domanda.

Architettura del SIS (logic solver, separazione dal BPCS, comunicazione): **[da completare]**

# 4. Requisiti generali per tutte le SIF

## 4.1 Modi operativi

Ogni SIF indica i modi operativi del processo nei quali è richiesta e come si comporta negli altri.

Modi operativi del processo considerati: **[da completare]**

## 4.2 Stato sicuro e tempo di sicurezza del processo

Lo stato sicuro di ogni SIF è indicato nella sua SRS. Il tempo di risposta di ogni SIF, dal raggiungimento del valore di intervento al raggiungimento dello stato sicuro, deve essere inferiore al tempo di sicurezza del processo con un margine per la dinamica del processo. Quando lo stato sicuro non può essere mantenuto senza alimentazione, la SIF è eccitata per intervenire e la perdita di alimentazione è rilevata e segnalata con allarme.

## 4.3 Interfacce

- Con l'operatore: allarmi di intervento, indicazione del primo intervento, stato dei bypass e allarmi di guasto sono riportati in sala controllo.
- Con il BPCS: segnali di stato in sola lettura; nessun comando del BPCS può inibire una SIF.
- Con altri sistemi: **[da completare]**

## 4.4 Arresto manuale

Un comando di arresto manuale indipendente dal logic solver è previsto per: **[da completare]**

## 4.5 Reset dopo un intervento

Dopo un intervento gli elementi finali restano nello stato sicuro fino a un reset intenzionale. Un reset non avvia mai da solo le apparecchiature; ogni riavvio è un'azione separata dell'operatore dopo che la causa dell'intervento è stata verificata.

Requisiti specifici di reset: **[da completare]**

## 4.6 Bypass e override

I bypass di manutenzione e di avviamento, la loro autorizzazione e la loro durata massima: **[da completare]**

Nessun bypass può escludere l'arresto manuale. Ogni bypass è segnalato in sala controllo e registrato con inizio e fine.

## 4.7 Diagnostica e risposta ai guasti rilevati

Funzioni diagnostiche di sensori, logic solver ed elementi finali, e risposta a ogni guasto rilevato: **[da completare]**

## 4.8 Condizioni ambientali

Temperatura ambiente, umidità, vibrazioni, compatibilità elettromagnetica e classificazione delle aree pericolose: **[da completare]**

## 4.9 Alimentazioni e servizi

Alimentazioni elettriche, continuità e servizi come l'aria strumenti: **[da completare]**

## 4.10 Guasti di causa comune e indipendenza

Misure per limitare i guasti di causa comune tra canali ridondanti e tra il SIS e gli altri livelli di protezione: **[da completare]**

## 4.11 Interventi spuri

Frequenza massima tollerabile di interventi spuri: **[da completare]**

## 4.12 Manutenzione e proof test

Ogni SIF è progettata in modo da poter essere sottoposta a proof test con l'intervallo usato nella sua verifica del SIL, dove possibile senza fermare il processo. La copertura del proof test assunta nel calcolo è raggiunta dalla procedura di prova.

Predisposizioni di prova, procedure di prova e tempo massimo di riparazione: **[da completare]**

## 4.13 Sicurezza informatica

Contromisure derivanti dalla valutazione del rischio informatico del SIS: **[da completare]**

# 5. Funzioni strumentate di sicurezza

## 5.1 Elenco delle SIF

Le SIF del progetto con i SIL richiesti e lo stato sono (generata):

{{sif.summary}}

## 5.2 SRS delle singole SIF

La specifica di ogni SIF è la sua SRS; le SRS del progetto sono (generata):

{{srs.register}}

## 5.3 Requisiti di ogni SIF

I requisiti principali di ogni SIF, ricavati dalla sua SRS e dalla sua verifica, sono (generata):

{{sif.requirements}}

# 6. Requisiti del programma applicativo

Il programma applicativo realizza la logica delle SIF della SRS e nient'altro che possa influire su di essa. È scritto in un linguaggio a variabilità limitata con blocchi funzione certificati dove possibile, e ogni versione è verificata, provata e rilasciata sotto gestione della configurazione.

Requisiti specifici del programma applicativo: **[da completare]**

# 7. Verifica, validazione e accettazione

Il progetto del SIS è verificato rispetto a questa specifica e alla SRS di ogni SIF, compresa la verifica del SIL per probabilità e per architettura. Il SIS installato è validato con prove rispetto agli stessi requisiti prima che i pericoli siano presenti.

Criteri di accettazione e responsabili: **[da completare]**

# 8. Approvazione e storia delle revisioni

## 8.1 Approvazione

| Attività | Nome | Data |
|---|---|---|
| Preparato da | **[da completare]** | **[da completare]** |
| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |
| Approvato da | {{document.approved_by}} | {{document.approval_date}} |

## 8.2 Storia delle revisioni

| Revisione | Data | Descrizione |
|---|---|---|
| 01 | **[da completare]** | Prima emissione |
)md";

}  // namespace qrv
