#include "capture/riduzione.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace controllo {

namespace {

// Weights in 1/4096: a vertical one fits a signed 16-bit factor, and a channel times it
// (20 bits) is exact in a float.
constexpr int bitPeso = 12;
constexpr std::uint32_t unoPeso = 1u << bitPeso;
constexpr std::uint32_t opaco = 0xFF000000u;

// For each output pixel along one axis: the first source pixel it covers and the weight of
// each source pixel it covers. Lengths are counted in 1/ingresso of an output pixel and
// 1/uscita of a source pixel, so every overlap is a whole number.
struct Pesi {
    std::vector<int> primo;
    std::vector<int> inizio;  // into pesi; one entry more than there are output pixels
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

const std::uint8_t* rigaDi(const Immagine& s, int y) { return s.pixel.get() + static_cast<std::size_t>(y) * s.passo; }

// Channels [da, a) of one output row's source rows, summed with their vertical weights
// (20 bits a channel), as floats.
void sommaColonne(const Immagine& s, const Pesi& v, int y, std::size_t da, std::size_t a, float* __restrict righe) {
    const std::uint32_t* peso = v.pesi.data() + v.inizio[y];
    const int n = v.inizio[y + 1] - v.inizio[y];
    for (std::size_t x = da; x < a; ++x) {
        std::uint32_t somma = 0;
        for (int k = 0; k < n; ++k) somma += peso[k] * rigaDi(s, v.primo[y] + k)[x];
        righe[x] = static_cast<float>(somma);
    }
}

#if defined(__SSE2__)
// Sixteen channels at a time, two rows per multiply-add: each 32-bit lane gets a channel of
// one row times its weight plus the same channel of the next row times its own.
std::size_t sommaVettori(const Immagine& s, const Pesi& v, int y, std::size_t n, float* __restrict righe) {
    const std::uint32_t* peso = v.pesi.data() + v.inizio[y];
    const int righeSorgente = v.inizio[y + 1] - v.inizio[y];
    std::vector<int> coppie;
    std::vector<const std::uint8_t*> sopra, sotto;
    for (int k = 0; k < righeSorgente; k += 2) {
        const bool seconda = k + 1 < righeSorgente;
        const auto p0 = static_cast<std::int16_t>(peso[k]);
        const auto p1 = static_cast<std::int16_t>(seconda ? peso[k + 1] : 0);
        coppie.push_back(static_cast<int>(static_cast<std::uint16_t>(p0) | (std::uint32_t(std::uint16_t(p1)) << 16)));
        sopra.push_back(rigaDi(s, v.primo[y] + k));
        sotto.push_back(rigaDi(s, v.primo[y] + (seconda ? k + 1 : k)));
    }
    const __m128i zero = _mm_setzero_si128();
    std::size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        __m128i somma[4] = {zero, zero, zero, zero};
        for (std::size_t c = 0; c < coppie.size(); ++c) {
            const __m128i pesi = _mm_set1_epi32(coppie[c]);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sopra[c] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sotto[c] + x));
            const __m128i a0 = _mm_unpacklo_epi8(a, zero), a1 = _mm_unpackhi_epi8(a, zero);
            const __m128i b0 = _mm_unpacklo_epi8(b, zero), b1 = _mm_unpackhi_epi8(b, zero);
            somma[0] = _mm_add_epi32(somma[0], _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), pesi));
            somma[1] = _mm_add_epi32(somma[1], _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), pesi));
            somma[2] = _mm_add_epi32(somma[2], _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), pesi));
            somma[3] = _mm_add_epi32(somma[3], _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), pesi));
        }
        for (int q = 0; q < 4; ++q) _mm_storeu_ps(righe + x + 4 * q, _mm_cvtepi32_ps(somma[q]));
    }
    return x;
}
#else
std::size_t sommaVettori(const Immagine&, const Pesi&, int, std::size_t, float*) { return 0; }
#endif

void sommaRighe(const Immagine& s, const Pesi& v, int y, float* righe) {
    const std::size_t n = static_cast<std::size_t>(s.larghezza) * 4;
    sommaColonne(s, v, y, sommaVettori(s, v, y, n, righe), n, righe);
}

