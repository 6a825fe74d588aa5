#include "platform/x11/tasti.h"

#include <algorithm>
#include <cstdarg>

// The XCB header of XKB names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace controllo::x11 {

using linuxcomune::nessunSimbolo;
using linuxcomune::simboloDi;

namespace {

// The keys that reach the higher levels, in the order they are tried.
constexpr Simbolo simboliLivello[] = {XKB_KEY_Shift_L, XKB_KEY_ISO_Level3_Shift, XKB_KEY_ISO_Level5_Shift,
                                      XKB_KEY_Mode_switch};

bool tastierino(Simbolo s) { return s >= XKB_KEY_KP_Space && s <= XKB_KEY_KP_Equal; }

void silenzio(xkb_context*, xkb_log_level, const char*, va_list) {}

struct LiberaStato {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using Stato = std::unique_ptr<xkb_state, LiberaStato>;

// A state of the map with the locks and the group given and the keys given held.
Stato statoCon(xkb_keymap* mappa, StatoTastiera stato, const std::vector<xcb_keycode_t>& tenuti) {
    Stato s(xkb_state_new(mappa));
    if (!s) return s;
    xkb_state_update_mask(s.get(), 0, 0, stato.bloccati, 0, 0, stato.gruppo);
    for (const auto k : tenuti) xkb_state_update_key(s.get(), k, XKB_KEY_DOWN);
    return s;
}

// Every combination of the level keys the map has, fewest keys first.
std::vector<std::vector<xcb_keycode_t>> combinazioni(xkb_keymap* mappa, StatoTastiera stato) {
    std::vector<xcb_keycode_t> livelli;
    const auto base = statoCon(mappa, {0, stato.gruppo}, {});
    for (const Simbolo s : simboliLivello)
        for (auto k = xkb_keymap_min_keycode(mappa); base && k <= xkb_keymap_max_keycode(mappa); ++k)
            if (xkb_state_key_get_one_sym(base.get(), k) == s) {
                livelli.push_back(static_cast<xcb_keycode_t>(k));
                break;
            }
    std::vector<std::vector<xcb_keycode_t>> tutte;
    for (unsigned scelta = 0; scelta < (1u << livelli.size()); ++scelta) {
        std::vector<xcb_keycode_t> c;
        for (std::size_t i = 0; i < livelli.size(); ++i)
            if (scelta & (1u << i)) c.push_back(livelli[i]);
        tutte.push_back(std::move(c));
    }
    std::stable_sort(tutte.begin(), tutte.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return tutte;
}

// What each key gives with each combination held: the first key with the fewest level
// keys wins for every keysym. `nelGruppo` leaves out the combinations that switch the group
// (Mode_switch): a shortcut held with one would reach the program in another group, with a
// modifier it did not ask for.
template <class Registra>
void percorri(xkb_keymap* mappa, StatoTastiera stato, bool nelGruppo, Registra registra) {
    for (const auto& tenuti : combinazioni(mappa, stato)) {
        const auto s = statoCon(mappa, stato, tenuti);
        if (!s) continue;
        if (nelGruppo && xkb_state_serialize_layout(s.get(), XKB_STATE_LAYOUT_EFFECTIVE) != stato.gruppo) continue;
        for (auto k = xkb_keymap_min_keycode(mappa); k <= xkb_keymap_max_keycode(mappa); ++k) {
            if (std::find(tenuti.begin(), tenuti.end(), k) != tenuti.end()) continue;
            const Simbolo simbolo = xkb_state_key_get_one_sym(s.get(), k);
            if (simbolo != nessunSimbolo) registra(simbolo, Posto{static_cast<xcb_keycode_t>(k), tenuti});
        }
    }
}

}  // namespace

MappaTasti MappaTasti::leggi(Connessione& x) {
    const auto* setup = xcb_get_setup(x.c);
    MappaTasti m;
    m.minimo = setup->min_keycode;
    m.massimo = setup->max_keycode;
    const auto cookie = xcb_get_keyboard_mapping(x.c, m.minimo, static_cast<std::uint8_t>(m.massimo - m.minimo + 1));
    const auto cookieMod = xcb_get_modifier_mapping(x.c);
    const auto r = risposta<xcb_get_keyboard_mapping_reply_t>(x, cookie);
    const auto mod = risposta<xcb_get_modifier_mapping_reply_t>(x, cookieMod);
    if (r) {
        m.perCodice = r->keysyms_per_keycode;
        const auto* s = xcb_get_keyboard_mapping_keysyms(r.get());
        m.simboli.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(r.get()));
    }
    if (mod) {
        const auto* k = xcb_get_modifier_mapping_keycodes(mod.get());
        for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(mod.get()); ++i)
            if (k[i]) m.modificatori.insert(k[i]);
    }
    return m;
}

