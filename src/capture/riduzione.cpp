#include "capture/riduzione.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#define CONTROLLO_AVX2 __attribute__((target("avx2")))
#endif

namespace controllo {

namespace {

// A column of source rows is summed into an intermediate row at 128 times the channel's
// value (at most 32,640: a signed 16-bit lane), with weights in 1/32768; the intermediate
// row is then summed along with weights in 1/4096, a 16-bit multiply-add whose 32-bit sum
// cannot overflow.
constexpr std::int32_t unoVerticale = 1 << 15;
constexpr int bitPeso = 12;
constexpr std::int32_t unoPeso = 1 << bitPeso;
constexpr int bitIntermedio = 7;
constexpr int scartoOrizzontale = bitPeso + bitIntermedio;
constexpr std::uint32_t opaco = 0xFF000000u;

// Rounded weights may miss the whole by a unit or two; the largest takes the difference.
void distribuisci(std::int32_t* p, int n, std::int32_t uno) {
    std::int32_t somma = 0;
    for (int k = 0; k < n; ++k) somma += p[k];
    *std::max_element(p, p + n) += uno - somma;
}

// For each output pixel along one axis: the first source pixel it covers and the weight of
// each source pixel it covers. Lengths are counted in 1/ingresso of an output pixel and
// 1/uscita of a source pixel, so every overlap is a whole number.
Asse asse(int ingresso, int uscita, std::int32_t uno) {
    Asse esito{ingresso, uscita, {}, {0}, {}};
    const std::int64_t in = ingresso, out = uscita;
    for (std::int64_t i = 0; i < out; ++i) {
        const std::int64_t a = i * in, b = (i + 1) * in;
        const std::int64_t primo = a / out, ultimo = (b - 1) / out;
        esito.primo.push_back(static_cast<int>(primo));
        const std::size_t da = esito.pesi.size();
        for (std::int64_t j = primo; j <= ultimo; ++j) {
            const std::int64_t sopra = std::min(b, (j + 1) * out) - std::max(a, j * out);
            esito.pesi.push_back(static_cast<std::int32_t>((sopra * uno + in / 2) / in));
        }
        distribuisci(esito.pesi.data() + da, static_cast<int>(esito.pesi.size() - da), uno);
        esito.inizio.push_back(static_cast<int>(esito.pesi.size()));
    }
    return esito;
}

int piuLargo(const Asse& a) {
    int n = 1;
    for (std::size_t i = 0; i + 1 < a.inizio.size(); ++i) n = std::max(n, a.inizio[i + 1] - a.inizio[i]);
    return n;
}

// Every output pixel along a row gets the same number of weights, in pairs of source
// pixels, each pair repeated for the four channels: the layout a multiply-add takes.
// Weights past a pixel's own are zero.
void pesiACoppie(const Asse& o, int coppie, std::vector<std::int16_t>& uscita) {
    uscita.assign(o.primo.size() * coppie * 8, 0);
    for (std::size_t x = 0; x < o.primo.size(); ++x) {
        std::int16_t* p = uscita.data() + x * coppie * 8;
        for (int k = 0; k < o.inizio[x + 1] - o.inizio[x]; ++k)
            for (int c = 0; c < 4; ++c) p[(k / 2) * 8 + 2 * c + k % 2] = static_cast<std::int16_t>(o.pesi[o.inizio[x] + k]);
    }
}

void prepara(LavoroRiduzione& l, int larghezza0, int altezza0, int larghezza, int altezza) {
#if defined(__SSE2__)
    l.avx2 = __builtin_cpu_supports("avx2");
#endif
    if (l.orizzontale.ingresso != larghezza0 || l.orizzontale.uscita != larghezza) {
        l.orizzontale = asse(larghezza0, larghezza, unoPeso);
        l.coppie = (piuLargo(l.orizzontale) + 1) / 2;
        pesiACoppie(l.orizzontale, l.coppie, l.pesiRiga);
    }
    if (l.verticale.ingresso != altezza0 || l.verticale.uscita != altezza) l.verticale = asse(altezza0, altezza, unoVerticale);
}

const std::uint8_t* rigaDi(const Immagine& s, int y) { return s.pixel.get() + static_cast<std::size_t>(y) * s.passo; }

// The source rows of output row y summed with their weights into the intermediate row,
// channel by channel: each channel, shifted to the high byte of a 16-bit lane, times its
// row's weight in 1/32768 keeps the high half of the product. Every term is cut down,
// by less than 1/128 of a level.
#if defined(__SSE2__)
// The same 32 channels at a time; unpacking works within each half of the register, so the
// halves are put back in order when stored.
CONTROLLO_AVX2 std::size_t colonneAvx2(const std::uint8_t* prima, std::size_t passo, const std::int32_t* peso, int n,
                                       std::size_t canali, std::int16_t* __restrict riga) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 32 <= canali; x += 32) {
        __m256i basso = zero, alto = zero;
        const std::uint8_t* r = prima + x;
        for (int k = 0; k < n; ++k, r += passo) {
            const __m256i p = _mm256_set1_epi16(static_cast<std::int16_t>(peso[k]));
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
            basso = _mm256_add_epi16(basso, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, a), p));
            alto = _mm256_add_epi16(alto, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, a), p));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(riga + x), _mm256_permute2x128_si256(basso, alto, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(riga + x + 16), _mm256_permute2x128_si256(basso, alto, 0x31));
    }
    return x;
}
#endif

