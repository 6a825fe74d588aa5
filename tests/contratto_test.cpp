#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/simulata/desktop.h"
#include "platform/wayland/wayland.h"
#include "platform/x11/x11.h"
#include "wayland_supporto.h"
#include "x11_supporto.h"

// The same cases against every backend: what the core relies on from the seam.
namespace controllo::prova {

namespace {

constexpr int tipoSpostamento = static_cast<int>(TipoEvento::spostamento);

// Two programs, each with one window: A at the front, B behind it.
struct BancoSimulato {
    // The reference platform's event state counts the helper's own events too.
    static constexpr bool contaEventiPropri = true;

    static simulata::Modello modello() {
        simulata::Modello m;
        m.programmi = {simulata::Programma{Applicazione{.pid = 10, .eseguibile = "/usr/bin/contratto-a"}},
                       simulata::Programma{Applicazione{.pid = 11, .eseguibile = "/usr/bin/contratto-b"}}};
        m.frontale = 10;
        m.finestre.elenco = Valore::array({finestra(1, 10, "Contratto A", 40), finestra(2, 11, "Contratto B", 420)});
        m.lanci = {simulata::Lancio{.percorso = "/usr/bin/avviabile"}};
        return m;
    }

    static Valore finestra(std::uint32_t numero, std::int32_t pid, const std::string& titolo, double x) {
        return Valore{{chiaveNumero, numero},
                      {chiavePid, pid},
                      {chiaveBounds, {{latoX, x}, {latoY, 40}, {latoLarghezza, 300}, {latoAltezza, 200}}},
                      {chiaveAlfa, 1},
                      {chiaveLivello, 0},
                      {chiaveTitolo, titolo},
                      {chiaveProprietario, titolo}};
    }

    std::string pronto() const { return ""; }
    Piattaforma& piattaforma() { return desktop; }
    std::int32_t pidA() const { return 10; }
    std::int32_t pidB() const { return 11; }
    std::string avviabile() const { return "/usr/bin/avviabile"; }
    std::vector<xcb_keysym_t> mappaTasti() const { return {}; }
    void personaMuove() { desktop.modello.eventi.persona.push_back({tipoSpostamento, desktop.modello.orologio}); }
    bool attendi(const std::function<bool()>& condizione) { return condizione(); }

    simulata::Desktop desktop{modello()};
};

// The same two programs as real X clients under a window manager.
struct BancoX11 {
    static constexpr bool contaEventiPropri = false;

    BancoX11() {
        if (!display.pronto()) return;
        a = display.cliente("Contratto A", 40, 40, 300, 200, 0x3366cc);
        b = display.cliente("Contratto B", 420, 40, 300, 200, 0x33cc66);
        p = x11::PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true});
        vista = std::make_unique<VistaX>(display.nome());
        if (p) prova::attendi([&] { return p->elencoFinestre().value_or(Valore::array()).size() == 2; });
    }

    std::string pronto() const {
        if (!display.pronto()) return display.guasto();
        if (!p) return "the X11 backend could not open " + display.nome();
        if (p->elencoFinestre().value_or(Valore::array()).size() != 2)
            return "the window manager did not list the two clients within 5 s";
        return "";
    }
    Piattaforma& piattaforma() { return *p; }
    std::int32_t pidA() const { return a.pid; }
    std::int32_t pidB() const { return b.pid; }
    std::string avviabile() const { return "/bin/true"; }
    std::vector<xcb_keysym_t> mappaTasti() const { return vista->mappa(); }
    void personaMuove() { display.persona("muovi", 700, 600); }
    bool attendi(const std::function<bool()>& condizione) { return prova::attendi(condizione); }

    DisplayVirtuale display;
    DisplayVirtuale::Cliente a, b;
    std::unique_ptr<x11::PiattaformaX11> p;
    std::unique_ptr<VistaX> vista;
};

// The same two programs as foot terminals on a headless sway, floating where the X11 clients
// stand. The idle protocol counts the helper's own virtual devices; the person is a second
// backend's virtual pointer on the same seat.
struct BancoWayland {
    static constexpr bool contaEventiPropri = true;

    BancoWayland()
        : sway("1280x800",
               "default_border none\ndefault_floating_border none\n"
               "for_window [title=\"^Contratto A$\"] floating enable, resize set 300 200, move position 40 40\n"
               "for_window [title=\"^Contratto B$\"] floating enable, resize set 300 200, move position 420 40\n") {
        if (!sway.pronto()) return;
        a = sway.foot("Contratto A");
        b = sway.foot("Contratto B");
        p = wayland::PiattaformaWayland::apri(sway.socketWayland(), {.verificaSpecchio = true}, sway.socketIpc());
        persona = wayland::PiattaformaWayland::apri(sway.socketWayland(), {}, sway.socketIpc());
        if (p) prova::attendi([&] { return quadrate(); });
    }

