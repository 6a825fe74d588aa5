#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

namespace {

// Light tints, so that windows without a picture of their own tell apart from each other.
constexpr std::uint32_t tinte[] = {0xDCE6F5FF, 0xF5E3D0FF, 0xDDF0DCFF, 0xEEDDF2FF, 0xF2F0D5FF, 0xD6EFEFFF};

// Rows of a small 5 × 7 alphabet, one bit per pixel from the left.
constexpr std::uint8_t glifi[][7] = {
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x08, 0x08, 0x1E, 0x08, 0x08, 0x09, 0x06}, {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E},
};
constexpr int rigaTesto = 12;
constexpr int passoGlifo = 6;
constexpr int margine = 12;

std::uint32_t premoltiplicato(std::uint32_t rgba) {
    const std::uint32_t a = rgba & 0xFF;
    const auto canale = [&](int spostamento) { return ((rgba >> spostamento) & 0xFF) * a / 255; };
    return (a << 24) | (canale(24) << 16) | (canale(16) << 8) | canale(8);
}

std::uint32_t mescola(std::uint32_t n) {
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    return n ^ (n >> 16);
}

struct Pixel {
    int larghezza;
    int altezza;
    std::uint32_t* p;
    void metti(int x, int y, std::uint32_t v) const {
        if (x >= 0 && y >= 0 && x < larghezza && y < altezza) p[static_cast<std::size_t>(y) * larghezza + x] = v;
    }
};

void scacchi(const Pixel& px, std::uint32_t primo, std::uint32_t secondo, int lato) {
    lato = std::max(lato, 1);
    for (int y = 0; y < px.altezza; ++y)
        for (int x = 0; x < px.larghezza; ++x) px.metti(x, y, ((x / lato + y / lato) % 2) ? secondo : primo);
}

void glifo(const Pixel& px, int x0, int y0, std::uint32_t quale, std::uint32_t inchiostro) {
    const auto& righe = glifi[quale % std::size(glifi)];
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (righe[r] & (0x10 >> c)) px.metti(x0 + c, y0 + r, inchiostro);
}

// Lines of words of varying length, in paragraphs: detail like a page of text.
void testo(const Pixel& px, std::uint32_t inchiostro, std::uint32_t seme) {
    for (std::uint32_t riga = 0; margine + (riga + 1) * rigaTesto <= static_cast<std::uint32_t>(px.altezza); ++riga) {
        if (mescola(seme + riga) % 9 == 0) continue;
        const int fine = px.larghezza - margine - static_cast<int>(mescola(seme ^ riga) % 200);
        int x = margine;
        for (std::uint32_t parola = 0; x + passoGlifo <= fine; ++parola) {
            const std::uint32_t h = mescola(seme + riga * 7919 + parola);
            for (std::uint32_t g = 0; g < 2 + h % 8 && x + passoGlifo <= fine; ++g, x += passoGlifo)
                glifo(px, x, margine + static_cast<int>(riga) * rigaTesto, mescola(h + g), inchiostro);
            x += passoGlifo;
        }
    }
}

Immagine nuoviPixel(int larghezza, int altezza, std::uint32_t*& pixel) {
    const auto n = static_cast<std::size_t>(larghezza) * static_cast<std::size_t>(altezza);
    auto* dati = new std::uint32_t[n];
    pixel = dati;
    return Immagine{larghezza, altezza, larghezza * 4, true,
                    std::shared_ptr<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(dati),
                                                        [dati](const std::uint8_t*) { delete[] dati; })};
}