void colonne(const Immagine& s, const Asse& v, int y, std::int16_t* __restrict riga, [[maybe_unused]] bool avx2) {
    const std::int32_t* peso = v.pesi.data() + v.inizio[y];
    const int n = v.inizio[y + 1] - v.inizio[y];
    const std::uint8_t* prima = rigaDi(s, v.primo[y]);
    const std::size_t canali = static_cast<std::size_t>(s.larghezza) * 4;
    std::size_t x = 0;
#if defined(__SSE2__)
    if (avx2) x = colonneAvx2(prima, static_cast<std::size_t>(s.passo), peso, n, canali, riga);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= canali; x += 16) {
        __m128i basso = zero, alto = zero;
        const std::uint8_t* r = prima + x;
        for (int k = 0; k < n; ++k, r += s.passo) {
            const __m128i p = _mm_set1_epi16(static_cast<std::int16_t>(peso[k]));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
            basso = _mm_add_epi16(basso, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a), p));
            alto = _mm_add_epi16(alto, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a), p));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(riga + x), basso);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(riga + x + 8), alto);
    }
#endif
    for (; x < canali; ++x) {
        std::uint32_t somma = 0;
        const std::uint8_t* r = prima + x;
        for (int k = 0; k < n; ++k, r += s.passo) somma += (std::uint32_t{*r} << 8) * std::uint32_t(peso[k]) >> 16;
        riga[x] = static_cast<std::int16_t>(somma);
    }
}

#if defined(__SSE2__)
// One output pixel's four channels, as 32-bit sums.
inline __m128i pixelDi(const std::int16_t* riga, int primo, const std::int16_t* pesi, int coppie) {
    __m128i somma = _mm_set1_epi32(1 << (scartoOrizzontale - 1));
    for (int q = 0; q < coppie; ++q) {
        const __m128i due = _mm_loadu_si128(reinterpret_cast<const __m128i*>(riga + 4 * (primo + 2 * q)));
        const __m128i intrecciati = _mm_unpacklo_epi16(due, _mm_srli_si128(due, 8));
        somma = _mm_add_epi32(somma,
                              _mm_madd_epi16(intrecciati, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pesi + 8 * q))));
    }
    return _mm_srai_epi32(somma, scartoOrizzontale);
}

// `fisse` pairs, or as many as the weights have when 0: a constant lets the compiler unroll.
template <int fisse>
void righeA(const std::int16_t* riga, const LavoroRiduzione& l, std::uint8_t* __restrict uscita, bool rendiOpaca,
            int x) {
    const int coppie = fisse > 0 ? fisse : l.coppie;
    const int larghezza = l.orizzontale.uscita;
    const int* primo = l.orizzontale.primo.data();
    const std::int16_t* pesi = l.pesiRiga.data();
    const __m128i fondo = _mm_set1_epi32(rendiOpaca ? static_cast<int>(opaco) : 0);
    for (; x + 4 <= larghezza; x += 4) {
        const std::int16_t* p = pesi + static_cast<std::size_t>(x) * coppie * 8;
        const __m128i p0 = pixelDi(riga, primo[x], p, coppie);
        const __m128i p1 = pixelDi(riga, primo[x + 1], p + coppie * 8, coppie);
        const __m128i p2 = pixelDi(riga, primo[x + 2], p + coppie * 16, coppie);
        const __m128i p3 = pixelDi(riga, primo[x + 3], p + coppie * 24, coppie);
        const __m128i byte = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uscita + 4 * x), _mm_or_si128(byte, fondo));
    }
    for (; x < larghezza; ++x) {
        const __m128i p0 = pixelDi(riga, primo[x], pesi + static_cast<std::size_t>(x) * coppie * 8, coppie);
        const __m128i byte = _mm_or_si128(_mm_packus_epi16(_mm_packs_epi32(p0, p0), p0), fondo);
        const int pixel = _mm_cvtsi128_si32(byte);
        std::memcpy(uscita + 4 * x, &pixel, sizeof pixel);
    }
}