    // sway lays a new window out first and floats it a moment later.
    bool quadrate() {
        const Valore elenco = p->elencoFinestre().value_or(Valore::array());
        if (elenco.size() != 2) return false;
        for (const auto& f : elenco)
            if (f[chiaveBounds][latoLarghezza] != 300 || f[chiaveBounds][latoAltezza] != 200) return false;
        return true;
    }

    std::string pronto() {
        if (!sway.pronto()) return sway.guasto();
        if (!a.finestra || !b.finestra) return "sway did not show the two foot terminals within 5 s";
        if (!p || !persona) return "the Wayland backend could not open " + sway.socketWayland();
        if (!p->completa()) return "headless sway lacks a protocol the backend needs: " + p->messaggioAccessibilita();
        if (!quadrate()) return "sway did not float the two terminals at 300x200 within 5 s";
        return "";
    }
    Piattaforma& piattaforma() { return *p; }
    std::int32_t pidA() const { return a.pid; }
    std::int32_t pidB() const { return b.pid; }
    std::string avviabile() const { return "/bin/true"; }
    // The person's keymap is another keyboard's, which the helper never touches.
    std::vector<xcb_keysym_t> mappaTasti() const { return {}; }
    void personaMuove() {
        if (const auto e = persona->eventoMouse(std::nullopt, TipoEvento::spostamento, {700, 600}, pulsanteSinistro))
            persona->posta(*e);
    }
    bool attendi(const std::function<bool()>& condizione) { return prova::attendi(condizione); }

    SwayVirtuale sway;
    SwayVirtuale::Cliente a, b;
    std::unique_ptr<wayland::PiattaformaWayland> p, persona;
};

template <typename Banco>
class ContrattoPiattaforma : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string motivo = banco.pronto();
        ASSERT_EQ(motivo, "");
    }

    Piattaforma& p() { return banco.piattaforma(); }

    // The indices of the two programs' windows in the listing, front to back.
    std::pair<int, int> posti() {
        const Valore elenco = p().elencoFinestre().value_or(Valore::array());
        int a = -1, b = -1;
        for (int i = 0; i < static_cast<int>(elenco.size()); ++i) {
            if (elenco[i][chiavePid] == banco.pidA()) a = i;
            if (elenco[i][chiavePid] == banco.pidB()) b = i;
        }
        return {a, b};
    }

    Banco banco;
};

using Backend = ::testing::Types<BancoSimulato, BancoX11, BancoWayland>;

class NomeBackend {
public:
    template <typename T>
    static std::string GetName(int) {
        if (std::is_same_v<T, BancoSimulato>) return "Simulata";
        return std::is_same_v<T, BancoX11> ? "X11" : "Wayland";
    }
};

TYPED_TEST_SUITE(ContrattoPiattaforma, Backend, NomeBackend);

