// TVELDORDataSet: text between the client's form and the table's. Clients
// speak UTF-8; a table holds text in the code page of its language, and that
// code page is the table's native form. Comparisons of native text follow
// the table's collation (language and sort).
#include "engine/components/veldor_dataset.h"

#include "engine/text/code_page_text.h"
#include "engine/text/collation.h"
#include "engine/text/language_list.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

void CheckConversion(const TTextError& error, std::uint16_t codePage) {
    if (error) throw platform::EDatabaseError(DescribeTextError(error, codePage));
}

// Copies `text` into `dest` of `size` bytes, zero-terminated.
std::size_t CopyOut(const std::string& text, char* dest, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), length);
    dest[length] = '\0';
    return length;
}

}  // namespace

std::uint16_t TVELDORDataSet::NativeCodePage() const {
    CheckActive();
    return GetLanguageCodePage(static_cast<TLanguageID>(cursor_->GetLanguageID()));
}

std::string TVELDORDataSet::AnsiToNative(const std::string& text) const {
    const std::uint16_t codePage = NativeCodePage();
    std::string native;
    CheckConversion(Utf8ToCodePage(text, codePage, native), codePage);
    return native;
}

std::string TVELDORDataSet::NativeToAnsi(const std::string& text) const {
    const std::uint16_t codePage = NativeCodePage();
    std::string utf8;
    CheckConversion(CodePageToUtf8(text, codePage, utf8), codePage);
    return utf8;
}

// Whole characters only: the text is converted one character at a time
// until the next one would not fit.
std::size_t TVELDORDataSet::AnsiToNativeBuf(const char* source, char* dest, std::size_t size) const {
    const std::uint16_t codePage = NativeCodePage();
    const std::string_view text(source);
    std::string native;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        std::string character;
        const TTextError error = Utf8ToCodePage(text.substr(at, length == 0 ? 1 : length), codePage, character);
        if (error) CheckConversion({error.fault, at + error.offset, error.character}, codePage);
        if (size == 0 || native.size() + character.size() > size - 1) break;
        native += character;
        at += length;
    }
    return CopyOut(native, dest, size);
}

// A character cut by the end of the buffer is left out whole.
std::size_t TVELDORDataSet::NativeToAnsiBuf(const char* source, char* dest, std::size_t size) const {
    std::string utf8 = NativeToAnsi(source);
    std::size_t fits = 0;
    while (fits < utf8.size()) {
        const std::size_t length = Utf8SequenceLength(utf8, fits);
        if (length == 0 || size == 0 || fits + length > size - 1) break;
        fits += length;
    }
    utf8.resize(fits);
    return CopyOut(utf8, dest, size);
}

int TVELDORDataSet::NativeCompareStr(const std::string& a, const std::string& b, std::size_t length) const {
    CheckActive();
    return CompareStrings(static_cast<TLanguageID>(cursor_->GetLanguageID()),
                          static_cast<TSortID>(cursor_->GetSortID()), a, b, length, false);
}

int TVELDORDataSet::NativeCompareText(const std::string& a, const std::string& b, std::size_t length) const {
    CheckActive();
    return CompareStrings(static_cast<TLanguageID>(cursor_->GetLanguageID()),
                          static_cast<TSortID>(cursor_->GetSortID()), a, b, length, true);
}

}  // namespace veldor::engine
