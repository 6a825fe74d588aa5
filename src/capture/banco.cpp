#include "capture/banco.h"

#include <turbojpeg.h>

#include <bit>
#include <climits>
#include <new>

namespace controllo {

namespace {

// cairo's own limit on a side, which the ring drawing needs.
constexpr int latoMassimo = 32767;
// A composition and the output canvas are in use together.
constexpr std::size_t teleTenute = 2;

}  // namespace

BancoCattura::BancoCattura() = default;

BancoCattura::~BancoCattura() {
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

std::optional<BytesJpeg> BancoCattura::codifica(const Immagine& tela, int qualita) {
    if (!compressore_) compressore_ = tjInitCompress();
    if (!compressore_) return std::nullopt;
    const unsigned long serve = tjBufSize(tela.larghezza, tela.altezza, TJSAMP_420);
    if (serve == static_cast<unsigned long>(-1) || serve > INT_MAX) return std::nullopt;
    if (capienza_ < serve) {
        if (uscita_) tjFree(uscita_);
        uscita_ = tjAlloc(static_cast<int>(serve));
        capienza_ = uscita_ ? serve : 0;
        if (!uscita_) return std::nullopt;
    }
    const int formato = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    unsigned long dimensione = capienza_;
    if (tjCompress2(compressore_, tela.pixel.get(), tela.larghezza, tela.passo, tela.altezza, formato, &uscita_,
                    &dimensione, TJSAMP_420, qualita, TJFLAG_NOREALLOC) != 0)
        return std::nullopt;
    return BytesJpeg(uscita_, uscita_ + dimensione);
}

}  // namespace controllo
