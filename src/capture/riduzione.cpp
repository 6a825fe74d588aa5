#include "capture/riduzione.h"

#include <algorithm>
#include <cstring>

namespace controllo {

namespace {

// Weights in 1/4096: a vertical and a horizontal weight together make 24 bits, so a channel
// times both stays within 32 bits.
constexpr int bitPeso = 12;
constexpr std::uint32_t unoPeso = 1u << bitPeso;
constexpr std::uint32_t opaco = 0xFF000000u;

// For each output pixel along one axis: the first source pixel it covers and the weight of
// each source pixel it covers. Lengths are counted in 1/ingresso of an output pixel and
// 1/uscita of a source pixel, so every overlap is a whole number.
struct Pesi {
    std::vector<int> primo;
    std::vector<int> inizio;   // into pesi; one entry more than there are output pixels
    std::vector<std::uint32_t> pesi;
};

// Rounded weights may miss the whole by a unit or two; the largest takes the difference.
void distribuisci(std::uint32_t* p, int n) {
    std::int64_t somma = 0;
    for (int k = 0; k < n; ++k) somma += p[k];
    std::uint32_t* massimo = std::max_element(p, p + n);
    *massimo = static_cast<std::uint32_t>(*massimo + (std::int64_t{unoPeso} - somma));
}

Pesi pesiPer(int ingresso, int uscita) {
    Pesi esito;
    const std::int64_t in = ingresso, out = uscita;
    esito.inizio.push_back(0);
    for (std::int64_t i = 0; i < out; ++i) {
        const std::int64_t a = i * in, b = (i + 1) * in;
        const std::int64_t primo = a / out, ultimo = (b - 1) / out;
        esito.primo.push_back(static_cast<int>(primo));
        const std::size_t da = esito.pesi.size();
        for (std::int64_t j = primo; j <= ultimo; ++j) {
            const std::int64_t sopra = std::min(b, (j + 1) * out) - std::max(a, j * out);
            esito.pesi.push_back(static_cast<std::uint32_t>((sopra * unoPeso + in / 2) / in));
        }
        distribuisci(esito.pesi.data() + da, static_cast<int>(esito.pesi.size() - da));
        esito.inizio.push_back(static_cast<int>(esito.pesi.size()));
    }
    return esito;
}

// One output row's worth of source rows, summed with their vertical weights: 20 bits a channel.
void sommaRighe(const Immagine& s, const Pesi& v, int y, std::uint32_t* riga) {
    const std::size_t n = static_cast<std::size_t>(s.larghezza) * 4;
    const std::uint8_t* base = s.pixel.get() + static_cast<std::size_t>(v.primo[y]) * s.passo;
    const std::uint32_t* peso = v.pesi.data() + v.inizio[y];
    const int righe = v.inizio[y + 1] - v.inizio[y];
    {
        const std::uint32_t w = peso[0];
        for (std::size_t x = 0; x < n; ++x) riga[x] = w * base[x];
    }
    for (int k = 1; k < righe; ++k) {
        const std::uint8_t* r = base + static_cast<std::size_t>(k) * s.passo;
        const std::uint32_t w = peso[k];
        for (std::size_t x = 0; x < n; ++x) riga[x] += w * r[x];
    }
}

using Quattro = std::uint32_t __attribute__((vector_size(16)));

void riduciRiga(const std::uint32_t* riga, const Pesi& o, std::uint8_t* uscita, int larghezza) {
    constexpr std::uint32_t meta = 1u << (2 * bitPeso - 1);
    for (int x = 0; x < larghezza; ++x) {
        const std::uint32_t* sorgente = riga + static_cast<std::size_t>(o.primo[x]) * 4;
        const std::uint32_t* peso = o.pesi.data() + o.inizio[x];
        const int n = o.inizio[x + 1] - o.inizio[x];
        Quattro somma = {meta, meta, meta, meta};
        for (int k = 0; k < n; ++k) {
            Quattro p;
            std::memcpy(&p, sorgente + 4 * k, sizeof p);
            somma += p * peso[k];
        }
        somma >>= 2 * bitPeso;
        for (int c = 0; c < 4; ++c) uscita[4 * x + c] = static_cast<std::uint8_t>(somma[c]);
    }
}

void rendiOpaca(std::uint8_t* riga, int larghezza) {
    auto* p = reinterpret_cast<std::uint32_t*>(riga);
    for (int x = 0; x < larghezza; ++x) p[x] |= opaco;
}

}  // namespace

void riduci(const Immagine& sorgente, std::uint8_t* destinazione, int passo, int larghezza, int altezza,
            std::vector<std::uint32_t>& riga) {
    const Pesi v = pesiPer(sorgente.altezza, altezza);
    const Pesi o = pesiPer(sorgente.larghezza, larghezza);
    riga.resize(static_cast<std::size_t>(sorgente.larghezza) * 4);
    for (int y = 0; y < altezza; ++y) {
        std::uint8_t* uscita = destinazione + static_cast<std::size_t>(y) * passo;
        sommaRighe(sorgente, v, y, riga.data());
        riduciRiga(riga.data(), o, uscita, larghezza);
        if (!sorgente.alfa) rendiOpaca(uscita, larghezza);
    }
}

void copia(const Immagine& sorgente, std::uint8_t* destinazione, int passo) {
    const std::size_t byte = static_cast<std::size_t>(sorgente.larghezza) * 4;
    for (int y = 0; y < sorgente.altezza; ++y) {
        std::uint8_t* uscita = destinazione + static_cast<std::size_t>(y) * passo;
        std::memcpy(uscita, sorgente.pixel.get() + static_cast<std::size_t>(y) * sorgente.passo, byte);
        if (!sorgente.alfa) rendiOpaca(uscita, sorgente.larghezza);
    }
}

}  // namespace controllo
