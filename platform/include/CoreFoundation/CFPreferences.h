// Core Foundation preferences: property-list values stored per application domain.
//
// Each domain is one XML property list, ${XDG_CONFIG_HOME:-$HOME/.config}/<domain>.plist, the
// domain's name reduced to the characters A-Z a-z 0-9 . _ - (others become "_"). Set calls change
// this process's view at once; CFPreferencesAppSynchronize writes the changes to disk (temporary
// file, fsync, rename, under an flock shared with other processes) and rereads the file. Reading
// a value rereads the file when it has changed, so a value another process has synchronised is
// seen at once. A file that cannot be parsed counts as empty and is kept aside as
// <domain>.plist.bad. All calls are thread-safe.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

// The main bundle's identifier (or the executable's name when it has none).
CF_EXPORT const CFStringRef kCFPreferencesCurrentApplication;
CF_EXPORT const CFStringRef kCFPreferencesAnyApplication;
CF_EXPORT const CFStringRef kCFPreferencesCurrentHost;
CF_EXPORT const CFStringRef kCFPreferencesAnyHost;
CF_EXPORT const CFStringRef kCFPreferencesCurrentUser;
CF_EXPORT const CFStringRef kCFPreferencesAnyUser;

// The value under key, NULL when absent. The caller releases it.
CF_EXPORT CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
// Stores a copy of value under key (NULL removes the key). A value that is not a valid property
// list is ignored.
CF_EXPORT void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value,
                                        CFStringRef applicationID);
// Writes pending changes and rereads the domain; false when the file could not be written (the
// changes stay pending).
CF_EXPORT Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);
// A boolean (or a number, or a string "YES"/"true"/"1") under key; *keyExistsAndHasValidFormat
// (may be NULL) tells whether one was found.
CF_EXPORT Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean* keyExistsAndHasValidFormat);
CF_EXPORT CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                                  Boolean* keyExistsAndHasValidFormat);
// The keys of the domain (NULL when empty). The caller releases it.
CF_EXPORT CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName,
                                              CFStringRef hostName);

CF_EXTERN_C_END