Simbolo MappaTasti::simbolo(xcb_keycode_t codice, int colonna) const {
    if (codice < minimo || colonna >= perCodice) return nessunSimbolo;
    const std::size_t i = std::size_t(codice - minimo) * std::size_t(perCodice) + std::size_t(colonna);
    return i < simboli.size() ? simboli[i] : nessunSimbolo;
}

bool MappaTasti::libero(xcb_keycode_t codice) const {
    for (int c = 0; c < perCodice; ++c)
        if (simbolo(codice, c) != nessunSimbolo) return false;
    return true;
}

std::unique_ptr<Tastiera> Tastiera::apri(Connessione& x) {
    std::uint8_t base = 0;
    if (!xkb_x11_setup_xkb_extension(x.c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base, nullptr))
        return nullptr;
    std::unique_ptr<Tastiera> t(new Tastiera());
    t->eventoBase_ = base;
    t->dispositivo_ = xkb_x11_get_core_keyboard_device_id(x.c);
    t->contesto_ = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (t->dispositivo_ < 0 || !t->contesto_) return nullptr;
    xkb_context_set_log_fn(t->contesto_, silenzio);
    // A client that speaks XKB gets no core MappingNotify: it asks for XKB's own.
    const std::uint16_t mappe = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t parti = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                                XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS;
    xcb_xkb_select_events(x.c, static_cast<xcb_xkb_device_spec_t>(t->dispositivo_), mappe, 0, mappe, parti, parti,
                          nullptr);
    t->rileggiMappa(x);
    if (!t->mappa_) return nullptr;
    return t;
}

Tastiera::~Tastiera() {
    if (mappa_) xkb_keymap_unref(mappa_);
    if (contesto_) xkb_context_unref(contesto_);
}

void Tastiera::rileggiMappa(Connessione& x) {
    auto* nuova = xkb_x11_keymap_new_from_device(contesto_, x.c, dispositivo_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!nuova) return;
    if (mappa_) xkb_keymap_unref(mappa_);
    mappa_ = nuova;
    caratteri_.clear();
    rileggiStato(x);
}

void Tastiera::rileggiStato(Connessione& x) {
    const Stato s(xkb_x11_state_new_from_device(mappa_, x.c, dispositivo_));
    if (!s) return;
    const StatoTastiera ora{xkb_state_serialize_mods(s.get(), XKB_STATE_MODS_LOCKED),
                            xkb_state_serialize_layout(s.get(), XKB_STATE_LAYOUT_EFFECTIVE)};
    if (ora == stato_ && !caratteri_.empty()) return;
    stato_ = ora;
    indicizza();
}

void Tastiera::indicizza() {
    caratteri_.clear();
    tasti_.clear();
    percorri(mappa_, stato_, false, [&](Simbolo s, const Posto& p) {
        if (tastierino(s)) return;
        if (const char32_t punto = xkb_keysym_to_utf32(s)) caratteri_.emplace(punto, p);
    });
    percorri(mappa_, {0, stato_.gruppo}, true, [&](Simbolo s, const Posto& p) { tasti_.emplace(s, p); });
    const auto massimo = xkb_keymap_max_keycode(mappa_);
    semplici_.assign(massimo + 1, false);
    multimediali_.assign(massimo + 1, false);
    for (auto k = xkb_keymap_min_keycode(mappa_); k <= massimo; ++k) {
        const auto livelli = xkb_keymap_num_levels_for_key(mappa_, k, 0);
        semplici_[k] = xkb_keymap_num_layouts_for_key(mappa_, k) <= 1 && livelli <= 2;
        bool multimediale = livelli > 0;
        for (xkb_level_index_t l = 0; l < livelli; ++l) {
            const xkb_keysym_t* simboli = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(mappa_, k, 0, l, &simboli);
            for (int i = 0; i < n; ++i)
                multimediale = multimediale && simboli[i] >= 0x10080000 && simboli[i] < 0x10090000;
        }
        multimediali_[k] = multimediale;
    }
}