std::optional<std::uint32_t> numeroFinestra(const Valore& d) {
    const auto n = d.is_object() ? d.find(chiaveNumero) : d.end();
    if (n == d.end() || !n->is_number()) return std::nullopt;
    const double v = n->get<double>();
    if (!(v >= 0 && v <= 4294967295.0) || v != std::floor(v)) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

const Valore* finestraElencata(const Modello& m, std::uint32_t finestra) {
    if (!m.finestre.elenco || !m.finestre.elenco->is_array()) return nullptr;
    for (const auto& d : *m.finestre.elenco)
        if (numeroFinestra(d) == finestra) return &d;
    return nullptr;
}

double misura(const Valore& finestra, const char* chiave) {
    const auto b = finestra.find(chiaveBounds);
    if (b == finestra.end() || !b->is_object()) return 1;
    const auto v = b->find(chiave);
    return v != b->end() && v->is_number() ? v->get<double>() : 1;
}

int lato(double punti) { return static_cast<int>(std::clamp(std::round(punti), 1.0, 20000.0)); }

const CatturaFinestra* voce(const Modello& m, std::uint32_t finestra) {
    for (const auto& c : m.catture.finestre)
        if (c.finestra == finestra) return &c;
    return nullptr;
}

// The picture a service delivers for a window, made once and kept.
std::optional<Immagine> immagineDi(Modello& m, std::uint32_t finestra, bool screenCaptureKit) {
    const auto chiave = std::make_pair(finestra, screenCaptureKit);
    if (const auto fatta = m.catture.fatte.find(chiave); fatta != m.catture.fatte.end()) return fatta->second;
    const CatturaFinestra* c = voce(m, finestra);
    const Valore* elencata = finestraElencata(m, finestra);
    if (!c && !elencata) return std::nullopt;
    const Figura figura = c && screenCaptureKit && c->figuraScreenCaptureKit ? *c->figuraScreenCaptureKit
                          : c                                                ? c->figura
                                                                             : Figura{};
    const int w = figura.larghezza.value_or(elencata ? lato(misura(*elencata, latoLarghezza)) : 1);
    const int h = figura.altezza.value_or(elencata ? lato(misura(*elencata, latoAltezza)) : 1);
    return m.catture.fatte[chiave] = disegnaFigura(figura, w, h, finestra);
}

std::vector<std::uint32_t> finestreCondivisibili(const Modello& m) {
    std::vector<std::uint32_t> numeri;
    if (!m.finestre.elenco || !m.finestre.elenco->is_array()) return numeri;
    for (const auto& d : *m.finestre.elenco) {
        const auto numero = numeroFinestra(d);
        if (!numero) continue;
        const CatturaFinestra* c = voce(m, *numero);
        if (!c || c->screenCaptureKit != EsitoScreenCaptureKit::esclusa) numeri.push_back(*numero);
    }
    return numeri;
}

}  // namespace

Immagine disegnaFigura(const Figura& figura, int larghezza, int altezza, std::uint32_t finestra) {
    if (figura.png) return *figura.png;
    std::uint32_t* p = nullptr;
    Immagine immagine = nuoviPixel(larghezza, altezza, p);
    const Pixel px{larghezza, altezza, p};
    const std::uint32_t fondo = premoltiplicato(figura.colore.value_or(tinte[finestra % std::size(tinte)]));
    const std::uint32_t inchiostro = premoltiplicato(figura.inchiostro);
    if (figura.motivo == Motivo::scacchi) {
        scacchi(px, fondo, inchiostro, figura.lato);
        return immagine;
    }
    std::fill(p, p + static_cast<std::size_t>(larghezza) * altezza, fondo);
    if (figura.motivo == Motivo::testo) testo(px, inchiostro, mescola(finestra));
    return immagine;
}

std::optional<std::uint32_t> coloreDaTesto(const std::string& testo) {
    if ((testo.size() != 7 && testo.size() != 9) || testo[0] != '#') return std::nullopt;
    std::uint32_t valore = 0;
    const auto [fine, errore] = std::from_chars(testo.data() + 1, testo.data() + testo.size(), valore, 16);
    if (errore != std::errc{} || fine != testo.data() + testo.size()) return std::nullopt;
    return testo.size() == 7 ? (valore << 8) | 0xFF : valore;
}

std::optional<Immagine> Desktop::immagineFinestra(std::uint32_t finestra) {
    if (modello.registra) modello.catture.richiesteServer.push_back(finestra);
    const CatturaFinestra* c = voce(modello, finestra);
    if (c && !c->server) return std::nullopt;
    return immagineDi(modello, finestra, false);
}

