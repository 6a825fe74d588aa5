#include "platform/x11/proprietari.h"

#include <optional>

#include <xcb/res.h>

namespace controllo::x11 {

namespace {

std::uint32_t baseDi(const Connessione& x, xcb_window_t finestra) {
    return finestra & ~xcb_get_setup(x.c)->resource_id_mask;
}

ProprietarioX daXres(Connessione& x, xcb_res_query_client_ids_cookie_t cookie) {
    const auto r = risposta<xcb_res_query_client_ids_reply_t>(x, cookie);
    ProprietarioX p;
    if (!r) return p;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        const auto maschera = it.data->spec.mask;
        if (maschera & XCB_RES_CLIENT_ID_MASK_CLIENT_XID) p.cliente = it.data->spec.client;
        if ((maschera & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4) {
            const auto pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
            if (pid > 0) p.pid = pid;
        }
    }
    return p;
}

}  // namespace

// The attributes are asked after the owner: a window that still exists then existed when its
// owner was asked, so the answer is not that of a later client that took the id's range.
std::vector<ProprietarioX> proprietari(Connessione& x, const std::vector<xcb_window_t>& finestre) {
    std::vector<std::optional<xcb_res_query_client_ids_cookie_t>> chiesti;
    std::vector<xcb_get_window_attributes_cookie_t> esistenze;
    chiesti.reserve(finestre.size());
    esistenze.reserve(finestre.size());
    for (const auto f : finestre) {
        const xcb_res_client_id_spec_t chiesta{
            f, XCB_RES_CLIENT_ID_MASK_CLIENT_XID | XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        chiesti.push_back(x.estensioni.xres ? std::optional(xcb_res_query_client_ids(x.c, 1, &chiesta)) : std::nullopt);
        esistenze.push_back(xcb_get_window_attributes(x.c, f));
    }
    std::vector<ProprietarioX> esito;
    esito.reserve(finestre.size());
    for (std::size_t i = 0; i < finestre.size(); ++i) {
        ProprietarioX p = chiesti[i] ? daXres(x, *chiesti[i]) : ProprietarioX{};
        if (p.cliente == 0) p.cliente = baseDi(x, finestre[i]);
        if (!risposta<xcb_get_window_attributes_reply_t>(x, esistenze[i])) p = ProprietarioX{};
        esito.push_back(p);
    }
    return esito;
}

ProprietarioX proprietarioDi(Connessione& x, xcb_window_t finestra) { return proprietari(x, {finestra}).front(); }

bool stessoProgramma(const ProprietarioX& a, const ProprietarioX& b) {
    if (a.cliente == 0 || b.cliente == 0) return false;
    return a.cliente == b.cliente || (a.pid > 0 && a.pid == b.pid);
}

}  // namespace controllo::x11
