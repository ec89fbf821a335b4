// Core Foundation URLs: an address text with its parts, and file URLs for paths.
//
// CFURLCreateWithString and CFURLCreateWithBytes accept only texts that form a URL: printable
// ASCII without spaces or the characters " < > \ ^ ` { | }, and every "%" followed by two hex
// digits; anything else gives NULL.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

typedef const struct __CFURL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum
{
    kCFURLPOSIXPathStyle = 0,
    kCFURLHFSPathStyle = 1,
    kCFURLWindowsPathStyle = 2
};

CF_EXPORT CFTypeID CFURLGetTypeID(void);

// A URL from its text, resolved against baseURL when the text is relative (baseURL may be NULL).
CF_EXPORT CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef urlString,
                                         CFURLRef baseURL);
CF_EXPORT CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length,
                                        CFStringEncoding encoding, CFURLRef baseURL);
// A "file://" URL for a POSIX path (relative paths are taken from the current folder); the path is
// percent-escaped as needed. isDirectory adds the trailing "/".
CF_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                                 CFURLPathStyle pathStyle, Boolean isDirectory);
CF_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc,
                                                           const UInt8* buffer, CFIndex bufLen,
                                                           Boolean isDirectory);

// The text of the URL (not retained; lives as long as the URL).
CF_EXPORT CFStringRef CFURLGetString(CFURLRef url);
CF_EXPORT CFURLRef CFURLGetBaseURL(CFURLRef url);
CF_EXPORT CFURLRef CFURLCopyAbsoluteURL(CFURLRef url);
// The scheme as written ("http", "file"), NULL when there is none. The caller releases it.
CF_EXPORT CFStringRef CFURLCopyScheme(CFURLRef url);
CF_EXPORT CFStringRef CFURLCopyHostName(CFURLRef url);
// The path part, percent-escapes kept.
CF_EXPORT CFStringRef CFURLCopyPath(CFURLRef url);
// The decoded POSIX path of a file URL (without a trailing "/" except for the root); NULL for
// other URLs.
CF_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
// The same as zero-terminated bytes; false when not a file URL or the buffer is too small.
CF_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                   UInt8* buffer, CFIndex maxBufLen);
CF_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef url);
// The last component of the decoded path ("" for none).
CF_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CF_EXPORT CFStringRef CFURLCopyPathExtension(CFURLRef url);
// The URL with its last path component removed (and ending in "/").
CF_EXPORT CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
// The URL with one component appended (escaped as needed).
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                         CFStringRef pathComponent,
                                                         Boolean isDirectory);
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef alloc, CFURLRef url,
                                                         CFStringRef extension);

// Whole-file access for file URLs. Reading: *resourceData gets the bytes (the caller releases
// them); properties, desiredProperties and errorCode may be NULL. Writing replaces the file.
CF_EXPORT Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url,
                                                           CFDataRef* resourceData,
                                                           CFDictionaryRef* properties,
                                                           CFArrayRef desiredProperties,
                                                           SInt32* errorCode);
CF_EXPORT Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite,
                                                        CFDictionaryRef propertiesToWrite,
                                                        SInt32* errorCode);

CF_EXTERN_C_END