bool Tastiera::multimediale(xcb_keycode_t codice) const {
    return codice < multimediali_.size() && multimediali_[codice];
}

std::optional<Posto> Tastiera::carattere(char32_t punto) const {
    const auto it = caratteri_.find(punto);
    if (it == caratteri_.end()) return std::nullopt;
    return it->second;
}

std::optional<Posto> Tastiera::tasto(Simbolo s) const {
    const auto it = tasti_.find(s);
    if (it == tasti_.end()) return std::nullopt;
    return it->second;
}

bool Tastiera::semplice(xcb_keycode_t codice) const { return codice < semplici_.size() && semplici_[codice]; }

// In each run the spare keycodes come first, then the borrowed ones.
std::vector<std::vector<xcb_keycode_t>> gruppiLiberi(const MappaTasti& mappa, const Tastiera& tastiera) {
    std::vector<std::vector<xcb_keycode_t>> gruppi(1), prestiti(1);
    for (int k = mappa.minimo; k <= mappa.massimo; ++k) {
        const auto codice = static_cast<xcb_keycode_t>(k);
        if (mappa.libero(codice)) {
            gruppi.back().push_back(codice);
        } else if (!tastiera.semplice(codice)) {
            gruppi.emplace_back();
            prestiti.emplace_back();
        } else if (tastiera.multimediale(codice) && !mappa.modificatori.count(codice)) {
            prestiti.back().push_back(codice);
        }
    }
    for (std::size_t i = 0; i < gruppi.size(); ++i)
        gruppi[i].insert(gruppi[i].end(), prestiti[i].begin(), prestiti[i].end());
    std::erase_if(gruppi, [](const auto& g) { return g.empty(); });
    std::stable_sort(gruppi.begin(), gruppi.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return gruppi;
}

namespace {

// A case pair shares one key, lower case first, so that Caps Lock and Shift work on it as
// on any letter.
std::pair<Simbolo, Simbolo> coppiaDi(Simbolo s) {
    const Simbolo minuscola = xkb_keysym_to_lower(s), maiuscola = xkb_keysym_to_upper(s);
    if (minuscola != maiuscola) return {minuscola, maiuscola};
    return {s, s};
}

std::vector<Simbolo> colonne(const MappaTasti& m, xcb_keycode_t codice) {
    std::vector<Simbolo> c;
    for (int i = 0; i < m.perCodice; ++i) c.push_back(m.simbolo(codice, i));
    return c;
}

// One change per group: from its first to its last key in `voci`, the keys in between, and
// those `voci` leaves empty, written as the original map has them.
std::vector<Modifica> modificheDi(const MappaTasti& originale, const std::vector<std::vector<xcb_keycode_t>>& gruppi,
                                  const std::map<xcb_keycode_t, std::pair<Simbolo, Simbolo>>& voci) {
    std::vector<Modifica> esito;
    for (const auto& g : gruppi) {
        const auto [minimo, massimo] = std::minmax_element(g.begin(), g.end());
        const auto primo = voci.lower_bound(*minimo);
        if (primo == voci.end() || primo->first > *massimo) continue;
        auto ultimo = voci.upper_bound(*massimo);
        --ultimo;
        Modifica m{primo->first, {}};
        for (int k = primo->first; k <= ultimo->first; ++k) {
            const auto codice = static_cast<xcb_keycode_t>(k);
            auto c = colonne(originale, codice);
            if (const auto v = voci.find(codice); v != voci.end() && v->second.first != nessunSimbolo) {
                std::fill(c.begin(), c.end(), nessunSimbolo);
                c[0] = v->second.first;
                c[1] = v->second.second;
            }
            m.simboli.insert(m.simboli.end(), c.begin(), c.end());
        }
        esito.push_back(std::move(m));
    }
    return esito;
}

}  // namespace

void Digitazione::prepara(Connessione& x, Tastiera& tastiera, const std::vector<char32_t>& testo,
                          const Attesa& attendi) {
    testo_ = testo;
    cursore_ = 0;
    for (const char32_t p : testo_)
        if (!raggiungibile(tastiera, p)) return lega(x, tastiera, 0, attendi);
}

bool Digitazione::raggiungibile(const Tastiera& tastiera, char32_t punto) const {
    const auto p = tastiera.carattere(punto);
    return p && !usati_.count(p->codice) && simboloDi(punto) != nessunSimbolo;
}

std::optional<Posto> Digitazione::posto(Connessione& x, Tastiera& tastiera, char32_t punto, const Attesa& attendi) {
    if (cursore_ >= testo_.size() || testo_[cursore_] != punto) {
        testo_ = {punto};
        cursore_ = 0;
    }
    const std::size_t qui = cursore_++;
    if (const auto p = tastiera.carattere(punto)) return p;
    if (simboloDi(punto) == nessunSimbolo) return std::nullopt;
    lega(x, tastiera, qui, attendi);
    return tastiera.carattere(punto);
}

void Digitazione::lega(Connessione& x, Tastiera& tastiera, std::size_t da, const Attesa& attendi) {
    if (!originale_) {
        originale_ = MappaTasti::leggi(x);
        gruppi_ = gruppiLiberi(*originale_, tastiera);
    }
    std::vector<xcb_keycode_t> liberi;
    for (const auto& g : gruppi_) liberi.insert(liberi.end(), g.begin(), g.end());
    if (liberi.empty() || originale_->perCodice < 2) return;
    std::map<xcb_keycode_t, std::pair<Simbolo, Simbolo>> voci;
    std::set<Simbolo> scelti;
    for (std::size_t i = da; i < testo_.size() && voci.size() < liberi.size(); ++i) {
        const Simbolo s = simboloDi(testo_[i]);
        if (s == nessunSimbolo || raggiungibile(tastiera, testo_[i])) continue;
        const auto coppia = coppiaDi(s);
        if (scelti.insert(coppia.first).second) voci[liberi[voci.size()]] = coppia;
    }
    if (voci.empty()) return;
    if (!usati_.empty()) attendi(attesaRipristinoUs);
    for (const auto& [codice, coppia] : voci) usati_.insert(codice);
    scrivi(x, modificheDi(*originale_, gruppi_, voci));
    x.sincronizza();
    tastiera.rileggiMappa(x);
}

void Digitazione::rivedi(Connessione& x) {
    if (!originale_) return;
    auto fresca = MappaTasti::leggi(x);
    if (fresca.perCodice == originale_->perCodice && fresca.minimo == originale_->minimo &&
        fresca.simboli.size() == originale_->simboli.size())
        for (const auto k : usati_)
            for (int c = 0; c < fresca.perCodice; ++c) {
                const std::size_t i = std::size_t(k - fresca.minimo) * std::size_t(fresca.perCodice) + std::size_t(c);
                fresca.simboli[i] = originale_->simboli[i];
            }
    else
        return;
    originale_ = std::move(fresca);
}

void Digitazione::scrivi(Connessione& x, const std::vector<Modifica>& modifiche) {
    for (const auto& m : modifiche) {
        const auto quanti = static_cast<std::uint8_t>(m.simboli.size() / std::size_t(originale_->perCodice));
        xcb_change_keyboard_mapping(x.c, quanti, m.primo, static_cast<std::uint8_t>(originale_->perCodice),
                                    m.simboli.data());
        ++modificheFatte_;
    }
}

void Digitazione::ripristina(Connessione& x, const Attesa& attendi) {
    if (usati_.empty()) return;
    try {
        attendi(attesaRipristinoUs);
    } catch (const ServerMuto&) {
    }
    std::map<xcb_keycode_t, std::pair<Simbolo, Simbolo>> voci;
    for (const auto k : usati_) voci[k] = {nessunSimbolo, nessunSimbolo};
    scrivi(x, modificheDi(*originale_, gruppi_, voci));
    x.sincronizza();
    usati_.clear();
    originale_.reset();
    gruppi_.clear();
}

}  // namespace controllo::x11
