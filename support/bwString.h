// bwString: the program's owned text record.
#pragma once

#include <cstdint>

// An owned, zero-terminated heap copy of a text; the text pointer is never null. The length is
// strlen of the text, except that a default-constructed record carries 1 (a value other code
// may rely on); it is only carried along, the text is always read as a C string.
class bwString
{
public:
    // The empty text, length 1.
    bwString();
    // A copy of text with its strlen; a null pointer counts as the empty text. Implicit, so a
    // C text can be assigned through a temporary record.
    bwString(const char* text);
    // An independent copy of other's text and length.
    bwString(const bwString& other);
    // Replaces the held text by a copy of other's (self-assignment safe) and releases the old.
    bwString& operator=(const bwString& other);
    ~bwString();

    // The zero-terminated text; valid until the record is changed or destroyed.
    const char* text() const { return text_; }
    // The carried length (see the class comment).
    int32_t length() const { return length_; }
    // True when the text has no characters.
    bool empty() const { return text_[0] == '\0'; }

private:
    char* text_;
    int32_t length_;
};
