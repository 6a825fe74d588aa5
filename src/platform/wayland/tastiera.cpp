#include "platform/wayland/tastiera.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/ipc.h"
#include "virtual-keyboard-unstable-v1-client.h"

namespace controllo::wayland {

namespace {

constexpr std::uint32_t formatoXkb = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;
constexpr std::uint32_t scartoXkb = 8;
constexpr std::uint32_t modificatoreInerte = 1u << 5;

std::string esadecimale(Simbolo s) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%x", s);
    return t;
}

int fileDi(const std::string& testo) {
    const int fd = ::memfd_create("controllo-keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const char* p = testo.c_str();
    for (std::size_t resto = testo.size() + 1; resto > 0;) {
        const ssize_t n = ::write(fd, p, resto);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        p += n;
        resto -= static_cast<std::size_t>(n);
    }
    return fd;
}

void entra(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void esce(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void chiave(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void mods(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void ripetizione(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

}  // namespace

std::string marcaDi(std::uint64_t serie) { return "controllo-" + std::to_string(serie); }

Simbolo simboloPer(char32_t punto) {
    if (punto == U'\n' || punto == U'\r') return 0xff0d;
    return xkb_utf32_to_keysym(static_cast<std::uint32_t>(punto));
}

// A key of a letter gives its capital with Shift, as on any keyboard, so that a shortcut
// with Shift reads as it does on the person's own keyboard.
Mappa mappaPer(const std::vector<Simbolo>& simboli, std::uint64_t serie) {
    const std::string nome = "\"" + marcaDi(serie) + "\"";
    std::string codici, simbolo;
    Mappa m;
    for (const auto& mod : tastiModificatori) {
        const auto k = mod.evdev + scartoXkb;
        codici += "<K" + std::to_string(k) + "> = " + std::to_string(k) + ";\n";
        simbolo += "key <K" + std::to_string(k) + "> { [ " + esadecimale(mod.simbolo) + " ] };\n";
        m.tasti[mod.simbolo] = mod.evdev;
    }
    simbolo +=
        "modifier_map Shift { <K9> };\nmodifier_map Control { <K10> };\nmodifier_map Mod1 { <K11> };\n"
        "modifier_map Mod4 { <K12> };\n";
    std::uint32_t evdev = primoTasto;
    for (const Simbolo s : simboli) {
        if (m.tasti.count(s) || evdev >= primoTasto + tastiPerMappa) continue;
        const auto k = evdev + scartoXkb;
        codici += "<K" + std::to_string(k) + "> = " + std::to_string(k) + ";\n";
        const Simbolo maiuscola = xkb_keysym_to_upper(s);
        if (maiuscola != s && xkb_keysym_to_lower(maiuscola) == s)
            simbolo += "key <K" + std::to_string(k) + "> { type = \"TWO_LEVEL\", symbols[Group1] = [ " +
                       esadecimale(s) + ", " + esadecimale(maiuscola) + " ] };\n";
        else
            simbolo += "key <K" + std::to_string(k) + "> { type = \"ONE_LEVEL\", symbols[Group1] = [ " +
                       esadecimale(s) + " ] };\n";
        m.tasti[s] = evdev++;
    }
    m.testo = "xkb_keymap {\nxkb_keycodes " + nome + " {\nminimum = 8;\nmaximum = 255;\n" + codici + "};\nxkb_types " +
              nome +
              " {\nvirtual_modifiers NumLock;\ntype \"ONE_LEVEL\" {\nmodifiers = none;\nlevel_name[Level1] = "
              "\"Any\";\n};\ntype \"TWO_LEVEL\" {\nmodifiers = Shift;\nmap[Shift] = Level2;\nlevel_name[Level1] = "
              "\"Base\";\nlevel_name[Level2] = \"Shift\";\n};\n};\nxkb_compatibility " +
              nome + " {\n};\nxkb_symbols " + nome + " {\n" + simbolo + "};\n};\n";
    return m;
}

std::unique_ptr<TastieraVirtuale> TastieraVirtuale::crea(Connessione& c) {
    if (!c.g.tastiere || !c.g.seat) return nullptr;
    std::unique_ptr<TastieraVirtuale> t(new TastieraVirtuale(c));
    t->tastiera_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.g.tastiere, c.g.seat);
    // A virtual keyboard must have a keymap before its first key; it is sent to no client
    // until the keyboard is used, which is not the person's activity.
    const auto mappa = mappaPer({}, 0);
    const int fd = fileDi(mappa.testo);
    if (fd < 0) return nullptr;
    zwp_virtual_keyboard_v1_keymap(t->tastiera_, formatoXkb, fd, static_cast<std::uint32_t>(mappa.testo.size() + 1));
    ::close(fd);
    t->maschera_ = ~0u;
    if (!c.sincronizza()) return nullptr;
    return t;
}

TastieraVirtuale::~TastieraVirtuale() {
    if (c_.morta()) return;
    rilascia();
    if (propria_) wl_keyboard_release(propria_);
    if (tastiera_) zwp_virtual_keyboard_v1_destroy(tastiera_);
    wl_display_flush(c_.d);
}

void TastieraVirtuale::keymap(void* dati, wl_keyboard*, std::uint32_t formato, int fd, std::uint32_t dimensione) {
    auto* t = static_cast<TastieraVirtuale*>(dati);
    if (formato == formatoXkb && dimensione > 0) {
        void* p = ::mmap(nullptr, dimensione, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            const std::string_view testo(static_cast<const char*>(p), dimensione);
            if (testo.find("\"" + marcaDi(t->serie_) + "\"") != std::string_view::npos) t->arrivata_ = t->serie_;
            ::munmap(p, dimensione);
        }
    }
    ::close(fd);
}

std::optional<std::uint32_t> TastieraVirtuale::tasto(Simbolo s) const {
    const auto it = mappa_.tasti.find(s);
    if (it == mappa_.tasti.end()) return std::nullopt;
    return it->second;
}

// The compositor sends a keyboard's keymap to every client when the keyboard becomes the
// seat's own (here: its modifiers are set) or changes its keymap while it is; the focused
// client reads it before any key sent after it.
bool TastieraVirtuale::carica(const std::vector<Simbolo>& simboli) {
    static const wl_keyboard_listener ascolto = {keymap, entra, esce, chiave, mods, ripetizione};
    if (!propria_ && (c_.g.capacitaSeat & WL_SEAT_CAPABILITY_KEYBOARD) == 0) c_.sincronizza();
    if (!propria_ && (c_.g.capacitaSeat & WL_SEAT_CAPABILITY_KEYBOARD)) {
        propria_ = wl_seat_get_keyboard(c_.g.seat);
        wl_keyboard_add_listener(propria_, &ascolto, this);
    }
    rilascia();
    mappa_ = mappaPer(simboli, ++serie_);
    const int fd = fileDi(mappa_.testo);
    if (fd < 0) return false;
    zwp_virtual_keyboard_v1_keymap(tastiera_, formatoXkb, fd, static_cast<std::uint32_t>(mappa_.testo.size() + 1));
    ::close(fd);
    // Modifiers that stay as they were announce nothing: a lock of Mod3, which no key of the
    // helper's keymaps gives, comes and goes.
    zwp_virtual_keyboard_v1_modifiers(tastiera_, 0, 0, modificatoreInerte, 0);
    zwp_virtual_keyboard_v1_modifiers(tastiera_, 0, 0, 0, 0);
    maschera_ = 0;
    if (!propria_) return c_.sincronizza();
    try {
        return c_.attendi([&] { return arrivata_ == serie_; });
    } catch (const CompositoreMuto&) {
        return false;
    }
}

void TastieraVirtuale::premi(std::uint32_t evdev, bool giu) {
    zwp_virtual_keyboard_v1_key(tastiera_, tempoMs(), evdev,
                                giu ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (giu)
        tenuti_.insert(evdev);
    else
        tenuti_.erase(evdev);
}

// wlroots does not derive a virtual keyboard's modifiers from its keys: they are sent.
void TastieraVirtuale::modificatori(std::uint32_t maschera) {
    if (maschera == maschera_) return;
    zwp_virtual_keyboard_v1_modifiers(tastiera_, maschera, 0, 0, 0);
    maschera_ = maschera;
}

void TastieraVirtuale::rilascia() {
    for (const auto k : std::set(tenuti_)) premi(k, false);
    if (maschera_ != 0 && maschera_ != ~0u) modificatori(0);
    wl_display_flush(c_.d);
}

}  // namespace controllo::wayland
