#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/simulata/accessibilita.h"
#include "platform/simulata/eventi.h"
#include "platform/simulata/finestre.h"
#include "platform/simulata/immagini.h"

namespace controllo::simulata {

// A program of the simulated workspace.
struct Programma {
    Applicazione app;
    // Who is frontmost after the program is asked to come forward: the program itself
    // when absent; another pid (an attached panel, an intruder) or -1 for nobody.
    std::optional<std::int32_t> frontaleDopoAttivazione;
};

// What happens when a path is opened: the completion carries `errore` after `durata`
// virtual microseconds; on success `programma`, when given, starts running.
struct Lancio {
    std::string percorso;
    std::optional<std::string> errore;
    Microsecondi durata = 0;
    std::optional<Programma> programma;
};

struct Apertura {
    std::string percorso;
    Microsecondi richiesta = 0;   // virtual time the launch was asked for
    Microsecondi completata = 0;  // virtual time the completion arrived
};

// Something that happens to the desktop while the helper acts: once the virtual clock
// reaches `istante`, or once the helper has posted `dopoEventi` events, whichever is given.
struct Accadimento {
    std::optional<Microsecondi> istante;
    std::optional<std::size_t> dopoEventi;
};

// Another program takes the focus.
struct FurtoFuoco {
    Accadimento quando;
    std::int32_t pid = -1;
};

// Another program grabs the keyboard or the pointer (an open menu, say).
struct PresaAltrui {
    Accadimento quando;
    Dispositivo dispositivo = Dispositivo::tastiera;
};

struct Modello {
    Microsecondi orologio = 820000000 * Microsecondi{1000000};
    std::vector<Programma> programmi;  // in the workspace's order
    std::optional<std::int32_t> frontale;
    bool accessibilita = true;
    bool schermo = true;
    bool concessoSuRichiesta = false;
    std::vector<Lancio> lanci;
    std::optional<std::string> erroreLancioPredefinito = "Il file non esiste.";
    // The reference platform's file system holds canonically equivalent names to be one
    // file; false models a file system where they are two, as on Linux.
    bool chiaviCanoniche = true;

    ServerFinestre finestre;
    Accessibilita ax;
    Catture catture;
    Periferiche eventi;

    // Whether what the helper did is kept below and in the services' own records. Tests
    // read them; a long session run from a scenario keeps none, so its memory stays flat.
    bool registra = true;

    // What the helper did, for tests and the event log.
    std::vector<std::int64_t> pause;  // microseconds of every sleep, in order
    std::vector<Apertura> aperture;
    std::vector<std::int32_t> attivazioni;
    int richiesteSchermo = 0;

    std::optional<FurtoFuoco> furtoFuoco;
    std::optional<PresaAltrui> presa;
    // Another helper holds the turn at the input until then.
    std::optional<Microsecondi> turnoAltruiFino;
    int turniPresi = 0, turniLasciati = 0;
    // The process is asked to end (a signal on a real system).
    std::optional<Accadimento> fine;
    std::size_t eventiPostati = 0;  // counted whether or not they are recorded
};

}  // namespace controllo::simulata
