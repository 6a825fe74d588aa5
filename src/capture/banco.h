#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "capture/riduzione.h"
#include "platform/piattaforma.h"

namespace controllo {

using BytesJpeg = std::vector<std::uint8_t>;

// What one capture leaves for the next: canvases, the scaler's working row and the JPEG
// encoder with its output buffer. Reusing them spares the allocation, the zeroing and the
// page faults of several megabytes per capture. One per process, kept in the Contesto.
class BancoCattura {
public:
    BancoCattura();
    ~BancoCattura();
    BancoCattura(const BancoCattura&) = delete;
    BancoCattura& operator=(const BancoCattura&) = delete;

    // A canvas (ARGB32, rows of 4 × larghezza bytes) that no picture handed out still uses,
    // with whatever pixels it last held; nothing for a size no canvas can have.
    std::optional<Immagine> tela(int larghezza, int altezza);

    LavoroRiduzione& lavoro() { return lavoro_; }

    // TurboJPEG, 4:2:0, through the one handle; nothing when the encoder fails.
    std::optional<BytesJpeg> codifica(const Immagine& tela, int qualita);
    // The same picture with a restart marker between bands of rows, the bands encoded at once
    // on threads of their own: the bytes libjpeg writes for the whole canvas with a restart
    // interval of one band. A canvas too small to share, or a machine of one core, is encoded
    // as `codifica` does.
    std::optional<BytesJpeg> codificaABande(const Immagine& tela, int qualita);
    // The same bytes as `codifica`, the canvas read a few rows at a time: `pronte(n)` is called before rows
    // [0, n) are read, so that they can still be in the making.
    std::optional<BytesJpeg> codificaARighe(const Immagine& tela, int qualita, const std::function<void(int)>& pronte);

private:
    bool preparaUscita(const Immagine& tela);

    struct Pixel {
        std::unique_ptr<std::uint8_t[]> dati;
        std::size_t dimensione = 0;
    };
    std::vector<std::shared_ptr<Pixel>> tele_;
    std::vector<std::vector<unsigned char>> bande_;  // each band's own picture
    std::vector<std::thread> aiutanti_;              // the last encoding's, done with their bands
    LavoroRiduzione lavoro_;
    void* compressore_ = nullptr;
    unsigned char* uscita_ = nullptr;
    unsigned long capienza_ = 0;
};

}  // namespace controllo