bool Desktop::versioneAlmeno(int maggiore, int minore, int correzione) {
    const auto& v = modello.catture.versione;
    return std::tie(v.maggiore, v.minore, v.correzione) >= std::tie(maggiore, minore, correzione);
}

void Desktop::contenutoCondivisibile(CompletamentoContenuto fatto) {
    ++modello.catture.richiesteContenuto;
    std::optional<ContenutoCondivisibile> contenuto;
    std::optional<std::string> errore = modello.catture.erroreContenuto;
    if (!errore && !modello.catture.senzaContenuto) contenuto = ContenutoCondivisibile{finestreCondivisibili(modello)};
    altroFilo([fatto = std::move(fatto), contenuto = std::move(contenuto), errore = std::move(errore)] {
        fatto(contenuto, errore);
    });
}

void Desktop::catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                              CompletamentoCattura fatto) {
    if (modello.registra) modello.catture.richiesteScreenCaptureKit.push_back({finestra, configurazione});
    const CatturaFinestra* c = voce(modello, finestra);
    const auto esito = c ? c->screenCaptureKit : EsitoScreenCaptureKit::immagine;
    std::optional<Immagine> immagine;
    std::optional<std::string> errore;
    if (esito == EsitoScreenCaptureKit::errore) errore = c->erroreScreenCaptureKit;
    if (esito == EsitoScreenCaptureKit::immagine) immagine = immagineDi(modello, finestra, true);
    altroFilo([fatto = std::move(fatto), immagine = std::move(immagine), errore = std::move(errore)] {
        fatto(immagine, errore);
    });
}

namespace {

std::uint32_t coloreScenario(const Valore& voce, const char* chiave, const std::string& dove,
                             std::uint32_t altrimenti) {
    const auto testo = testoScenario(voce, chiave, dove);
    if (!testo) return altrimenti;
    const auto colore = coloreDaTesto(*testo);
    if (!colore) scenarioErrato(dove + "." + chiave, "serve un colore \"#rrggbb\" o \"#rrggbbaa\"");
    return *colore;
}

std::optional<int> latoScenario(const Valore& voce, const char* chiave, const std::string& dove) {
    const auto n = numeroScenario(voce, chiave, dove);
    if (!n) return std::nullopt;
    if (!(*n >= 1 && *n <= 20000) || *n != std::floor(*n))
        scenarioErrato(dove + "." + chiave, "serve un intero da 1 a 20000");
    return static_cast<int>(*n);
}

Motivo motivoScenario(const Valore& voce, const std::string& dove) {
    const auto testo = testoScenario(voce, "motivo", dove);
    if (!testo || *testo == "tinta") return Motivo::tinta;
    if (*testo == "scacchi") return Motivo::scacchi;
    if (*testo == "testo") return Motivo::testo;
    scenarioErrato(dove + ".motivo", "serve \"tinta\", \"scacchi\" o \"testo\"");
}

Immagine pngScenario(const std::string& file, const std::string& dove) {
    cairo_surface_t* letta = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(letta) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(letta);
        scenarioErrato(dove + ".png", "non riesco a leggere il PNG " + file);
    }
    const int w = cairo_image_surface_get_width(letta);
    const int h = cairo_image_surface_get_height(letta);
    std::uint32_t* p = nullptr;
    Immagine immagine = nuoviPixel(w, h, p);
    cairo_surface_t* copia = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p),
                                                                 CAIRO_FORMAT_ARGB32, w, h, immagine.passo);
    cairo_t* cr = cairo_create(copia);
    cairo_set_source_surface(cr, letta, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(copia);
    cairo_surface_destroy(letta);
    return immagine;
}

