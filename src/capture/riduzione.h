#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// The weights of one axis: output pixel i covers the source pixels from primo[i], with the
// weights pesi[inizio[i]] to pesi[inizio[i + 1] - 1], which add up to one.
struct Asse {
    int ingresso = 0;
    int uscita = 0;
    std::vector<int> primo;
    std::vector<int> inizio;
    std::vector<std::int32_t> pesi;
};

// What the scaler works with, kept between calls by whoever calls it often: the weights of
// the last sizes it was given and its intermediate row.
struct LavoroRiduzione {
    Asse orizzontale;
    Asse verticale;
    int coppie = 0;  // pairs of source pixels per output pixel along a row
    bool avx2 = false;
    std::vector<std::int16_t> pesiRiga;
    // One intermediate row per thread, with zeros past its end where the last pixels' pairs
    // of weights reach.
    std::vector<std::vector<std::int16_t>> intermedie;
};

// Area averaging at any factor: each output pixel is the mean of the source area it covers,
// the source pixels cut by its edges counted by the fraction that lies inside. Averaging
// premultiplied pixels keeps edges against transparency right; an opaque source gives
// opaque pixels.
void riduci(const Immagine& sorgente, std::uint8_t* destinazione, int passo, int larghezza, int altezza,
            LavoroRiduzione& lavoro);

// The same a few rows at a time, for threads that share the work: the weights and one
// intermediate row for each of `fili` threads, then output rows [da, a) by thread `filo`.
void preparaRiduzione(LavoroRiduzione& lavoro, const Immagine& sorgente, int larghezza, int altezza, int fili);
void riduciRighe(const Immagine& sorgente, std::uint8_t* destinazione, int passo, const LavoroRiduzione& lavoro,
                 int da, int a, int filo);

// Reduction that runs ahead of whoever reads the output rows: helper threads reduce the
// picture onto the canvas a band of rows at a time, in order, and the reader waits only for
// the rows it needs next, reducing them itself when no helper has taken them yet (a
// helper that waits for a core holds up only the band it has taken).
class RiduzioneAnticipata {
public:
    RiduzioneAnticipata(const Immagine& sorgente, const Immagine& tela, LavoroRiduzione& lavoro);
    ~RiduzioneAnticipata();
    RiduzioneAnticipata(const RiduzioneAnticipata&) = delete;
    RiduzioneAnticipata& operator=(const RiduzioneAnticipata&) = delete;

    // Output rows [0, righe) are on the canvas.
    void attendi(int righe);

private:
    bool riduciProssima(int filo);

    const Immagine& sorgente_;
    std::uint8_t* pixel_;
    int passo_;
    int altezza_;
    LavoroRiduzione& lavoro_;
    int bande_;
    int fatte_ = 0;  // bands the reader knows to be done
    std::atomic<int> prossima_{0};
    std::unique_ptr<std::atomic<bool>[]> pronte_;
    std::vector<std::thread> fili_;
};

// The rows copied as they are; an opaque source gives opaque pixels.
void copia(const Immagine& sorgente, std::uint8_t* destinazione, int passo);

}  // namespace controllo
