#pragma once

#include "texthex/dump_rebuild.h"

#include <cstdint>

// What the String2Hex and Hex2String pages made of their inputs the last time, and from
// which revisions of the controls: each page's output stays the function of its whole input
// that it always was, but is made again only where the input changed since.
struct TextHexRebuilds {
    // Memo2 holds, since its revision memo2Revision, the dump of Edit3 at its revision
    // edit3Revision with these options.
    bool dumpMade = false;
    std::uint64_t edit3Revision = 0;
    std::uint64_t memo2Revision = 0;
    bool includeSpaces = false;
    bool unicode = false;

    // The decode of Memo3 at its revision memo3Revision.
    DumpRebuild decode;
    std::uint64_t memo3Revision = 0;
};