Figura figuraDa(const Valore& voce, const LettoreScenario& lettore, const std::string& dove) {
    Figura f;
    f.motivo = motivoScenario(voce, dove);
    if (voce.contains("colore")) f.colore = coloreScenario(voce, "colore", dove, 0);
    f.inchiostro = coloreScenario(voce, "inchiostro", dove, f.inchiostro);
    f.lato = latoScenario(voce, "lato", dove).value_or(f.lato);
    f.larghezza = latoScenario(voce, "larghezza", dove);
    f.altezza = latoScenario(voce, "altezza", dove);
    if (auto png = testoScenario(voce, "png", dove)) f.png = pngScenario(lettore.percorso(*png), dove);
    return f;
}

void screenCaptureKitDa(const Valore& voce, const LettoreScenario& lettore, const std::string& dove,
                        CatturaFinestra& c) {
    const auto it = voce.find("screenCaptureKit");
    if (it == voce.end() || it->is_null()) return;
    const std::string qui = dove + ".screenCaptureKit";
    if (it->is_object() && it->contains("errore")) {
        c.screenCaptureKit = EsitoScreenCaptureKit::errore;
        c.erroreScreenCaptureKit = testoScenario(*it, "errore", qui).value_or("");
    } else if (it->is_object()) {
        c.figuraScreenCaptureKit = figuraDa(*it, lettore, qui);
    } else if (*it == "esclusa") {
        c.screenCaptureKit = EsitoScreenCaptureKit::esclusa;
    } else if (*it == "niente") {
        c.screenCaptureKit = EsitoScreenCaptureKit::niente;
    } else if (*it != "immagine") {
        scenarioErrato(qui, "serve \"immagine\", \"esclusa\", \"niente\", {\"errore\": ...} o una figura");
    }
}

CatturaFinestra catturaDa(const Valore& voce, const LettoreScenario& lettore, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    const auto numero = numeroScenario(voce, "finestra", dove);
    if (!numero || !(*numero >= 0 && *numero <= 4294967295.0) || *numero != std::floor(*numero))
        scenarioErrato(dove + ".finestra", "serve il numero della finestra");
    CatturaFinestra c;
    c.finestra = static_cast<std::uint32_t>(*numero);
    c.figura = figuraDa(voce, lettore, dove);
    c.server = booleanoScenario(voce, "server", dove).value_or(true);
    screenCaptureKitDa(voce, lettore, dove, c);
    return c;
}

Versione versioneDa(const std::string& testo) {
    int parti[3] = {0, 0, 0};
    const char* p = testo.data();
    const char* fine = testo.data() + testo.size();
    for (int i = 0; i < 3 && p < fine; ++i) {
        const auto [dopo, errore] = std::from_chars(p, fine, parti[i]);
        if (errore != std::errc{} || parti[i] < 0 || (dopo != fine && *dopo != '.'))
            scenarioErrato("sistema", "serve una versione come \"14.2.1\"");
        p = dopo == fine ? fine : dopo + 1;
    }
    if (p != fine || testo.empty() || testo.back() == '.')
        scenarioErrato("sistema", "serve una versione come \"14.2.1\"");
    return {parti[0], parti[1], parti[2]};
}

}  // namespace

void leggiCatture(const Valore& scenario, const LettoreScenario& lettore, Catture& catture) {
    if (auto sistema = testoScenario(scenario, "sistema", "scenario")) catture.versione = versioneDa(*sistema);
    const auto it = scenario.find("catture");
    if (it == scenario.end() || it->is_null()) return;
    if (!it->is_object()) scenarioErrato("catture", "serve un oggetto");
    catture.erroreContenuto = testoScenario(*it, "erroreContenuto", "catture");
    catture.senzaContenuto = booleanoScenario(*it, "senzaContenuto", "catture").value_or(false);
    const auto finestre = it->find("finestre");
    if (finestre == it->end() || finestre->is_null()) return;
    if (!finestre->is_array()) scenarioErrato("catture.finestre", "serve un elenco");
    for (std::size_t i = 0; i < finestre->size(); ++i)
        catture.finestre.push_back(catturaDa((*finestre)[i], lettore, "catture.finestre[" + std::to_string(i) + "]"));
}

}  // namespace controllo::simulata
