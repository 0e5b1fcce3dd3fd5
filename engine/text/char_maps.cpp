// Character maps: the byte values in collating order, built once per
// (language, sort) and cached.
#include "engine/text/char_maps.h"

#include "engine/text/collation.h"

#include <algorithm>
#include <numeric>

namespace veldor::engine {
namespace {

// The cache starts with room for this many maps.
constexpr std::size_t kCharMapsCapacity = 255;

}  // namespace

TCharMap BuildCharMap(TLanguageID language, TSortID sort) {
    TCharMap map;
    std::iota(map.begin(), map.end(), 0);
    if (language == kLanguageAnsiStandard) return map;
    TLocaleID locale = MakeLocaleID(language, sort);
    // Stable, so characters that compare equal keep their byte order.
    std::stable_sort(map.begin(), map.end(), [locale](std::uint8_t a, std::uint8_t b) {
        return CompareChar(locale, static_cast<char>(a), static_cast<char>(b)) < 0;
    });
    return map;
}

TLanguageCharMapsList::TLanguageCharMapsList() {
    maps_.reserve(kCharMapsCapacity);
}

const TCharMap& TLanguageCharMapsList::GetCharMap(TLanguageID language, TSortID sort) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : maps_) {
        if (entry->language == language && entry->sort == sort) return entry->map;
    }
    maps_.push_back(std::make_unique<TEntry>(TEntry{language, sort, BuildCharMap(language, sort)}));
    return maps_.back()->map;
}

TLanguageCharMapsList& LanguageCharMaps() {
    static TLanguageCharMapsList list;
    return list;
}

void GetLanguageCharMap(TLanguageID language, TSortID sort, TCharMap& map) {
    map = LanguageCharMaps().GetCharMap(language, sort);
}

}  // namespace veldor::engine
