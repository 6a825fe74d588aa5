#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/scrittura.h"

namespace controllo {
namespace {

std::string nlohmann(const Valore& v) { return v.dump(-1, ' ', false, Valore::error_handler_t::replace); }

// Whatever the value, the text is the library's own compact dump.
TEST(JsonCompatto, UgualeAlDumpDellaLibreria) {
    std::string lungo(100'003, 'A');
    std::string conVirgolette = lungo;
    conVirgolette[99'990] = '"';
    std::string conControllo = lungo;
    conControllo[17] = '\x01';
    std::string conDel = lungo;
    conDel[8] = '\x7F';
    std::string conBarra = lungo;
    conBarra[40] = '\\';
    std::string conAlto = lungo;
    conAlto[50'000] = '\xFF';
    const Valore valori[] = {
        Valore::object(),
        Valore::array(),
        nullptr,
        true,
        -0.0,
        1e300,
        0.1,
        std::int64_t{-9223372036854775807LL - 1},
        std::uint64_t{18446744073709551615ULL},
        3.0,
        std::nan(""),
        -std::numeric_limits<double>::infinity(),
        1e15,
        1e16,
        0.0001,
        1e-5,
        5e-324,
        std::numeric_limits<double>::max(),
        -1234.5678,
        Valore{{"x", 10.0}, {"larghezza", 119.5}, {"processo", 1042}, {"rotto", std::nan("")}, {"vero", false}},
        "",
        "abc/def",
        "\"",
        "\\",
        "\x01",
        "\x7F",
        "\xC3\xA9",
        "1234567\"",
        "12345678\x1F",
        "Tamrin · prova del controllo",
        std::string("a\x00"
                    "b",
                    3),
        "\xC3\x28 rotto \xFF",
        "tab\tnewline\n\x1F\"\\",
        lungo,
        conVirgolette,
        conControllo,
        conDel,
        conBarra,
        conAlto,
        Valore{{"immagine", lungo},
               {"ok", true},
               {"finestre", {{{"id", "7"}, {"x", 1.5}}, Valore::array()}},
               {"\xE2\x82\xAC chiave", {1, 2, nullptr}},
               {"aa\"b", "\x80"}},
    };
    Valore molti = Valore::array();
    for (int i = 0; i < 3000; ++i)
        molti.push_back(Valore{{"id", std::to_string(i)}, {"x", i / 7.0}, {"titolo", "Documento"}});
    EXPECT_EQ(jsonCompatto(molti), nlohmann(molti));
    for (const auto& v : valori) EXPECT_EQ(jsonCompatto(v), nlohmann(v)) << nlohmann(v).substr(0, 80);
}

}  // namespace
}  // namespace controllo
