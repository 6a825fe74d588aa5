#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/errore.h"
#include "finestre_supporto.h"

namespace controllo::prova {

constexpr Rettangolo areaEditor{100, 50, 800, 600};
constexpr Punto puntatoreIniziale{10, 20};

// The program /bin/p100, frontmost, with one window over `area`; the pointer rests away from it.
inline simulata::Modello scrivaniaInput(Rettangolo area = areaEditor) {
    Scrivania s;
    s.programma(100, "Editor");
    s.finestra(1, 100, area, "Documento");
    s.modello.frontale = 100;
    s.modello.eventi.puntatore = puntatoreIniziale;
    return s.modello;
}

// A request on /bin/p100 with the command's own fields.
inline Valore comandoSu(const std::string& comando, Valore campi) {
    const std::string chiave = chiaveDi("/bin/p100");
    campi["comando"] = comando;
    campi["programma"] = chiave;
    campi["consentiti"] = {chiave};
    return campi;
}

// A posted event reduced to what the commands decide, its time in microseconds since a start.
struct Visto {
    TipoEvento tipo;
    Punto punto;
    int pulsante = pulsanteSinistro;
    std::int64_t statoClic = 0;
    std::int64_t micro = 0;
    bool operator==(const Visto&) const = default;
};

inline std::vector<Visto> visti(const simulata::Modello& m, simulata::Microsecondi inizio) {
    std::vector<Visto> v;
    for (const auto& p : m.eventi.postati)
        v.push_back({p.evento.tipo, p.evento.punto, p.evento.pulsante, p.evento.statoClic, p.istante - inizio});
    return v;
}

inline void PrintTo(const Visto& v, std::ostream* os) {
    *os << "{tipo " << static_cast<int>(v.tipo) << " (" << v.punto.x << ", " << v.punto.y << ") pulsante " << v.pulsante
        << " clic " << v.statoClic << " +" << v.micro << "us}";
}

// A case of a table prints as its name.
template <class Caso>
requires requires(const Caso& c) { c.nome; }
void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nome; }

// The reply's failure code, or "" on success.
inline std::string codiceDi(const Valore& risposta) {
    return risposta.value("ok", false) ? std::string() : risposta.value("codice", std::string("?"));
}

}  // namespace controllo::prova
