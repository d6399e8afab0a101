// The steps of the Norvik import run that come before the per-kind importers: users and roles, the
// project row, hazards with their categories, and cause and effect matrices with their I/O points.
// Each takes the run's state and returns an error only for what ends the run.
#pragma once

#include "qrv-base/errore.h"
#include "qrv-db/importa_norvik/stato.h"

namespace qrv::db {

// Every name the export refers to becomes a user without password (team_member unless the project names
// them as project manager or safety engineer); an existing account only gains the project's roles.
EsitoVuoto utenti_norvik_importa(ImportazioneNorvik& s);

// The export project's status, dates, progress and people onto the one project row.
EsitoVuoto progetto_norvik_riga_scrivi(ImportazioneNorvik& s);

// Hazards with valid, unique codes (renumbered HZnnn where needed) and their categories by name.
EsitoVuoto hazard_norvik_importa(ImportazioneNorvik& s);

// Matrices with unique codes, hazard links and MooN votings, each followed by its I/O points.
EsitoVuoto matrici_norvik_importa(ImportazioneNorvik& s);

}  // namespace qrv::db
