#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "supporto.h"

namespace controllo::prova {

// A window-server dictionary; a null `livello` or `titolo` leaves the entry out.
inline Valore dizionario(std::uint32_t numero, std::int32_t pid, Rettangolo r, Valore titolo = "Documento",
                         Valore livello = 0) {
    Valore d{{"kCGWindowNumber", numero},
             {"kCGWindowOwnerPID", pid},
             {"kCGWindowBounds", {{"X", r.x}, {"Y", r.y}, {"Width", r.larghezza}, {"Height", r.altezza}}},
             {"kCGWindowAlpha", 1},
             {"kCGWindowOwnerName", "Proprietario"}};
    if (!titolo.is_null()) d["kCGWindowName"] = std::move(titolo);
    if (!livello.is_null()) d["kCGWindowLayer"] = std::move(livello);
    return d;
}

// Names the cases of a table after their `nome`.
struct NomeCaso {
    template <class P>
    std::string operator()(const testing::TestParamInfo<P>& p) const {
        return p.param.nome;
    }
};

inline std::string chiaveDi(const std::string& eseguibile) { return "mac:exec:" + eseguibile; }

// A desktop of command-line programs /bin/p<pid> whose key is chiaveDi("/bin/p<pid>").
struct Scrivania {
    simulata::Modello modello;

    std::string programma(std::int32_t pid, std::optional<std::string> nome = {}) {
        const std::string eseguibile = "/bin/p" + std::to_string(pid);
        modello.programmi.push_back(programmaSimulato(pid, eseguibile, nome ? nome : "P" + std::to_string(pid)));
        return chiaveDi(eseguibile);
    }

    // Appended behind the windows already there.
    void finestra(Valore d) { modello.finestre.elenco->push_back(std::move(d)); }
    void finestra(std::uint32_t numero, std::int32_t pid, Rettangolo r, Valore titolo = "Documento",
                  Valore livello = 0) {
        finestra(dizionario(numero, pid, r, std::move(titolo), std::move(livello)));
    }

    simulata::ElementoSimulato& applicazioneAX(std::int32_t pid) {
        auto& ax = modello.ax;
        if (!ax.applicazioni.count(pid)) {
            simulata::ElementoSimulato app;
            app.pid = pid;
            ax.applicazioni[pid] = ax.aggiungi(std::move(app)).rif;
        }
        return ax.elementi[ax.applicazioni[pid] - 1];
    }

    // An accessibility window of `pid` at `r`; it joins the program's "AXWindows".
    ElementoAX finestraAX(std::int32_t pid, Rettangolo r, std::optional<std::string> titolo = {},
                          std::optional<std::string> sottoruolo = {}, std::optional<std::uint32_t> numero = {}) {
        simulata::ElementoSimulato e;
        e.pid = pid;
        e.finestra = numero;
        e.attributi["AXPosition"] = {ErroreAX::nessuno, ValoreGeometricoAX{tipoPuntoAX, r.x, r.y}};
        e.attributi["AXSize"] = {ErroreAX::nessuno, ValoreGeometricoAX{tipoDimensioneAX, r.larghezza, r.altezza}};
        if (titolo) e.attributi["AXTitle"] = {ErroreAX::nessuno, *titolo};
        if (sottoruolo) e.attributi["AXSubrole"] = {ErroreAX::nessuno, *sottoruolo};
        const ElementoAX rif = modello.ax.aggiungi(std::move(e));
        auto& finestre = applicazioneAX(pid).attributi["AXWindows"];
        if (!std::holds_alternative<std::vector<ElementoAX>>(finestre.valore))
            finestre.valore = std::vector<ElementoAX>{};
        std::get<std::vector<ElementoAX>>(finestre.valore).push_back(rif);
        return rif;
    }

    void focalizza(std::int32_t pid, ElementoAX e) {
        applicazioneAX(pid).attributi["AXFocusedWindow"] = {ErroreAX::nessuno, e};
    }

    simulata::ElementoSimulato& elemento(ElementoAX e) { return modello.ax.elementi[e.rif - 1]; }
};

}  // namespace controllo::prova
