#include "capture/banco.h"

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace controllo {

namespace {

// cairo's own limit on a side, which the ring drawing needs.
constexpr int latoMassimo = 32767;
// A composition and the output canvas are in use together.
constexpr std::size_t teleTenute = 2;

// libjpeg would end the process on an error and print its warnings: here an error returns
// to the caller of `comprimi` and nothing is printed.
struct Compressione {
    jpeg_compress_struct info;
    jpeg_error_mgr errori;
    jpeg_destination_mgr destinazione;
    std::jmp_buf salto;
};

[[noreturn]] void erroreFatale(j_common_ptr info) {
    std::longjmp(static_cast<Compressione*>(info->client_data)->salto, 1);
}
void nessunMessaggio(j_common_ptr) {}
void nienteDaFare(j_compress_ptr) {}
// The buffer holds TurboJPEG's bound for the worst picture, so a full one is an error.
boolean pieno(j_compress_ptr info) { erroreFatale(reinterpret_cast<j_common_ptr>(info)); }

// TurboJPEG's own settings for 4:2:0 at this quality, so the bytes are the ones tjCompress2
// writes for the same canvas.
void impostazioni(jpeg_compress_struct& info, const Immagine& tela, int qualita) {
    info.image_width = static_cast<JDIMENSION>(tela.larghezza);
    info.image_height = static_cast<JDIMENSION>(tela.altezza);
    info.input_components = 4;
    info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, qualita, TRUE);
    info.dct_method = qualita >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(&info, JCS_YCbCr);
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
}

// Nothing in this frame needs destroying, so the jump back from an error skips nothing.
bool comprimi(Compressione& c, const Immagine& tela, int qualita, const std::function<void(int)>& pronte,
              unsigned char* uscita, unsigned long capienza, unsigned long& dimensione) {
    c.info.err = jpeg_std_error(&c.errori);
    c.errori.error_exit = erroreFatale;
    c.errori.output_message = nessunMessaggio;
    c.info.client_data = &c;
    if (setjmp(c.salto)) {
        jpeg_destroy_compress(&c.info);
        return false;
    }
    jpeg_create_compress(&c.info);
    c.destinazione.next_output_byte = uscita;
    c.destinazione.free_in_buffer = capienza;
    c.destinazione.init_destination = nienteDaFare;
    c.destinazione.empty_output_buffer = pieno;
    c.destinazione.term_destination = nienteDaFare;
    c.info.dest = &c.destinazione;
    impostazioni(c.info, tela, qualita);
    jpeg_start_compress(&c.info, TRUE);
    JSAMPROW righe[16];
    while (c.info.next_scanline < c.info.image_height) {
        const int da = static_cast<int>(c.info.next_scanline);
        const int n = std::min(16, tela.altezza - da);
        pronte(da + n);
        for (int i = 0; i < n; ++i)
            righe[i] = const_cast<JSAMPROW>(tela.pixel.get() + static_cast<std::size_t>(da + i) * tela.passo);
        jpeg_write_scanlines(&c.info, righe, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&c.info);
    dimensione = capienza - c.destinazione.free_in_buffer;
    jpeg_destroy_compress(&c.info);
    return true;
}

// Bands of this many rows at least, a multiple of the 16 rows of a 4:2:0 MCU: below that the
// threads cost more than they save.
constexpr int righeBanda = 192;
constexpr unsigned bandeMassime = 3;

int bandePer(const Immagine& tela) {
    const unsigned nuclei = std::max(1u, std::thread::hardware_concurrency());
    const int n = static_cast<int>(std::min({bandeMassime, nuclei, unsigned(tela.altezza / righeBanda)}));
    // A restart interval is counted in MCUs, at most 65535 of them.
    const long mcu = long((tela.larghezza + 15) / 16) * (((tela.altezza + 15) / 16 + n - 1) / std::max(n, 1));
    return mcu > 65535 ? 1 : n;
}

// Where a marker segment starts in a picture libjpeg wrote, or the size when it has none.
std::size_t segmento(const std::vector<unsigned char>& jpeg, std::size_t lunghezza, unsigned char marcatore) {
    std::size_t i = 2;
    while (i + 4 <= lunghezza && jpeg[i] == 0xFF) {
        if (jpeg[i + 1] == marcatore) return i;
        i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return lunghezza;
}

}  // namespace

BancoCattura::BancoCattura() = default;

BancoCattura::~BancoCattura() {
    for (auto& f : aiutanti_) f.join();
    if (uscita_) tjFree(uscita_);
    if (compressore_) tjDestroy(compressore_);
}

std::optional<Immagine> BancoCattura::tela(int larghezza, int altezza) {
    if (larghezza < 1 || altezza < 1 || larghezza > latoMassimo || altezza > latoMassimo) return std::nullopt;
    const std::size_t dimensione = std::size_t(larghezza) * std::size_t(altezza) * 4;
    std::shared_ptr<Pixel> libera;
    for (const auto& t : tele_)
        if (t.use_count() == 1 && (!libera || t->dimensione > libera->dimensione)) libera = t;
    if (!libera) {
        libera = std::make_shared<Pixel>();
        if (tele_.size() < teleTenute) tele_.push_back(libera);
    }
    if (libera->dimensione < dimensione) {
        libera->dati.reset();
        libera->dimensione = 0;
        libera->dati.reset(new (std::nothrow) std::uint8_t[dimensione]);
        if (!libera->dati) return std::nullopt;
        libera->dimensione = dimensione;
    }
    std::uint8_t* dati = libera->dati.get();
    return Immagine{larghezza, altezza, larghezza * 4, true,
                    std::shared_ptr<const std::uint8_t>(std::move(libera), dati)};
}

bool BancoCattura::preparaUscita(const Immagine& tela) {
    const unsigned long serve = tjBufSize(tela.larghezza, tela.altezza, TJSAMP_420);
    if (serve == static_cast<unsigned long>(-1) || serve > INT_MAX) return false;
    if (capienza_ >= serve) return true;
    if (uscita_) tjFree(uscita_);
    uscita_ = tjAlloc(static_cast<int>(serve));
    capienza_ = uscita_ ? serve : 0;
    return uscita_ != nullptr;
}

std::optional<BytesJpeg> BancoCattura::codifica(const Immagine& tela, int qualita) {
    if (!compressore_) compressore_ = tjInitCompress();
    if (!compressore_ || !preparaUscita(tela)) return std::nullopt;
    const int formato = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    unsigned long dimensione = capienza_;
    if (tjCompress2(compressore_, tela.pixel.get(), tela.larghezza, tela.passo, tela.altezza, formato, &uscita_,
                    &dimensione, TJSAMP_420, qualita, TJFLAG_NOREALLOC) != 0)
        return std::nullopt;
    return BytesJpeg(uscita_, uscita_ + dimensione);
}

std::optional<BytesJpeg> BancoCattura::codificaARighe(const Immagine& tela, int qualita,
                                                      const std::function<void(int)>& pronte) {
    if (!preparaUscita(tela)) return std::nullopt;
    Compressione c{};
    unsigned long dimensione = 0;
    if (!comprimi(c, tela, qualita, pronte, uscita_, capienza_, dimensione)) return std::nullopt;
    return BytesJpeg(uscita_, uscita_ + dimensione);
}

// Each band is a picture of its own: its entropy-coded data is the restart interval that the
// whole picture would have there, since an interval is coded from its own rows only (the DC
// predictions start again, no row is shared by the subsampling of two bands). The first band
// gives the headers, with the whole height and the restart interval added.
std::optional<BytesJpeg> BancoCattura::codificaABande(const Immagine& tela, int qualita) {
    // Every restart interval but the last has the same number of MCUs: the last band is the
    // shortest.
    const int bande = bandePer(tela);
    const int righe = ((tela.altezza + 15) / 16 + bande - 1) / std::max(bande, 1) * 16;
    const int n = bande < 2 ? 1 : (tela.altezza + righe - 1) / righe;
    if (n < 2) return codifica(tela, qualita);
    bande_.resize(std::size_t(n));
    std::vector<unsigned long> dimensioni(std::size_t(n), 0);
    std::vector<char> riuscite(std::size_t(n), 0);
    const auto banda = [&](int k) {
        const int da = k * righe;
        const int a = k + 1 == n ? tela.altezza : da + righe;
        const Immagine parte{
            tela.larghezza, a - da, tela.passo, tela.alfa,
            std::shared_ptr<const std::uint8_t>(tela.pixel, tela.pixel.get() + std::size_t(da) * tela.passo)};
        auto& uscita = bande_[std::size_t(k)];
        const unsigned long serve = tjBufSize(parte.larghezza, parte.altezza, TJSAMP_420);
        if (serve == static_cast<unsigned long>(-1)) return;
        if (uscita.size() < serve) uscita.resize(serve);
        Compressione c{};
        riuscite[std::size_t(k)] = comprimi(
            c, parte, qualita, [](int) {}, uscita.data(), uscita.size(), dimensioni[std::size_t(k)]);
    };
    // The bands go to whoever takes them first, this thread included: a helper that waits for a
    // core takes none, and the encoding waits only for the bands a helper has begun. A helper
    // that comes late finds none left and touches nothing but the shared counts; it is joined at
    // the next encoding, or when the bank goes.
    struct Turni {
        std::atomic<int> prossima{0};
        std::atomic<int> finite{0};
    };
    const auto turni = std::make_shared<Turni>();
    const auto prendi = [&banda, n](Turni& t) {
        for (int k; (k = t.prossima.fetch_add(1)) < n;) {
            banda(k);
            t.finite.fetch_add(1, std::memory_order_release);
        }
    };
    for (auto& f : aiutanti_) f.join();
    aiutanti_.clear();
    for (int k = 1; k < n; ++k) {
        try {
            aiutanti_.emplace_back([turni, prendi] { prendi(*turni); });
        } catch (const std::system_error&) {
            break;
        }
    }
    prendi(*turni);
    while (turni->finite.load(std::memory_order_acquire) < n) std::this_thread::yield();
    for (const char r : riuscite)
        if (!r) return std::nullopt;
    BytesJpeg esito;
    std::size_t totale = 0;
    for (const auto d : dimensioni) totale += d;
    esito.reserve(totale + 16);
    const auto& prima = bande_[0];
    const std::size_t sos = segmento(prima, dimensioni[0], 0xDA);
    const std::size_t sof = segmento(prima, dimensioni[0], 0xC0);
    if (sos >= dimensioni[0] || sof >= sos) return std::nullopt;
    esito.insert(esito.end(), prima.begin(), prima.begin() + std::ptrdiff_t(sos));
    esito[sof + 5] = static_cast<unsigned char>(tela.altezza >> 8);
    esito[sof + 6] = static_cast<unsigned char>(tela.altezza & 0xFF);
    const unsigned intervallo = unsigned((tela.larghezza + 15) / 16) * unsigned(righe / 16);
    esito.insert(esito.end(), {0xFF, 0xDD, 0x00, 0x04, static_cast<unsigned char>(intervallo >> 8),
                               static_cast<unsigned char>(intervallo & 0xFF)});
    for (int k = 0; k < n; ++k) {
        const auto& b = bande_[std::size_t(k)];
        const std::size_t fine = dimensioni[std::size_t(k)];
        const std::size_t inizio = segmento(b, fine, 0xDA);
        if (inizio >= fine || fine < 2) return std::nullopt;
        const std::size_t dati = inizio + 2 + ((std::size_t(b[inizio + 2]) << 8) | b[inizio + 3]);
        esito.insert(esito.end(), b.begin() + std::ptrdiff_t(k == 0 ? inizio : dati),
                     b.begin() + std::ptrdiff_t(fine - 2));
        if (k + 1 < n) esito.insert(esito.end(), {0xFF, static_cast<unsigned char>(0xD0 + k % 8)});
    }
    esito.insert(esito.end(), {0xFF, 0xD9});
    return esito;
}

}  // namespace controllo
