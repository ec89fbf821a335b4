// Core Foundation bundles: a folder with Contents/Info.plist, its resources and its executable.
//
// Layout on this platform:
//   <bundle>/Contents/Info.plist            the information dictionary (XML or binary)
//   <bundle>/Contents/Resources/            resources
//   <bundle>/Contents/x86_64-linux/<exe>    the executable (CFBundleExecutable, or that + ".so")
// Bundles are uniqued by folder while they live: creating the same folder twice gives the same
// object. CFBundleGetBundleWithIdentifier finds the main bundle, every living bundle, and the
// bundle of every loaded shared object that sits in a bundle's Contents/x86_64-linux/ folder.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

typedef struct __CFBundle* CFBundleRef;

CF_EXPORT const CFStringRef kCFBundleInfoDictionaryVersionKey;
CF_EXPORT const CFStringRef kCFBundleExecutableKey;
CF_EXPORT const CFStringRef kCFBundleIdentifierKey;
CF_EXPORT const CFStringRef kCFBundleVersionKey;
CF_EXPORT const CFStringRef kCFBundleDevelopmentRegionKey;
CF_EXPORT const CFStringRef kCFBundleNameKey;
CF_EXPORT const CFStringRef kCFBundleLocalizationsKey;

CF_EXPORT CFTypeID CFBundleGetTypeID(void);

// The process's own application bundle (not retained; lives for the whole process). When the
// executable sits inside a bundle's Contents/<platform>/ folder that bundle is used; otherwise
// the bundle is the executable's folder with an information dictionary holding only
// CFBundleExecutable. Tests may set its identifier and version (Platform/PlatformTest.h).
CF_EXPORT CFBundleRef CFBundleGetMainBundle(void);
// The bundle at a folder URL; NULL when the folder does not exist. An unreadable Info.plist
// gives a bundle with an empty information dictionary. The caller releases it.
CF_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// A living bundle (or the main bundle) with that CFBundleIdentifier, not retained; NULL if none.
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

// The CFBundleIdentifier entry, NULL when absent or not a string (not retained).
CF_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// The information dictionary (not retained; never NULL).
CF_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
// One entry of the information dictionary (not retained), NULL when absent.
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
// CFBundleVersion as a number in the "vers" layout: "1.3.2" gives 0x01328000 (major in BCD, minor
// and bug nibbles, release stage 0x80); 0 when absent or not of that form.
CF_EXPORT UInt32 CFBundleGetVersionNumber(CFBundleRef bundle);

// The caller releases the URLs below.
CF_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// Contents/Resources/[subDirName/]resourceName[.resourceType] when that file exists, else NULL.
// resourceType and subDirName may be NULL or empty.
CF_EXPORT CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                           CFStringRef resourceType, CFStringRef subDirName);

CF_EXTERN_C_END
