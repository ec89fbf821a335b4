// Structural checks run on property-list bytes before they are handed to the parser, so that
// malformed, hostile or ambiguous input is refused with a reason instead of being half-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cf
{

// XML form: one <plist> holding one value; dictionaries of <key>/value pairs; integers in
// decimal (no leading zeros) or 0x hex within 64-bit signed range; decimal reals, nan and inf;
// well-formed base64; dates as YYYY-MM-DDTHH:MM:SSZ within 2^31 seconds of 2001; no DOCTYPE
// internal subset; nesting at most maxDepth.
bool checkXmlPropertyList(const unsigned char* bytes, size_t length, int maxDepth,
                          std::string& error);

// Binary form: a consistent trailer and offset table, every object inside the object area,
// references in range, no cycles, string keys without NUL characters, dates within 2^31 seconds of
// 2001, no UIDs, sets or 128-bit integers, nesting at most maxDepth and at most maxNodes nodes once
// shared objects are counted per use.
bool checkBinaryPropertyList(const unsigned char* bytes, size_t length, int maxDepth,
                             uint64_t maxNodes, std::string& error);

} // namespace cf
