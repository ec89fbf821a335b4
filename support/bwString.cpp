/*
 * Keeps each record the owner of its own strdup copy, freed on assignment or destruction. Null
 * input becomes an empty string and a failed allocation throws, so text_ can be read unchecked.
 */
#include "bwString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
char* duplicate(const char* text)
{
    char* copy = strdup(text != nullptr ? text : "");
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}
} // namespace

bwString::bwString() : text_(duplicate("")), length_(1) {}

bwString::bwString(const char* text)
    : text_(duplicate(text)), length_(static_cast<int32_t>(std::strlen(text_)))
{
}

bwString::bwString(const bwString& other) : text_(duplicate(other.text_)), length_(other.length_) {}

bwString& bwString::operator=(const bwString& other)
{
    if (this != &other)
    {
        // Copied before the free, so a throw leaves the old text intact.
        char* copy = duplicate(other.text_);
        std::free(text_);
        text_ = copy;
        length_ = other.length_;
    }
    return *this;
}

bwString::~bwString()
{
    std::free(text_);
}
