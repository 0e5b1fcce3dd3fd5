// One iconv conversion (from one encoding to another), reset before every
// text so each conversion starts in the initial shift state.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace codepage_gen {

class TIconvCodec {
public:
    TIconvCodec(const std::string& to, const std::string& from);
    ~TIconvCodec();
    TIconvCodec(const TIconvCodec&) = delete;
    TIconvCodec& operator=(const TIconvCodec&) = delete;

    // The whole text converted and flushed; nothing when iconv refuses any
    // of it (an illegal or incomplete sequence).
    std::optional<std::string> Convert(std::string_view text);

private:
    iconv_t codec_;
};

// The iconv name of a Windows code page.
std::string IconvName(unsigned codePage);

}  // namespace codepage_gen
