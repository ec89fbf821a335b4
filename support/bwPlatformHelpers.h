// The system's few contacts with the desktop outside audio: an alert, a block of bytes stored
// under a key in the user's preferences, and opening an address or an installed document.
// None of them keeps state between calls.
#pragma once

#include <cstdint>

// The maker's bundle-identifier prefix, set by the product's identity; a preference domain is
// this followed by an application suffix ("bwKQ" gives "com.brimwell.bwKQ").
extern const char* const kBwBundleIdPrefix;

// Alert flags.
enum : int32_t
{
    kBwAlertCancelButton = 1, // adds a Cancel button
    kBwAlertNoteIcon = 4,
    kBwAlertStopIcon = 8 // wins over the note icon
};

// Shows an alert with headline (null: "Error!") and message, both Mac Roman texts cut to 255
// bytes. Returns the button pressed, 1 for OK and 2 for Cancel, or -1 without a message (nothing
// is shown). Never blocks: off the main thread, or with nobody to answer, the alert takes its
// default answer (Cancel when it has one, else OK). reserved is ignored.
int32_t showAlert(int32_t reserved, const char* message, const char* headline, int32_t flags);

// Stores length bytes under key (Mac Roman) in the domain of appSuffix and writes the domain to
// disk at once. Failures are silent; null texts, a null buffer with a length or a negative length
// store nothing.
void setPreferenceData(const char* appSuffix, const char* key, const void* bytes, int32_t length);

// Copies the data stored under key into buffer when there is one and it fits in capacity, and
// returns its length; otherwise returns 0 and leaves buffer untouched. A stored value that is not
// data counts as absent. Sees values stored by other instances and processes at once.
int32_t getPreferenceData(const char* appSuffix, const char* key, void* buffer, int32_t capacity);

// Opens a UTF-8 address with the user's default application; a text that is no URL opens
// nothing. The result is not reported.
void openURL(const char* address);

// Opens "file:/Applications/" followed by relativePath, unchanged (no escaping).
void openInstalledDocument(const char* relativePath);
