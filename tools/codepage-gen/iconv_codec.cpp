#include "iconv_codec.h"

#include <stdexcept>

namespace codepage_gen {

namespace {
const iconv_t kNoCodec = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
// Far more than one short text can grow to.
constexpr std::size_t kOutputRoom = 64;
}  // namespace

TIconvCodec::TIconvCodec(const std::string& to, const std::string& from)
    : codec_(iconv_open(to.c_str(), from.c_str())) {
    if (codec_ == kNoCodec) throw std::runtime_error("iconv cannot convert " + from + " to " + to);
}

TIconvCodec::~TIconvCodec() {
    iconv_close(codec_);
}

std::optional<std::string> TIconvCodec::Convert(std::string_view text) {
    iconv(codec_, nullptr, nullptr, nullptr, nullptr);
    std::string input(text);
    std::string output(kOutputRoom + 4 * text.size(), '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    if (iconv(codec_, &in, &inLeft, &out, &outLeft) == kFailed) return std::nullopt;
    // Stateful code pages hold back a base letter until they see what follows.
    if (iconv(codec_, nullptr, nullptr, &out, &outLeft) == kFailed) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

std::string IconvName(unsigned codePage) {
    return "CP" + std::to_string(codePage);
}

}  // namespace codepage_gen