// Counts the calls of a completion handler, whichever thread makes them.
class Conteggio {
public:
    CompletamentoApertura gestore() {
        return [this](std::optional<std::string> errore) {
            const std::lock_guard blocco(mutex_);
            ++chiamate_;
            errore_ = std::move(errore);
            cambiato_.notify_all();
        };
    }
    int dopo(std::chrono::milliseconds attesa) {
        std::unique_lock blocco(mutex_);
        cambiato_.wait_for(blocco, std::chrono::seconds(5), [&] { return chiamate_ > 0; });
        blocco.unlock();
        std::this_thread::sleep_for(attesa);
        blocco.lock();
        return chiamate_;
    }
    std::optional<std::string> errore() {
        const std::lock_guard blocco(mutex_);
        return errore_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cambiato_;
    int chiamate_ = 0;
    std::optional<std::string> errore_;
};

TYPED_TEST(ContrattoPiattaforma, ALaunchHandlerRunsExactlyOnce) {
    struct Caso {
        std::string percorso;
        bool riesce;
    };
    for (const Caso& caso : {Caso{this->banco.avviabile(), true}, Caso{"/non/esiste/contratto", false}}) {
        SCOPED_TRACE(caso.percorso);
        Conteggio conteggio;
        this->p().apriApplicazione(caso.percorso, conteggio.gestore());
        EXPECT_EQ(conteggio.dopo(std::chrono::milliseconds(200)), 1);
        EXPECT_EQ(conteggio.errore().has_value(), !caso.riesce);
        if (const auto e = conteggio.errore()) {
            EXPECT_FALSE(e->empty());
        }
    }
}

TYPED_TEST(ContrattoPiattaforma, APostedMoveIsWhereThePointerIsRead) {
    for (const Punto punto : {Punto{123, 77}, Punto{600, 500}}) {
        const auto evento = this->p().eventoMouse(std::nullopt, TipoEvento::spostamento, punto, pulsanteSinistro);
        ASSERT_TRUE(evento);
        this->p().posta(*evento);
        EXPECT_EQ(this->p().posizionePuntatore(), punto);
    }
}

TYPED_TEST(ContrattoPiattaforma, ThePersonsEventsCountAndTheHelpersOwnAsTheBackendSays) {
    Piattaforma& p = this->p();
    const double prima = p.secondiDallUltimoEvento(TipoEvento::spostamento);
    EXPECT_GT(prima, 0.65);
    p.posta(*p.eventoMouse(std::nullopt, TipoEvento::spostamento, Punto{300, 300}, pulsanteSinistro));
    p.dormi(50'000);
    const double dopoIlProprio = p.secondiDallUltimoEvento(TipoEvento::spostamento);
    if (TypeParam::contaEventiPropri)
        EXPECT_LT(dopoIlProprio, 0.65);
    else
        EXPECT_GT(dopoIlProprio, 0.65);
    this->banco.personaMuove();
    EXPECT_TRUE(this->banco.attendi([&] { return p.secondiDallUltimoEvento(TipoEvento::spostamento) < 0.65; }));
}

TYPED_TEST(ContrattoPiattaforma, ActivationChangesTheFrontmostProgramAndTheStacking) {
    Piattaforma& p = this->p();
    for (const std::int32_t pid : {this->banco.pidB(), this->banco.pidA(), this->banco.pidB()}) {
        p.attivaApplicazione(pid);
        EXPECT_TRUE(this->banco.attendi([&] { return p.frontale() == pid; })) << pid;
        const auto [a, b] = this->posti();
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(pid == this->banco.pidA(), a < b);
    }
}

TYPED_TEST(ContrattoPiattaforma, TheWindowListHasWhatTheInventoryReads) {
    const Valore elenco = this->p().elencoFinestre().value_or(Valore::array());
    ASSERT_EQ(elenco.size(), 2u) << elenco.dump();
    for (const auto& f : elenco) {
        SCOPED_TRACE(f.dump());
        EXPECT_TRUE(f[chiaveNumero].is_number_unsigned());
        EXPECT_TRUE(f[chiavePid].is_number_integer());
        EXPECT_EQ(f[chiaveLivello], 0);
        EXPECT_EQ(f[chiaveAlfa], 1);
        EXPECT_TRUE(f[chiaveTitolo].get<std::string>().starts_with("Contratto "));
        EXPECT_TRUE(f[chiaveProprietario].is_string());
        const auto& b = f[chiaveBounds];
        EXPECT_EQ(b[latoLarghezza], 300);
        EXPECT_EQ(b[latoAltezza], 200);
    }
}

TYPED_TEST(ContrattoPiattaforma, AWindowsPictureHasTheWindowsSize) {
    for (const auto& f : this->p().elencoFinestre().value_or(Valore::array())) {
        const std::uint32_t numero = f[chiaveNumero];
        const auto immagine = this->p().immagineFinestra(numero);
        ASSERT_TRUE(immagine) << f.dump();
        EXPECT_EQ(immagine->larghezza, f[chiaveBounds][latoLarghezza]);
        EXPECT_EQ(immagine->altezza, f[chiaveBounds][latoAltezza]);
        EXPECT_GE(immagine->passo, 4 * immagine->larghezza);
        EXPECT_TRUE(immagine->pixel);
    }
}

// After the helper's own keys and buttons nothing counts as held; an executable runs itself.
TYPED_TEST(ContrattoPiattaforma, TheHelpersOwnInputIsNotHeldAndAnExecutableNamesNoOtherProgram) {
    Piattaforma& p = this->p();
    for (const TipoEvento tipo : {TipoEvento::sinistroGiu, TipoEvento::sinistroSu})
        p.posta(*p.eventoMouse(std::nullopt, tipo, Punto{200, 150}, pulsanteSinistro));
    for (const bool giu : {true, false}) {
        auto evento = p.eventoTastiera(std::nullopt, 0x7A, giu);
        ASSERT_TRUE(evento);
        p.posta(*evento);
    }
    EXPECT_FALSE(p.personaTiene());
    EXPECT_FALSE(p.programmaAvviato(this->banco.avviabile()));
}

TYPED_TEST(ContrattoPiattaforma, TypingCharactersTheLayoutLacksLeavesTheKeyMapAsItWas) {
    Piattaforma& p = this->p();
    p.attivaApplicazione(this->banco.pidA());
    ASSERT_TRUE(this->banco.attendi([&] { return p.frontale() == this->banco.pidA(); }));
    const auto prima = this->banco.mappaTasti();
    const std::vector<std::u16string> caratteri = {u"€", u"ж", u"猫", u"a"};
    p.preparaDigitazione(caratteri);
    for (const auto& c : caratteri)
        for (const bool giu : {true, false}) {
            auto evento = p.eventoTastiera(std::nullopt, 0, giu);
            ASSERT_TRUE(evento);
            evento->unicode = c;
            p.posta(*evento);
        }
    p.concludiDigitazione();
    // A backend may put the map back once the reply is out, as the request loop lets it.
    p.dopoRisposta();
    EXPECT_EQ(this->banco.mappaTasti(), prima);
}

}  // namespace

}  // namespace controllo::prova