#if defined(__SSE2__)
// One pixel's four channels per register; rounding to nearest on the way back to bytes.
void riduciRiga(const float* riga, const Pesi& o, const std::vector<float>& pesi, std::uint8_t* __restrict uscita,
                int larghezza) {
    for (int x = 0; x < larghezza; ++x) {
        const float* sorgente = riga + static_cast<std::size_t>(o.primo[x]) * 4;
        const float* peso = pesi.data() + o.inizio[x];
        const int n = o.inizio[x + 1] - o.inizio[x];
        __m128 somma = _mm_mul_ps(_mm_loadu_ps(sorgente), _mm_set1_ps(peso[0]));
        for (int k = 1; k < n; ++k)
            somma = _mm_add_ps(somma, _mm_mul_ps(_mm_loadu_ps(sorgente + 4 * k), _mm_set1_ps(peso[k])));
        const __m128i interi = _mm_cvtps_epi32(somma);
        const __m128i byte = _mm_packus_epi16(_mm_packs_epi32(interi, interi), _mm_setzero_si128());
        const int pixel = _mm_cvtsi128_si32(byte);
        std::memcpy(uscita + 4 * x, &pixel, sizeof pixel);
    }
}
#else
void riduciRiga(const float* riga, const Pesi& o, const std::vector<float>& pesi, std::uint8_t* uscita, int larghezza) {
    for (int x = 0; x < larghezza; ++x) {
        const float* sorgente = riga + static_cast<std::size_t>(o.primo[x]) * 4;
        const float* peso = pesi.data() + o.inizio[x];
        const int n = o.inizio[x + 1] - o.inizio[x];
        for (int c = 0; c < 4; ++c) {
            float somma = 0.5f;
            for (int k = 0; k < n; ++k) somma += sorgente[4 * k + c] * peso[k];
            uscita[4 * x + c] = static_cast<std::uint8_t>(somma);
        }
    }
}
#endif

void rendiOpaca(std::uint8_t* riga, int larghezza) {
    auto* p = reinterpret_cast<std::uint32_t*>(riga);
    for (int x = 0; x < larghezza; ++x) p[x] |= opaco;
}

// Large pictures are reduced in bands of output rows, one thread each: a capture waits for
// the scaling, and the cores of a desktop are mostly idle while it does.
int bandePer(const Immagine& sorgente, int altezza) {
    constexpr std::size_t pixelPerBanda = 1'000'000;
    constexpr unsigned massimo = 4;
    const std::size_t pixel = std::size_t(sorgente.larghezza) * std::size_t(sorgente.altezza);
    const unsigned nuclei = std::max(1u, std::min(massimo, std::thread::hardware_concurrency()));
    const std::size_t bande = std::min<std::size_t>({nuclei, pixel / pixelPerBanda + 1, std::size_t(altezza)});
    return static_cast<int>(std::max<std::size_t>(bande, 1));
}

}  // namespace

void riduci(const Immagine& sorgente, std::uint8_t* destinazione, int passo, int larghezza, int altezza,
            LavoroRiduzione& lavoro) {
    const Pesi v = pesiPer(sorgente.altezza, altezza);
    const Pesi o = pesiPer(sorgente.larghezza, larghezza);
    std::vector<float> pesiOrizzontali(o.pesi.size());
    for (std::size_t k = 0; k < o.pesi.size(); ++k)
        pesiOrizzontali[k] = static_cast<float>(o.pesi[k]) / (1u << (2 * bitPeso));
    const int bande = bandePer(sorgente, altezza);
    lavoro.righe.resize(static_cast<std::size_t>(bande));
    for (auto& r : lavoro.righe) r.resize(static_cast<std::size_t>(sorgente.larghezza) * 4);
    const auto banda = [&](int b) {
        float* righe = lavoro.righe[static_cast<std::size_t>(b)].data();
        for (int y = altezza * b / bande; y < altezza * (b + 1) / bande; ++y) {
            std::uint8_t* uscita = destinazione + static_cast<std::size_t>(y) * passo;
            sommaRighe(sorgente, v, y, righe);
            riduciRiga(righe, o, pesiOrizzontali, uscita, larghezza);
            if (!sorgente.alfa) rendiOpaca(uscita, larghezza);
        }
    };
    std::vector<std::thread> fili;
    for (int b = 1; b < bande; ++b) {
        try {
            fili.emplace_back(banda, b);
        } catch (const std::system_error&) {
            banda(b);
        }
    }
    banda(0);
    for (auto& f : fili) f.join();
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
