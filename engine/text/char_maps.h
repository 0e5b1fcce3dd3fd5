// Character maps for index keys: for a language and sort, the 256 byte
// values in their collating order (map[position] = byte value; characters
// that compare equal keep their byte order). Maps are built on first use and
// kept for the life of the process in a list guarded by its own lock.
#pragma once

#include "engine/text/language_list.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace veldor::engine {

using TCharMap = std::array<std::uint8_t, 256>;

class TLanguageCharMapsList {
public:
    TLanguageCharMapsList();
    // The cached map for (language, sort), built when missing. The returned
    // map lives as long as the list.
    const TCharMap& GetCharMap(TLanguageID language, TSortID sort);

private:
    struct TEntry {
        TLanguageID language;
        TSortID sort;
        TCharMap map;
    };
    std::mutex lock_;
    std::vector<std::unique_ptr<TEntry>> maps_;
};

// The process's list.
TLanguageCharMapsList& LanguageCharMaps();

void GetLanguageCharMap(TLanguageID language, TSortID sort, TCharMap& map);

// Builds a map without the cache.
TCharMap BuildCharMap(TLanguageID language, TSortID sort);

}  // namespace veldor::engine
