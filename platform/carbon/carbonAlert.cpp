// Standard alerts: recorded, printed as one line, answered at once (never blocking).
#include "cf/cfObject.h"

#include <Carbon/CarbonAlerts.h>
#include <Platform/PlatformRunLoop.h>
#include <Platform/PlatformTest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Guards gResponder and the list behind records().
std::mutex gMutex;
PlatformAlertResponder gResponder;
std::vector<PlatformAlert>& records()
{
    // Allocated once and never freed, so the list still exists while other static objects are
    // destroyed at exit. The caller must hold gMutex for as long as it uses the reference.
    static auto* all = new std::vector<PlatformAlert>;
    return *all;
}

// The marker for a default button title.
bool isDefaultTitle(ConstStringPtr text)
{
    // The pointer value itself is the marker and leads to no text, so this is tested before
    // pascalText reads a title.
    return text == reinterpret_cast<ConstStringPtr>(-1);
}

std::string pascalText(ConstStr255Param text)
{
    if (!text)
        return {};
    // The first byte is the length and the text follows: the bytes 2, 'O', 'K' give "OK".
    return cf::macRomanToUtf8(text + 1, text[0]);
}

// Quoted, with control characters, quotes and backslashes escaped, so the alert is one line.
std::string quotedText(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so the UTF-8 bytes from 0x80 up do not turn negative and get escaped as control
    // characters.
    for (unsigned char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c == 0x7F)
        {
            // An escape such as \x01 takes 4 characters and a terminator.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
        else
        {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

const char* typeName(AlertType type)
{
    switch (type)
    {
    case kAlertStopAlert:
        return "stop";
    case kAlertNoteAlert:
        return "note";
    case kAlertCautionAlert:
        return "caution";
    default:
        return "plain";
    }
}

bool offers(const PlatformAlert& a, DialogItemIndex item)
{
    // OK is on every alert; the other buttons count only when the caller asked for them.
    return item == kAlertStdAlertOKButton || (item == kAlertStdAlertCancelButton && a.hasCancel) ||
           (item == kAlertStdAlertOtherButton && a.hasOther) ||
           (item == kAlertStdAlertHelpButton && a.hasHelp);
}

std::string buttonName(const PlatformAlert& a, DialogItemIndex item)
{
    switch (item)
    {
    case kAlertStdAlertCancelButton:
        return a.cancelText;
    case kAlertStdAlertOtherButton:
        return a.otherText;
    case kAlertStdAlertHelpButton:
        return "Help";
    default:
        return a.okText;
    }
}

} // namespace

OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                    const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit)
{
    // A refused type returns before anything is printed or recorded, and outItemHit is left as it
    // was.
    if (inAlertType < kAlertStopAlert || inAlertType > kAlertPlainAlert)
        return paramErr;
    PlatformAlert a;
    a.type = inAlertType;
    a.headline = pascalText(inError);
    a.message = pascalText(inExplanation);
    a.okText = "OK";
    if (inAlertParam)
    {
        const AlertStdAlertParamRec& p = *inAlertParam;
        a.movable = p.movable;
        a.hasHelp = p.helpButton;
        a.position = p.position;
        a.defaultButton = p.defaultButton;
        a.cancelButton = p.cancelButton;
        // OK cannot be left out, so a null title or the marker keeps "OK". For the two buttons
        // below, null means no such button.
        if (p.defaultText && !isDefaultTitle(p.defaultText))
            a.okText = pascalText(p.defaultText);
        if (p.cancelText)
        {
            a.hasCancel = true;
            a.cancelText = isDefaultTitle(p.cancelText) ? "Cancel" : pascalText(p.cancelText);
        }
        if (p.otherText)
        {
            a.hasOther = true;
            a.otherText = isDefaultTitle(p.otherText) ? "Don't Save" : pascalText(p.otherText);
        }
    }
    a.onMainThread = PlatformIsMainThread();
    // The answer when no responder decides: Cancel if there is one, otherwise OK. The caller's
    // default and cancel items are recorded but do not affect it.
    DialogItemIndex answer = a.hasCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
    PlatformAlertResponder responder;
    if (a.onMainThread)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copied under the lock but called after it is released, so a responder may call the
        // functions below or raise another alert without deadlock. Off the main thread it is not
        // consulted.
        responder = gResponder;
    }
    if (responder)
    {
        DialogItemIndex chosen = responder(a);
        // A choice of a button the alert does not have is ignored, and the fallback stands.
        if (offers(a, chosen))
            answer = chosen;
    }
    a.answer = answer;

    std::string line = std::string("StandardAlert: ") + typeName(a.type) + " " +
                       quotedText(a.headline) + " " + quotedText(a.message) + " [" +
                       quotedText(a.okText);
    if (a.hasCancel)
        line += ", " + quotedText(a.cancelText);
    if (a.hasOther)
        line += ", " + quotedText(a.otherText);
    if (a.hasHelp)
        line += ", \"Help\"";
    line += "] -> " + quotedText(buttonName(a, answer)) + "\n";
    // The line is built first and written in one call, for example: StandardAlert: stop "Disk
    // full" "" ["OK"] -> "OK".
    std::fputs(line.c_str(), stderr);

    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Recorded after the responder has run, so a responder that reads PlatformAlerts() does
        // not find its own alert there.
        records().push_back(a);
    }
    if (outItemHit)
        *outItemHit = answer;
    return noErr;
}

void PlatformSetAlertResponder(PlatformAlertResponder responder)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // An empty responder brings back the fallback answers.
    gResponder = std::move(responder);
}

std::vector<PlatformAlert> PlatformAlerts()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The copy is made before the lock is released, so the caller can read it freely while new
    // alerts arrive.
    return records();
}

void PlatformClearAlerts()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Only the records go; the responder stays set.
    records().clear();
}
