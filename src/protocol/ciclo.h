#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/contesto.h"

namespace controllo {

// What carries a parsed request out: the dispatcher, or a stand-in that refuses everything.
using Esecutore = std::function<Valore(Contesto&, const Valore&)>;

// A parsed request carried out: "ok" and the result's keys, or "ok" false with the failure's
// "codice" and its "errore" text, cut for the person as every reply's is.
Valore esito(Contesto& contesto, const Valore& richiesta, const Esecutore& esecutore);

// One line written whole, straight to the stream's descriptor where it has one, waiting where
// a non-blocking pipe is full; false once the reader has gone.
bool scriviRiga(std::FILE* uscita, std::string_view riga);

// The reply to one input line, serialised on one line without its line feed.
std::string rispondi(Contesto& contesto, std::string_view riga, const Esecutore& esecutore);
std::string rispondi(Contesto& contesto, std::string_view riga);

// Answers every line of `ingresso` on `uscita` until the input ends; returns the exit status.
int cicloRichieste(Contesto& contesto, std::FILE* ingresso, std::FILE* uscita, const Esecutore& esecutore);

}  // namespace controllo
