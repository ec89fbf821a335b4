/*
 * Turns a family name and style bits into a cairo font face through fontconfig, and remembers each
 * answer. A CFontDesc holds only name, size and style; getPlatformFamilyName and faceFor both go
 * through lookup, which locks the one cache and calls resolve on a miss. Size is not part of the
 * key, so fonts that differ only in size share a face. Building the standard fonts at the end
 * touches neither fontconfig nor the cache.
 */
#include "vstguiFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <utility>

namespace
{

struct ResolvedFace
{
    // The cache keeps this reference, so whoever gets the pointer from faceFor borrows it and must
    // not destroy it.
    cairo_font_face_t* face = nullptr;
    std::string family;
};

// Faces are resolved once per (family, style) and kept for the life of the process: text is
// drawn often and fontconfig matching is slow.
struct FaceCache
{
    // Held through the whole lookup, matching included, so two threads that miss on one key do not
    // resolve it twice.
    std::mutex lock;
    // Entries are not erased or changed, and map nodes do not move, so references from lookup stay
    // valid after the lock is released.
    std::map<std::pair<std::string, int32_t>, ResolvedFace> faces;
};

FaceCache& cache()
{
    // Allocated and not deleted, so it can still be used while other static objects are destroyed
    // at exit.
    static FaceCache* instance = new FaceCache;
    return *instance;
}

// The metric-compatible family of each PostScript standard family the kit's fonts name. It is
// asked for first, so the text looks and measures the same whatever other look-alikes (or user
// font settings) the machine has.
const char* metricTwin(const std::string& family)
{
    static const std::pair<const char*, const char*> twins[] = {{"Helvetica", "Nimbus Sans"},
                                                                {"Times", "Nimbus Roman"},
                                                                {"Courier", "Nimbus Mono PS"},
                                                                {"Symbol", "Standard Symbols PS"}};
    for (const auto& [name, twin] : twins)
        if (family == name)
            return twin;
    return nullptr;
}

ResolvedFace resolve(const std::string& family, int32_t style)
{
    ResolvedFace result;
    FcPattern* pattern = FcPatternCreate();
    if (pattern != nullptr)
    {
        // The order of adding is the order of preference: "Times" asks for "Nimbus Roman" first,
        // then "Times".
        if (const char* twin = metricTwin(family))
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(twin));
        if (!family.empty())
            FcPatternAddString(pattern, FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT,
                            (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT,
                            (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &status);
        if (match != nullptr)
        {
            // This string belongs to match, so it is copied before the pattern is destroyed.
            FcChar8* matched = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched)
                result.family = reinterpret_cast<const char*>(matched);
            result.face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // Cairo reports failure through an error object as well as null, so the status is checked too.
    if (result.face == nullptr || cairo_font_face_status(result.face) != CAIRO_STATUS_SUCCESS)
    {
        if (result.face != nullptr)
            cairo_font_face_destroy(result.face);
        result.face =
            cairo_toy_font_face_create("", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    return result;
}

const ResolvedFace& lookup(const char* family, int32_t style)
{
    FaceCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // Only bold and italic change the face; masking the other bits keeps them from making
    // duplicate entries.
    const int32_t styleKey = style & (kBoldFace | kItalicFace);
    auto key = std::make_pair(std::string(family ? family : ""), styleKey);
    auto it = c.faces.find(key);
    if (it == c.faces.end())
        it = c.faces.emplace(key, resolve(key.first, styleKey)).first;
    return it->second;
}

} // namespace

CFontDesc::CFontDesc(const char* name, const CCoord& size, const int32_t style)
    : name_(name ? name : ""), size_(size), style_(style)
{
}

std::string CFontDesc::getPlatformFamilyName() const
{
    return lookup(name_.c_str(), style_).family;
}

cairo_font_face_t* CFontDesc::faceFor(const char* family, int32_t style)
{
    return lookup(family, style).face;
}

// The standard fonts are built when the kit is loaded and live for the whole process.
namespace
{
CFontDesc* standardFont(const char* name, CCoord size)
{
    return new CFontDesc(name, size, 0);
}
} // namespace

// The pointers are const but the fonts are not: a setSize on one would change it for all its
// users.
const CFontRef kSystemFont = standardFont("Helvetica", 12);
const CFontRef kNormalFontVeryBig = standardFont("Helvetica", 18);
const CFontRef kNormalFontBig = standardFont("Helvetica", 14);
const CFontRef kNormalFont = standardFont("Helvetica", 12);
const CFontRef kNormalFontSmall = standardFont("Helvetica", 11);
const CFontRef kNormalFontSmaller = standardFont("Helvetica", 10);
const CFontRef kNormalFontVerySmall = standardFont("Helvetica", 9);
const CFontRef kSymbolFont = standardFont("Symbol", 12);
