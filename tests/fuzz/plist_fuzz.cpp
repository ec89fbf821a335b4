// The property-list reader, XML and binary: any bytes give a tree or an error, and a tree that
// is read can be written in each form (or is refused whole), and what is written reads back to
// a tree that writes and reads as itself again: to the same bytes in XML, to an equal tree in
// binary (whose writer shares equal objects by where they lie in memory, so its bytes may
// differ from one write to the next).
#include "fuzzTarget.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace
{

CFPropertyListRef read(CFDataRef bytes, CFOptionFlags options)
{
    CFErrorRef error = nullptr;
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, bytes, options, nullptr, &error);
    fuzzCheck((list == nullptr) == (error != nullptr), "a result or an error, never both");
    if (error)
        CFRelease(error);
    return list;
}

CFDataRef write(CFPropertyListRef list, CFPropertyListFormat format)
{
    CFErrorRef error = nullptr;
    CFDataRef out = CFPropertyListCreateData(nullptr, list, format, 0, &error);
    fuzzCheck((out == nullptr) == (error != nullptr), "written bytes or an error, never both");
    if (error)
        CFRelease(error);
    return out;
}

bool sameBytes(CFDataRef a, CFDataRef b)
{
    return CFDataGetLength(a) == CFDataGetLength(b) &&
           std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(a)),
                       static_cast<size_t>(CFDataGetLength(a))) ==
               std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(b)),
                           static_cast<size_t>(CFDataGetLength(b)));
}

// The bytes on stderr, for the report of a broken property.
void dump(const char* what, CFDataRef data)
{
    std::fprintf(stderr, "%s:", what);
    if (!data)
        std::fprintf(stderr, " (none)");
    for (CFIndex i = 0; data && i < CFDataGetLength(data); ++i)
        std::fprintf(stderr, " %02x", CFDataGetBytePtr(data)[i]);
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    for (CFOptionFlags options :
         {kCFPropertyListImmutable, kCFPropertyListMutableContainersAndLeaves})
    {
        CFPropertyListRef list = read(bytes, options);
        if (!list)
            continue;
        CFPropertyListRef copy = CFPropertyListCreateDeepCopy(nullptr, list, options);
        fuzzCheck(copy != nullptr, "a tree read can be copied");
        CFRelease(copy);
        for (CFPropertyListFormat format :
             {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0})
        {
            CFDataRef first = write(list, format);
            fuzzCheck((first != nullptr) == static_cast<bool>(CFPropertyListIsValid(list, format)),
                      "validity says whether the tree can be written");
            if (!first)
                continue; // e.g. a string with a NUL character, which no XML can hold
            CFPropertyListRef back = read(first, kCFPropertyListImmutable);
            fuzzCheck(back != nullptr, "what is written reads back");
            CFDataRef second = write(back, format);
            fuzzCheck(second != nullptr, "what is read back can be written again");
            if (format == kCFPropertyListXMLFormat_v1_0)
            {
                if (!sameBytes(first, second))
                {
                    dump("first write", first);
                    dump("second write", second);
                }
                fuzzCheck(sameBytes(first, second), "what is read back writes the same XML again");
            }
            CFPropertyListRef again = read(second, kCFPropertyListImmutable);
            fuzzCheck(again != nullptr && CFEqual(again, back),
                      "what is written again reads back as the same tree");
            CFRelease(again);
            CFRelease(second);
            CFRelease(back);
            CFRelease(first);
        }
        CFRelease(list);
    }
    CFRelease(bytes);
    return 0;
}