// Two output pixels to a register, one in each half.
CONTROLLO_AVX2 inline __m256i duePixel(const std::int16_t* riga, const int* primo, const std::int16_t* pesi,
                                       int coppie) {
    __m256i somma = _mm256_set1_epi32(1 << (scartoOrizzontale - 1));
    for (int q = 0; q < coppie; ++q) {
        const auto a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(riga + 4 * (primo[0] + 2 * q)));
        const auto b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(riga + 4 * (primo[1] + 2 * q)));
        const __m256i due = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
        const __m256i intrecciati = _mm256_unpacklo_epi16(due, _mm256_srli_si256(due, 8));
        const auto pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pesi + 8 * q));
        const auto pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pesi + 8 * (coppie + q)));
        const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(pa), pb, 1);
        somma = _mm256_add_epi32(somma, _mm256_madd_epi16(intrecciati, p));
    }
    return _mm256_srai_epi32(somma, scartoOrizzontale);
}

// Eight output pixels a step; packing works within each half of the register, which leaves
// the pixels in the order 0 2 4 6 1 3 5 7 until the last shuffle. Returns where it stopped.
template <int fisse>
CONTROLLO_AVX2 int righeAvx2(const std::int16_t* riga, const LavoroRiduzione& l, std::uint8_t* __restrict uscita,
                             bool rendiOpaca) {
    const int coppie = fisse > 0 ? fisse : l.coppie;
    const int larghezza = l.orizzontale.uscita;
    const int* primo = l.orizzontale.primo.data();
    const std::int16_t* pesi = l.pesiRiga.data();
    const __m256i fondo = _mm256_set1_epi32(rendiOpaca ? static_cast<int>(opaco) : 0);
    const __m256i ordine = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= larghezza; x += 8) {
        const std::int16_t* p = pesi + static_cast<std::size_t>(x) * coppie * 8;
        const __m256i q0 = duePixel(riga, primo + x, p, coppie);
        const __m256i q1 = duePixel(riga, primo + x + 2, p + coppie * 16, coppie);
        const __m256i q2 = duePixel(riga, primo + x + 4, p + coppie * 32, coppie);
        const __m256i q3 = duePixel(riga, primo + x + 6, p + coppie * 48, coppie);
        const __m256i byte = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(uscita + 4 * x),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(byte, ordine), fondo));
    }
    return x;
}

template <int fisse>
void righeDa(const std::int16_t* riga, const LavoroRiduzione& l, std::uint8_t* uscita, bool rendiOpaca) {
    const int x = l.avx2 ? righeAvx2<fisse>(riga, l, uscita, rendiOpaca) : 0;
    righeA<fisse>(riga, l, uscita, rendiOpaca, x);
}

// The common factors need at most two or four source pixels per output pixel; reductions
// beyond 1/6 are rare enough to take the general loop.
void righe(const std::int16_t* riga, const LavoroRiduzione& l, std::uint8_t* uscita, bool rendiOpaca) {
    switch (l.coppie) {
        case 1:
            return righeDa<1>(riga, l, uscita, rendiOpaca);
        case 2:
            return righeDa<2>(riga, l, uscita, rendiOpaca);
        case 3:
            return righeDa<3>(riga, l, uscita, rendiOpaca);
        default:
            return righeDa<0>(riga, l, uscita, rendiOpaca);
    }
}
#else
void righe(const std::int16_t* riga, const LavoroRiduzione& l, std::uint8_t* uscita, bool rendiOpaca) {
    for (int x = 0; x < l.orizzontale.uscita; ++x) {
        const std::int16_t* pesi = l.pesiRiga.data() + static_cast<std::size_t>(x) * l.coppie * 8;
        const std::int16_t* sorgente = riga + 4 * l.orizzontale.primo[x];
        for (int c = 0; c < 4; ++c) {
            std::int32_t somma = 1 << (scartoOrizzontale - 1);
            for (int k = 0; k < 2 * l.coppie; ++k) somma += sorgente[4 * k + c] * pesi[(k / 2) * 8 + 2 * c + k % 2];
            uscita[4 * x + c] = static_cast<std::uint8_t>(somma >> scartoOrizzontale);
        }
        if (rendiOpaca) uscita[4 * x + 3] = 0xFF;
    }
}
#endif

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

