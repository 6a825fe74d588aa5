#include "input/tastiera.h"

#include <functional>

#include "base/errore.h"
#include "base/lettori.h"
#include "input/caratteri.h"
#include "input/guardia.h"
#include "input/tasti.h"

namespace controllo {

namespace {

constexpr std::size_t caratteriMassimi = 20000;
constexpr std::int64_t pausaCarattere = 1500;

// Both events are made before either is posted, as one key press.
void coppia(Piattaforma& piattaforma, std::optional<Sorgente> sorgente, std::uint16_t codice,
            const std::function<void(Evento&)>& prepara) {
    std::optional<Evento> eventi[] = {piattaforma.eventoTastiera(sorgente, codice, true),
                                      piattaforma.eventoTastiera(sorgente, codice, false)};
    for (auto& e : eventi)
        if (e) prepara(*e);
    for (const auto& e : eventi)
        if (e) piattaforma.posta(*e);
}

// A text is announced to the platform before its first key and closed after its last,
// however the typing ends.
class Digitazione {
public:
    Digitazione(Piattaforma& piattaforma, const std::vector<std::u16string>& caratteri) : piattaforma_(piattaforma) {
        piattaforma_.preparaDigitazione(caratteri);
    }
    ~Digitazione() {
        try {
            piattaforma_.concludiDigitazione();
        } catch (const std::exception&) {
        }
    }
    Digitazione(const Digitazione&) = delete;
    Digitazione& operator=(const Digitazione&) = delete;

private:
    Piattaforma& piattaforma_;
};

// Where a character is typed code point by code point, every unit costs key events, so a
// character stacked with combining marks counts for all of them. 80,000 units take 20,000
// characters of four units each (flags, emoji with a skin tone) and type in well under a
// minute.
constexpr std::size_t unitaMassime = 80000;

// Four-byte sequences are the code points beyond the first plane, two units each.
std::size_t unitaUtf16(const std::string& testo) {
    std::size_t unita = 0;
    for (const char c : testo) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) unita += byte >= 0xF0 ? 2 : 1;
    }
    return unita;
}

// A Windows line end is one grapheme and one line break.
std::vector<std::u16string> caratteriDaDigitare(const std::string& testo) {
    auto caratteri = grappoli(testo, caratteriMassimi);
    for (auto& c : caratteri)
        if (c == u"\r\n") c.pop_back();
    if (caratteri.empty() || caratteri.size() > caratteriMassimi)
        throw Errore{"testo", "Il testo deve contenere da 1 a 20.000 caratteri."};
    if (unitaUtf16(testo) > unitaMassime)
        throw Errore{"testo", "Il testo è troppo lungo da digitare: al massimo 80.000 unità UTF-16."};
    return caratteri;
}

// The focus is watched before every character, so at most one reaches another program.
void digita(MemoIdentita& memo, const Target& target, const std::string& testo, const ComandoInput& comando) {
    Contesto& contesto = memo.contesto();
    const auto caratteri = caratteriDaDigitare(testo);
    const Digitazione digitazione(contesto.piattaforma, caratteri);
    const auto& avanzamento = contesto.seguito.avanzamento;
    for (std::size_t i = 0; i < caratteri.size(); ++i) {
        vigila(memo, target, comando);
        coppia(contesto.piattaforma, comando.sorgente(), 0, [&](Evento& e) { e.unicode = caratteri[i]; });
        if (avanzamento) avanzamento(i + 1, caratteri.size());
        contesto.piattaforma.dormi(pausaCarattere);
    }
}

void premi(Contesto& contesto, const Valore& richiesta, std::optional<Sorgente> sorgente) {
    std::vector<std::string> nomi = elencoTesti(campo(richiesta, "tasti"));
    for (auto& nome : nomi) nome = minuscolo(nome);
    const auto tasto = nomi.empty() ? contesto.tasti.end() : contesto.tasti.find(nomi.back());
    if (tasto == contesto.tasti.end()) throw Errore{"tasti", "Combinazione di tasti non riconosciuta."};
    nomi.pop_back();
    verificaModificatori(nomi);
    const std::uint64_t modificatori = bandiere(nomi);
    coppia(contesto.piattaforma, sorgente, tasto->second, [&](Evento& e) { e.bandiere = modificatori; });
}

void scegli(MemoIdentita& memo, const Target& target, const Valore& richiesta, const ComandoInput& comando) {
    const Valore* testo = campo(richiesta, "testo");
    if (testo && testo->is_string()) return digita(memo, target, testo->get_ref<const std::string&>(), comando);
    vigila(memo, target, comando);
    premi(memo.contesto(), richiesta, comando.sorgente());
}

}  // namespace

void tastiera(MemoIdentita& memo, const Target& target, const Valore& richiesta) {
    const ComandoInput comando(memo, target, true);
    const TimbroInput timbro(memo.contesto());
    scegli(memo, target, richiesta, comando);
}

}  // namespace controllo
