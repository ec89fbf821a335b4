// Property-list reading and writing for the other pieces of the platform (bundles, preferences).
#pragma once

#include <CoreFoundation/CFPropertyList.h>

#include <string>

namespace cf
{

// Reads XML or binary property-list bytes; NULL with a description in error on any fault.
CFPropertyListRef readPropertyList(const UInt8* bytes, size_t length, CFOptionFlags options,
                                   CFPropertyListFormat* format, std::string& error);
// Writes plist in the format; false with a description in error for an invalid tree.
bool writePropertyList(CFPropertyListRef plist, CFPropertyListFormat format, std::string& out,
                       std::string& error);

} // namespace cf
