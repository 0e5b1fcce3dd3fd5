// codepage-gen: writes the engine's code page tables from the C library's
// iconv, for every code page the language list names.
//   codepage-gen <output .cpp file>
#include "iconv_codec.h"

#include "engine/text/language_list.h"

#include <gnu/libc-version.h>

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace codepage_gen;
namespace ve = veldor::engine;

namespace {

constexpr char32_t kUndefined = 0xFFFF;
constexpr char32_t kLastBmp = 0xFFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

struct TComposition {
    char32_t base;
    unsigned mark;
    char32_t character;
    bool operator<(const TComposition& o) const {
        return base != o.base ? base < o.base : mark < o.mark;
    }
};
struct TEncoding {
    char32_t character;
    unsigned bytes[3];
};
// Most bytes one character may be written as.
constexpr std::size_t kMaxSequence = 3;
struct TGenCodePage {
    unsigned number;
    std::vector<char32_t> characters;
    std::vector<TComposition> compositions;
    std::vector<TEncoding> encodings;
};

std::vector<char32_t> FromUtf32(const std::string& bytes) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        auto b = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k]));
        };
        out.push_back(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
    }
    return out;
}

std::string ToUtf32(char32_t c) {
    std::string out(4, '\0');
    for (int k = 0; k < 4; ++k) out[k] = static_cast<char>((c >> (8 * k)) & 0xFF);
    return out;
}

std::string Hex(char32_t c) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
        << static_cast<unsigned>(c);
    return out.str();
}

// The one character of a byte, kUndefined when iconv refuses it.
char32_t ByteCharacter(TIconvCodec& decode, unsigned byte) {
    auto text = decode.Convert(std::string(1, static_cast<char>(byte)));
    if (!text) return kUndefined;
    auto chars = FromUtf32(*text);
    if (chars.size() != 1 || chars[0] > kLastBmp)
        throw std::runtime_error("byte " + std::to_string(byte) + " is not one BMP character");
    return chars[0];
}

// Follows every byte with every byte that could be a mark, and every
// sequence that composes with a further mark, as iconv reads them.
void AddCompositions(TIconvCodec& decode, TGenCodePage& page) {
    std::set<TComposition> found;
    std::vector<std::pair<std::string, char32_t>> pending;
    for (unsigned byte = 0; byte < 256; ++byte)
        if (page.characters[byte] != kUndefined)
            pending.push_back({std::string(1, static_cast<char>(byte)), page.characters[byte]});
    while (!pending.empty()) {
        auto [sequence, character] = pending.back();
        pending.pop_back();
        for (unsigned mark = 0; mark < 256; ++mark) {
            if (page.characters[mark] == kUndefined) continue;
            auto text = decode.Convert(sequence + static_cast<char>(mark));
            if (!text) throw std::runtime_error("a sequence of defined bytes was refused");
            auto chars = FromUtf32(*text);
            if (chars.size() != 1) continue;
            TComposition composition{character, mark, chars[0]};
            auto [at, added] = found.insert(composition);
            if (!added && at->character != chars[0])
                throw std::runtime_error("a composition depends on more than its base character");
            if (added) pending.push_back({sequence + static_cast<char>(mark), chars[0]});
        }
    }
    page.compositions.assign(found.begin(), found.end());
}

void AddEncodings(TIconvCodec& encode, TGenCodePage& page) {
    for (char32_t c = 0; c <= kLastBmp; ++c) {
        if (c >= kFirstSurrogate && c <= kLastSurrogate) continue;
        auto bytes = encode.Convert(ToUtf32(c));
        if (!bytes || bytes->empty()) continue;
        if (bytes->size() > kMaxSequence)
            throw std::runtime_error("character " + Hex(c) + " takes more than three bytes");
        TEncoding encoding{c, {0, 0, 0}};
        for (std::size_t k = 0; k < bytes->size(); ++k)
            encoding.bytes[k] = static_cast<unsigned char>((*bytes)[k]);
        page.encodings.push_back(encoding);
    }
}

TGenCodePage Generate(unsigned number) {
    TGenCodePage page{number, {}, {}, {}};
    TIconvCodec decode("UTF-32LE", IconvName(number));
    TIconvCodec encode(IconvName(number), "UTF-32LE");
    for (unsigned byte = 0; byte < 256; ++byte)
        page.characters.push_back(ByteCharacter(decode, byte));
    AddCompositions(decode, page);
    AddEncodings(encode, page);
    return page;
}

void WritePage(std::ostream& out, const TGenCodePage& page) {
    const std::string n = std::to_string(page.number);
    out << "// Code page " << n << "\n";
    out << "constexpr char16_t kCharacters" << n << "[256] = {\n";
    for (unsigned byte = 0; byte < 256; ++byte)
        out << (byte % 8 == 0 ? "    " : " ") << Hex(page.characters[byte]) << ","
            << (byte % 8 == 7 ? "\n" : "");
    out << "};\n";
    if (!page.compositions.empty()) {
        out << "constexpr TCodePageComposition kCompositions" << n << "[] = {\n";
        for (const auto& c : page.compositions)
            out << "    {" << Hex(c.base) << ", " << Hex(c.mark) << ", " << Hex(c.character)
                << "},\n";
        out << "};\n";
    }
    out << "constexpr TCodePageEncoding kEncodings" << n << "[] = {\n";
    for (const auto& e : page.encodings)
        out << "    {" << Hex(e.character) << ", " << Hex(e.bytes[0]) << ", " << Hex(e.bytes[1])
            << ", " << Hex(e.bytes[2]) << "},\n";
    out << "};\n\n";
}

void WriteSource(std::ostream& out, const std::vector<TGenCodePage>& pages) {
    out << "// Generated by tools/codepage-gen from the iconv of GNU libc "
        << gnu_get_libc_version() << ". Do not edit:\n"
        << "// change the generator and run it again.\n"
        << "// clang-format off\n"
        << "#include \"engine/text/code_page_table.h\"\n\n"
        << "#include <algorithm>\n\n"
        << "namespace veldor::engine {\nnamespace {\n\n";
    for (const auto& page : pages) WritePage(out, page);
    out << "constexpr TCodePageTable kTables[] = {\n";
    for (const auto& page : pages) {
        const std::string n = std::to_string(page.number);
        out << "    {" << n << ", kCharacters" << n << ", "
            << (page.compositions.empty() ? "{}" : "kCompositions" + n) << ", kEncodings" << n
            << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const TCodePageTable> CodePageTables() {\n    return kTables;\n}\n\n"
        << "const TCodePageTable* FindCodePageTable(std::uint16_t number) {\n"
        << "    auto found = std::find_if(std::begin(kTables), std::end(kTables),\n"
        << "                              [number](const TCodePageTable& t) { return t.number == "
           "number; });\n"
        << "    return found == std::end(kTables) ? nullptr : found;\n}\n\n"
        << "}  // namespace veldor::engine\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: codepage-gen <output .cpp file>\n";
        return 2;
    }
    try {
        std::set<unsigned> numbers;
        for (const auto& language : ve::GetLanguageConstants()) numbers.insert(language.codePage);
        std::vector<TGenCodePage> pages;
        for (unsigned number : numbers) pages.push_back(Generate(number));
        std::ofstream out(argv[1]);
        WriteSource(out, pages);
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "codepage-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
