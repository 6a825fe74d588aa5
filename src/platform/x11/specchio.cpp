#include "platform/x11/specchio.h"

#include <optional>
#include <set>

namespace controllo::x11 {

namespace {

template <typename Evento>
Udito udito(const xcb_generic_event_t& e) {
    const auto& v = reinterpret_cast<const Evento&>(e);
    return {v.event, v.window};
}

}  // namespace

bool Specchio::tratta(const Connessione& x, const xcb_generic_event_t& e) {
    switch (e.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            if (p.window != x.radice) {
                if (!proprietaLetta(x, p.atom)) return false;
                sporche_.insert(p.window);
                return true;
            }
            if (p.atom == x.ewmh._NET_CLIENT_LIST) return elenco_ = true;
            if (p.atom == x.ewmh._NET_ACTIVE_WINDOW) return attiva_ = true;
            return false;
        }
        case XCB_CONFIGURE_NOTIFY:
            return struttura(x, udito<xcb_configure_notify_event_t>(e));
        case XCB_MAP_NOTIFY:
            return struttura(x, udito<xcb_map_notify_event_t>(e));
        case XCB_UNMAP_NOTIFY:
            return struttura(x, udito<xcb_unmap_notify_event_t>(e));
        case XCB_DESTROY_NOTIFY: {
            const auto evento = udito<xcb_destroy_notify_event_t>(e);
            senzaCornice_.insert(evento.finestra);  // its id may come back as another window
            return struttura(x, evento);
        }
        case XCB_GRAVITY_NOTIFY:
            return struttura(x, udito<xcb_gravity_notify_event_t>(e));
        case XCB_CIRCULATE_NOTIFY:
            return struttura(x, udito<xcb_circulate_notify_event_t>(e));
        case XCB_CREATE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_create_notify_event_t&>(e);
            senzaCornice_.insert(c.window);
            return struttura(x, {c.parent, c.window});
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& r = reinterpret_cast<const xcb_reparent_notify_event_t&>(e);
            senzaCornice_.insert(r.window);
            albero_ = true;
            return struttura(x, {r.event, r.window});
        }
        case XCB_CLIENT_MESSAGE:
            return false;
        default:
            dimentica();
            return true;
    }
}

// The root hears of its children, a watched window of itself.
bool Specchio::struttura(const Connessione& x, Udito evento) {
    if (evento.da == x.radice) {
        albero_ = true;
        attributiSporchi_.insert(evento.finestra);
        corniciSporche_.insert(evento.finestra);
    } else {
        sporche_.insert(evento.finestra);
    }
    return true;
}

bool Specchio::daAggiornare() const {
    return tutto_ || albero_ || elenco_ || attiva_ || !attributiSporchi_.empty() || !corniciSporche_.empty() ||
           !sporche_.empty() || !senzaCornice_.empty();
}

void Specchio::dimentica() { tutto_ = true; }

void Specchio::svuota() {
    pulisci();
    tutto_ = false;
    scansione_ = Scansione{};
    indice_.clear();
    figli_.clear();
    attributi_.clear();
    clienti_.clear();
    cornici_.clear();
    lette_.clear();
    riletti_.clear();
}

const Scansione& Specchio::aggiornato(Connessione& x) {
    riletti_.clear();
    if (!daAggiornare()) return scansione_;
    if (tutto_) {
        svuota();
        albero_ = elenco_ = attiva_ = true;
    }
    auto anticipati = leggiRadice(x);
    const std::set<xcb_window_t> figli(figli_.begin(), figli_.end());
    leggiAttributi(x, figli, std::move(anticipati));
    Radice r{.figli = figli_, .clienti = clienti_, .gestore = gestore_, .cornici = corniciAttuali(x, figli)};
    for (auto f : figli_) r.attributi.push_back(attributi_[f]);
    leggiFinestre(x, ordinate(r));
    pulisci();
    return scansione_;
}

const FinestraX* Specchio::finestra(xcb_window_t id) const {
    const auto i = indice_.find(id);
    return i == indice_.end() ? nullptr : &scansione_.finestre[i->second];
}

