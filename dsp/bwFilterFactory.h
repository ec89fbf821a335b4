// bwFilterFactory: the registry of one prototype filter per bwFilterType.
#pragma once

#include <vector>

#include "bwFilter.h"
#include "bwFilterType.h"

// An ordered list of owned prototypes, index = bwFilterType. The effect fills it once at
// construction (addStandardTypes, or add in type order); afterwards it creates band filters,
// names the types and computes the type previews. Prototypes are never set up or processed.
// create, typeName, count and prototype only read and may run on any thread; response writes
// the previewed prototype's coefficients and belongs to the editor's thread.
class bwFilterFactory
{
public:
    // An empty registry.
    bwFilterFactory();
    // Deletes every prototype, in index order.
    ~bwFilterFactory();
    bwFilterFactory(const bwFilterFactory&) = delete;
    bwFilterFactory& operator=(const bwFilterFactory&) = delete;

    // Appends a prototype, taking ownership; its index is the count before the call.
    void add(bwFilter* prototype);
    // Appends one default object of each of the ten types, in bwFilterType order.
    void addStandardTypes();

    // The number of registered prototypes.
    int count() const { return static_cast<int>(prototypes_.size()); }
    // The prototype of type; null when type is not registered.
    bwFilter* prototype(const int& type) const;
    // A new default filter of type, owned by the caller, without channel state; an unregistered
    // type gives a filter of type 0; null only when nothing is registered.
    bwFilter* create(const int& type) const;
    // The type's constant name; null when type is not registered.
    const char* typeName(const int& type) const;
    // The preview of type at its default settings: recomputes the prototype's coefficients and
    // replaces the n frequencies (Hz) by its response (dB). An unregistered type leaves the
    // array unchanged.
    void response(const int& type, float* freqsInDbOut, const int& n);

private:
    std::vector<bwFilter*> prototypes_;
};
