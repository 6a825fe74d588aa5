#include "platform/x11/testi.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

namespace controllo::x11 {

namespace {

constexpr std::string_view sostituto = "\xEF\xBF\xBD";
constexpr char esc = 0x1B;

void accoda(std::string& utf8, char32_t p) {
    if (p < 0x80) {
        utf8 += static_cast<char>(p);
    } else if (p < 0x800) {
        utf8 += static_cast<char>(0xC0 | (p >> 6));
        utf8 += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (p >> 12));
        utf8 += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (p & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (p >> 18));
        utf8 += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (p & 0x3F));
    }
}

// The C library's converters hold the tables of every national set X names; a byte they
// cannot convert becomes U+FFFD and the conversion goes on after it.
void converti(std::string& utf8, const std::string& codifica, std::string_view byte) {
    if (byte.empty()) return;
    const iconv_t cd = ::iconv_open("UTF-8", codifica.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        utf8 += sostituto;
        return;
    }
    std::string ingresso(byte);
    char* da = ingresso.data();
    std::size_t restano = ingresso.size();
    while (restano > 0) {
        char blocco[256];
        char* a = blocco;
        std::size_t spazio = sizeof blocco;
        const std::size_t esito = ::iconv(cd, &da, &restano, &a, &spazio);
        utf8.append(blocco, static_cast<std::size_t>(a - blocco));
        if (esito != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        utf8 += sostituto;
        ++da;
        --restano;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
}

// A graphic set as X designates it: the final byte of its escape sequence, its size (94 or
// 96 characters) and how many bytes a character takes.
struct Insieme {
    char finale = 'B';
    bool novantasei = false;
    int byte = 1;
    bool operator==(const Insieme&) const = default;
};

constexpr Insieme ascii{'B', false, 1};
constexpr Insieme latino1{'A', true, 1};

// The ISO 8859 part by the final byte of its 96-character set.
const char* iso8859(char finale) {
    switch (finale) {
        case 'B':
            return "ISO-8859-2";
        case 'C':
            return "ISO-8859-3";
        case 'D':
            return "ISO-8859-4";
        case 'F':
            return "ISO-8859-7";
        case 'G':
            return "ISO-8859-6";
        case 'H':
            return "ISO-8859-8";
        case 'L':
            return "ISO-8859-5";
        case 'M':
            return "ISO-8859-9";
        case 'V':
            return "ISO-8859-10";
        case 'Y':
            return "ISO-8859-13";
        case '_':
            return "ISO-8859-14";
        case 'b':
            return "ISO-8859-15";
        case 'f':
            return "ISO-8859-16";
        default:
            return nullptr;
    }
}

// The characters of one set, as 7-bit codes, written out in UTF-8.
void decodifica(std::string& utf8, const Insieme& s, const std::string& codici) {
    if (s.byte == 1 && !s.novantasei) {
        for (unsigned char c : codici) {
            if (s.finale == 'B')
                utf8 += static_cast<char>(c);
            else if (s.finale == 'J')  // JIS X 0201 Roman: ASCII but for the yen sign and the overline
                accoda(utf8, c == 0x5C ? U'\u00A5' : c == 0x7E ? U'\u203E' : char32_t(c));
            else if (s.finale == 'I' && c >= 0x21 && c <= 0x5F)  // JIS X 0201 katakana
                accoda(utf8, U'\uFF61' + (c - 0x21));
            else
                utf8 += sostituto;
        }
        return;
    }
    if (s.byte == 1) {
        if (s.finale == 'A') {
            for (unsigned char c : codici) accoda(utf8, char32_t(c | 0x80));
            return;
        }
        std::string alti;
        for (unsigned char c : codici) alti += static_cast<char>(c | 0x80);
        const char* nome = iso8859(s.finale);
        if (!nome)
            for (std::size_t i = 0; i < codici.size(); ++i) utf8 += sostituto;
        else
            converti(utf8, nome, alti);
        return;
    }
    // The 94 × 94 sets in their EUC form: both bytes with the high bit, JIS X 0212 after SS3.
    const char* nome = s.finale == 'A'                                         ? "GB2312"
                       : s.finale == 'C'                                       ? "EUC-KR"
                       : s.finale == 'B' || s.finale == '@' || s.finale == 'D' ? "EUC-JP"
                                                                               : nullptr;
    std::string euc;
    for (std::size_t i = 0; i + 1 < codici.size(); i += 2) {
        if (s.finale == 'D') euc += '\x8F';
        euc += static_cast<char>(codici[i] | 0x80);
        euc += static_cast<char>(codici[i + 1] | 0x80);
    }
    if (!nome)
        for (std::size_t i = 0; i + 1 < codici.size(); i += 2) utf8 += sostituto;
    else
        converti(utf8, nome, euc);
    if (codici.size() % 2) utf8 += sostituto;
}

// An extended segment names its encoding as the X font registry does ("iso8859-15",
// "big5-0", "koi8-r"); the C library knows most by that name without the "-0".
std::string codificaEstesa(std::string nome) {
    for (auto& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (nome == "iso10646-1") return "UCS-2BE";
    if (nome.starts_with("iso8859-")) return "ISO-8859-" + nome.substr(8);
    if (nome.ends_with("-0")) nome.resize(nome.size() - 2);
    return nome;
}

class Lettore {
public:
    explicit Lettore(std::string_view testo) : t_(testo) {}

    std::string leggi() {
        while (i_ < t_.size()) {
            const auto b = static_cast<unsigned char>(t_[i_]);
            if (b == static_cast<unsigned char>(esc)) {
                fuga();
            } else if (b == 0x9B) {  // CSI: a directionality mark up to ']'
                chiudi();
                salta(']');
            } else if (b >= 0xA0 || (b > 0x20 && b < 0x7F)) {
                const bool destra = b >= 0x80;
                const Insieme& s = destra ? g1_ : g0_;
                if (!(s == corrente_)) chiudi();
                corrente_ = s;
                codici_ += static_cast<char>(b & 0x7F);
                ++i_;
            } else {
                chiudi();
                if (b < 0x80) utf8_ += static_cast<char>(b);
                ++i_;
            }
        }
        chiudi();
        return std::move(utf8_);
    }

private:
    void chiudi() {
        decodifica(utf8_, corrente_, codici_);
        codici_.clear();
    }

    void salta(char fine) {
        while (i_ < t_.size() && t_[i_] != fine) ++i_;
        if (i_ < t_.size()) ++i_;
    }

    // ESC, its intermediate bytes (0x20–0x2F) and its final byte.
    void fuga() {
        chiudi();
        std::size_t j = i_ + 1;
        while (j < t_.size() && t_[j] >= 0x20 && t_[j] <= 0x2F) ++j;
        if (j >= t_.size()) {
            i_ = t_.size();
            return;
        }
        const std::string_view medi = t_.substr(i_ + 1, j - i_ - 1);
        const char finale = t_[j];
        i_ = j + 1;
        if (medi == "(")
            g0_ = {finale, false, 1};
        else if (medi == ")")
            g1_ = {finale, false, 1};
        else if (medi == "-")
            g1_ = {finale, true, 1};
        else if (medi == "$(" || medi == "$")
            g0_ = {finale, false, 2};
        else if (medi == "$)")
            g1_ = {finale, false, 2};
        else if (medi == "%" && finale == 'G')
            utf8Segmento();
        else if (medi == "%/" && finale >= '0' && finale <= '4')
            segmentoEsteso();
        else if (medi.empty() && finale == '[')
            salta(']');
    }

    void utf8Segmento() {
        const auto fine = t_.find("\x1B%@", i_);
        const std::size_t n = (fine == std::string_view::npos ? t_.size() : fine) - i_;
        converti(utf8_, "UTF-8", t_.substr(i_, n));
        i_ = fine == std::string_view::npos ? t_.size() : fine + 3;
    }

    // Two length bytes (each 0x80 plus seven bits), then the encoding's name up to STX and its
    // bytes.
    void segmentoEsteso() {
        if (i_ + 2 > t_.size()) {
            i_ = t_.size();
            return;
        }
        const std::size_t lunghezza = (static_cast<std::size_t>(t_[i_] & 0x7F) << 7) | (t_[i_ + 1] & 0x7F);
        i_ += 2;
        const std::string_view segmento = t_.substr(i_, lunghezza);
        i_ = std::min(t_.size(), i_ + lunghezza);
        const auto stx = segmento.find('\x02');
        if (stx == std::string_view::npos) return;
        converti(utf8_, codificaEstesa(std::string(segmento.substr(0, stx))), segmento.substr(stx + 1));
    }

    std::string_view t_;
    std::size_t i_ = 0;
    Insieme g0_ = ascii, g1_ = latino1, corrente_ = ascii;
    std::string codici_;
    std::string utf8_;
};

}  // namespace

std::string daLatino1(std::string_view testo) {
    std::string utf8;
    utf8.reserve(testo.size());
    for (unsigned char ch : testo) accoda(utf8, ch);
    return utf8;
}

std::string daTestoComposto(std::string_view testo) { return Lettore(testo).leggi(); }

}  // namespace controllo::x11