// The root's properties and children and the attributes of the children the events named go
// in one round trip; the server answers them in order, so they tell of one moment.
std::unordered_map<xcb_window_t, AttributiRadice> Specchio::leggiRadice(Connessione& x) {
    std::optional<xcb_get_property_cookie_t> attiva, clienti;
    std::optional<xcb_query_tree_cookie_t> albero;
    if (attiva_) attiva = chiediProprieta(x, x.radice, x.ewmh._NET_ACTIVE_WINDOW);
    if (albero_) albero = xcb_query_tree(x.c, x.radice);
    if (elenco_) clienti = chiediProprieta(x, x.radice, x.ewmh._NET_CLIENT_LIST);
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> chiesti;
    for (auto f : attributiSporchi_) chiesti.emplace_back(f, xcb_get_window_attributes(x.c, f));
    if (attiva) {
        const auto a = leggiProprieta(x, *attiva).valori32();
        scansione_.attiva = a.empty() ? 0 : a[0];
    }
    if (albero) figli_ = figliDa(x, *albero);
    if (clienti) clienti_ = elencoClientiDa(x, *clienti, gestore_);
    scansione_.gestore = gestore_;
    std::unordered_map<xcb_window_t, AttributiRadice> anticipati;
    for (const auto& [f, cookie] : chiesti) anticipati.emplace(f, attributiDa(x, cookie));
    return anticipati;
}

// The attributes of the children an event named, and of any child not seen before.
void Specchio::leggiAttributi(Connessione& x, const std::set<xcb_window_t>& figli,
                              std::unordered_map<xcb_window_t, AttributiRadice> anticipati) {
    std::erase_if(attributi_, [&](const auto& a) { return !figli.count(a.first); });
    std::vector<xcb_window_t> daLeggere;
    for (auto f : figli_) {
        if (const auto a = anticipati.find(f); a != anticipati.end())
            attributi_[f] = a->second;
        else if (!attributi_.count(f))
            daLeggere.push_back(f);
    }
    const auto letti = attributi(x, daLeggere);
    for (std::size_t i = 0; i < daLeggere.size(); ++i) attributi_[daLeggere[i]] = letti[i];
}

// A client keeps its frame until it is reparented or the frame leaves the root; the others
// are watched before their walk up, so that a reparenting after it is heard of.
std::map<xcb_window_t, xcb_window_t> Specchio::corniciAttuali(Connessione& x, const std::set<xcb_window_t>& figli) {
    std::map<xcb_window_t, xcb_window_t> esito;
    std::vector<xcb_window_t> daCercare;
    for (auto c : clienti_) {
        const auto nota = cornici_.find(c);
        if (figli.count(c))
            esito[c] = c;
        else if (nota != cornici_.end() && !senzaCornice_.count(c) && figli.count(nota->second))
            esito[c] = nota->second;
        else
            daCercare.push_back(c);
    }
    for (auto c : daCercare) osserva(x, c);
    esito.merge(cornici(x, daCercare, figli, std::set<xcb_window_t>(clienti_.begin(), clienti_.end())));
    cornici_.clear();
    cornici_.insert(esito.begin(), esito.end());
    return esito;
}

void Specchio::leggiFinestre(Connessione& x, const std::vector<FinestraX>& basi) {
    std::vector<FinestraX> daLeggere;
    for (const auto& b : basi) {
        const auto l = lette_.find(b.id);
        const bool valida = l != lette_.end() && !sporche_.count(b.id) && !corniciSporche_.count(b.cornice) &&
                            l->second.cornice == b.cornice && l->second.gestita == b.gestita;
        if (!valida) daLeggere.push_back(b);
    }
    for (const auto& b : daLeggere) lette_.erase(b.id);
    for (auto& f : descrivi(x, daLeggere)) {
        riletti_.push_back(f.pid);
        lette_[f.id] = std::move(f);
    }
    scansione_.finestre.clear();
    indice_.clear();
    for (const auto& b : basi) {
        const auto l = lette_.find(b.id);
        if (l == lette_.end()) continue;  // gone: left out, and looked for again next time
        scansione_.finestre.push_back(l->second);
        indice_.emplace(b.id, scansione_.finestre.size() - 1);
    }
    std::erase_if(lette_, [&](const auto& l) { return !indice_.count(l.first); });
}

void Specchio::pulisci() {
    tutto_ = albero_ = elenco_ = attiva_ = false;
    attributiSporchi_.clear();
    corniciSporche_.clear();
    sporche_.clear();
    senzaCornice_.clear();
}

}  // namespace controllo::x11