void rendiOpaca(std::uint8_t* riga, int larghezza) {
    auto* p = reinterpret_cast<std::uint32_t*>(riga);
    for (int x = 0; x < larghezza; ++x) p[x] |= opaco;
}

}  // namespace

void preparaRiduzione(LavoroRiduzione& lavoro, const Immagine& sorgente, int larghezza, int altezza, int fili) {
    prepara(lavoro, sorgente.larghezza, sorgente.altezza, larghezza, altezza);
    const std::size_t lunghezza = (static_cast<std::size_t>(sorgente.larghezza) + 2 * lavoro.coppie) * 4 + 8;
    lavoro.intermedie.resize(static_cast<std::size_t>(fili));
    for (auto& r : lavoro.intermedie) r.assign(lunghezza, 0);
}

void riduciRighe(const Immagine& sorgente, std::uint8_t* destinazione, int passo, const LavoroRiduzione& lavoro,
                 int da, int a, int filo) {
    auto* riga = const_cast<std::int16_t*>(lavoro.intermedie[static_cast<std::size_t>(filo)].data());
    for (int y = da; y < a; ++y) {
        colonne(sorgente, lavoro.verticale, y, riga, lavoro.avx2);
        righe(riga, lavoro, destinazione + static_cast<std::size_t>(y) * passo, !sorgente.alfa);
    }
}

void riduci(const Immagine& sorgente, std::uint8_t* destinazione, int passo, int larghezza, int altezza,
            LavoroRiduzione& lavoro) {
    const int bande = bandePer(sorgente, altezza);
    preparaRiduzione(lavoro, sorgente, larghezza, altezza, bande);
    const auto banda = [&](int b) {
        riduciRighe(sorgente, destinazione, passo, lavoro, altezza * b / bande, altezza * (b + 1) / bande, b);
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

namespace {

// Sixteen rows: what the JPEG encoder takes at a time for 4:2:0.
constexpr int righePerBanda = 16;
constexpr unsigned aiutanti = 2;

unsigned aiutantiPossibili() { return std::min(aiutanti, std::max(1u, std::thread::hardware_concurrency()) - 1); }

}  // namespace

RiduzioneAnticipata::RiduzioneAnticipata(const Immagine& sorgente, const Immagine& tela, LavoroRiduzione& lavoro)
    : sorgente_(sorgente),
      pixel_(const_cast<std::uint8_t*>(tela.pixel.get())),
      passo_(tela.passo),
      altezza_(tela.altezza),
      lavoro_(lavoro),
      bande_((tela.altezza + righePerBanda - 1) / righePerBanda),
      pronte_(new std::atomic<bool>[static_cast<std::size_t>(bande_)]) {
    for (int b = 0; b < bande_; ++b) pronte_[static_cast<std::size_t>(b)].store(false, std::memory_order_relaxed);
    const unsigned n = aiutantiPossibili();
    preparaRiduzione(lavoro_, sorgente, tela.larghezza, tela.altezza, static_cast<int>(n) + 1);
    fili_.reserve(n);
    for (unsigned f = 1; f <= n; ++f) {
        try {
            fili_.emplace_back([this, f] {
                while (riduciProssima(static_cast<int>(f))) {
                }
            });
        } catch (const std::system_error&) {
            break;
        }
    }
}

RiduzioneAnticipata::~RiduzioneAnticipata() {
    prossima_.store(bande_);
    for (auto& f : fili_) f.join();
}

bool RiduzioneAnticipata::riduciProssima(int filo) {
    const int b = prossima_.fetch_add(1);
    if (b >= bande_) return false;
    riduciRighe(sorgente_, pixel_, passo_, lavoro_, b * righePerBanda, std::min(altezza_, (b + 1) * righePerBanda),
                filo);
    auto& pronta = pronte_[static_cast<std::size_t>(b)];
    pronta.store(true, std::memory_order_release);
    pronta.notify_all();
    return true;
}

void RiduzioneAnticipata::attendi(int righe) {
    const int bande = std::min(bande_, (righe + righePerBanda - 1) / righePerBanda);
    for (; fatte_ < bande; ++fatte_) {
        auto& pronta = pronte_[static_cast<std::size_t>(fatte_)];
        while (!pronta.load(std::memory_order_acquire))
            if (!riduciProssima(0)) pronta.wait(false, std::memory_order_acquire);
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
