/*
 * Draws a control's value as text in a framed box, and builds on that box a text field edited from
 * the keyboard and a menu opened through Carbon. Both derived controls paint through
 * CParamDisplay::drawText, handing it their own string. In the text field a click asks the frame
 * for the focus, keys then change a working copy, and losing the focus commits that copy and
 * reports a change. The menu owns its entries and keeps the chosen one as an index, which a click
 * updates from the popup's result before the listener is told. Text is limited in bytes, not
 * characters.
 */
#include "vstguiTextControls.h"

#include <Carbon/Carbon.h>

#include <cstdio>
#include <cstring>

#include "vstguiDrawContext.h"
#include "vstguiFrame.h"

namespace
{

constexpr size_t kMaxText = 255;

// Null becomes an empty string. When the byte after the limit continues a sequence, n moves back
// to that sequence's lead byte and the whole character is dropped: a three-byte character at bytes
// 254 to 256 leaves 254 bytes.
std::string cut(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > kMaxText)
    {
        size_t n = kMaxText;
        // Never cut a UTF-8 sequence in half.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

// Appends one code point as one to four bytes; a code above 0x10FFFF appends nothing. For example,
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& s, uint32_t code)
{
    if (code < 0x80)
        s.push_back(static_cast<char>(code));
    else if (code < 0x800)
    {
        s.push_back(static_cast<char>(0xC0 | (code >> 6)));
        s.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        s.push_back(static_cast<char>(0xE0 | (code >> 12)));
        s.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code <= 0x10FFFF)
    {
        s.push_back(static_cast<char>(0xF0 | (code >> 18)));
        s.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Pops continuation bytes (10xxxxxx) up to and including the lead byte, so one call removes a
// whole code point. An empty string stays empty.
void popLastCharacter(std::string& s)
{
    while (!s.empty())
    {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

} // namespace

// ---- CParamDisplay ---------------------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, const int32_t style)
    : CControl(size, nullptr, 0, background), fontID_(kNormalFontSmall), fontColor_(kWhiteCColor),
      backColor_(kBlackCColor), frameColor_(kBlackCColor), shadowColor_(kRedCColor),
      horiTxtAlign_(kCenterText), style_(style), txtFace_(kNormalFace), textTransparency_(false)
{
    // The display holds a reference to its font for as long as it uses it; setFont passes that
    // reference on and the destructor gives it back.
    fontID_->remember();
}

CParamDisplay::~CParamDisplay()
{
    fontID_->forget();
}

void CParamDisplay::setFont(CFontRef font)
{
    if (font == nullptr)
        return;
    // The new font is remembered before the old one is forgotten, so setting the font already in
    // use can't release it in between.
    font->remember();
    fontID_->forget();
    fontID_ = font;
    setDirty(true);
}

void CParamDisplay::setFontColor(CColor color)
{
    fontColor_ = color;
    setDirty(true);
}

void CParamDisplay::setBackColor(CColor color)
{
    backColor_ = color;
    setDirty(true);
}

void CParamDisplay::setFrameColor(CColor color)
{
    frameColor_ = color;
    setDirty(true);
}

void CParamDisplay::setShadowColor(CColor color)
{
    shadowColor_ = color;
    setDirty(true);
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    horiTxtAlign_ = align;
    setDirty(true);
}

void CParamDisplay::setStyle(int32_t val)
{
    style_ = val;
    setDirty(true);
}

void CParamDisplay::setTxtFace(int32_t face)
{
    txtFace_ = face;
    setDirty(true);
}

// Paints from back to front: fill, frame, shadow, text. A transparent text drops the frame as well
// as the fill, and kNoDrawStyle suppresses everything.
void CParamDisplay::drawText(CDrawContext* context, const char* text)
{
    if (style_ & kNoDrawStyle)
        return;
    if (!textTransparency_)
    {
        context->setFillColor(backColor_);
        context->drawRect(size_, kDrawFilled);
    }
    if (!(style_ & kNoFrame) && !textTransparency_)
    {
        context->setFrameColor(frameColor_);
        context->setLineWidth(1);
        context->drawRect(size_, kDrawStroked);
    }
    if (!(style_ & kNoTextStyle) && text != nullptr)
    {
        context->setFont(fontID_, 0, txtFace_);
        if (style_ & kShadowText)
        {
            // The shadow is the same string one unit right and down, drawn first so that the text
            // covers it.
            CRect shadow = size_;
            shadow.offset(1, 1);
            context->setFontColor(shadowColor_);
            context->drawString(text, shadow, false, horiTxtAlign_);
        }
        context->setFontColor(fontColor_);
        context->drawString(text, size_, false, horiTxtAlign_);
    }
}

void CParamDisplay::draw(CDrawContext* context)
{
    // A float's largest values need more than 32 characters; snprintf then truncates the text
    // instead of overrunning the buffer. 0.5 shows as "0.50".
    char text[32];
    std::snprintf(text, sizeof(text), "%2.2f", static_cast<double>(value_));
    drawText(context, text);
    setDirty(false);
}

// ---- CTextEdit -------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* txt,
                     CBitmap* background, const int32_t style)
    : CParamDisplay(size, background, style), text_(cut(txt))
{
    // The base constructor passes no listener and a zero tag to CControl, so both are set here.
    listener_ = listener;
    tag_ = tag;
    wantsFocus_ = true;
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* txt)
{
    text_ = cut(txt);
    // A text set during an edit replaces the working copy and becomes the new reference, so ending
    // the edit without further typing reports no change and Escape returns to this text.
    if (editing_)
    {
        editText_ = text_;
        shownText_ = text_;
        selectAll_ = true;
    }
    setDirty(true);
}

// txt must have room for 256 bytes: text_ always comes from cut, so it holds at most kMaxText
// bytes plus the terminator.
void CTextEdit::getText(char* txt) const
{
    if (txt == nullptr)
        return;
    std::memcpy(txt, text_.c_str(), text_.size() + 1);
}

void CTextEdit::draw(CDrawContext* context)
{
    drawText(context, editing_ ? editText_.c_str() : text_.c_str());
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (!editing_)
    {
        // Going through the frame makes the previous focus view end its own edit first. Without a
        // frame the edit starts directly. A click during an edit is handled but doesn't restart
        // it.
        if (CFrame* frame = getFrame())
            frame->setFocusView(this);
        else
            takeFocus();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Returns 1 for a key it used and -1 for one it left alone. There is no caret: typing appends at
// the end, and both Backspace and Delete erase from the end.
int32_t CTextEdit::onKeyDown(VstKeyCode& keyCode)
{
    if (!editing_)
        return -1;
    switch (keyCode.virt)
    {
    case VKEY_ESCAPE:
        // Restoring the starting text before falling through makes the commit in looseFocus find
        // nothing changed, so Escape ends the edit without valueChanged.
        editText_ = shownText_;
        [[fallthrough]];
    case VKEY_RETURN:
    case VKEY_ENTER:
    case VKEY_TAB:
        if (CFrame* frame = getFrame(); frame != nullptr && frame->getFocusView() == this)
            frame->setFocusView(nullptr);
        else
            looseFocus();
        return 1;
    case VKEY_BACK:
    case VKEY_DELETE:
        // While the whole text counts as selected, the first erasing key or typed character
        // replaces all of it.
        if (selectAll_)
            editText_.clear();
        else
            popLastCharacter(editText_);
        selectAll_ = false;
        setDirty(true);
        return 1;
    case VKEY_SPACE:
        // Space arrives as a virtual key, so its character is filled in here to reach the
        // insertion code below.
        keyCode.character = ' ';
        break;
    case 0:
        break;
    default:
        return -1;
    }
    const int32_t c = keyCode.character;
    // Control characters and DEL are refused before the selection is touched, so they can't clear
    // the text.
    if (c < 32 || c == 127 || c > 0x10FFFF)
        return -1;
    if (selectAll_)
        editText_.clear();
    selectAll_ = false;
    // The character is tried on a copy: one that would pass the byte limit is dropped whole, yet
    // the key still counts as handled.
    std::string next = editText_;
    appendUtf8(next, static_cast<uint32_t>(c));
    if (next.size() <= kMaxText)
        editText_ = next;
    setDirty(true);
    return 1;
}

void CTextEdit::takeFocus()
{
    if (editing_)
        return;
    editing_ = true;
    selectAll_ = true;
    // shownText_ keeps the text as it was at the start, for Escape and for the comparison at the
    // end; typing only alters editText_.
    shownText_ = text_;
    editText_ = text_;
    setDirty(true);
    beginEdit();
}

// Commits the edit. beginEdit from takeFocus is matched by one endEdit here, because a call
// outside an edit returns at once.
void CTextEdit::looseFocus()
{
    if (!editing_)
        return;
    // Cleared before the frame is called, since setFocusView(nullptr) makes the focus view lose
    // the focus and so calls back into this method; the nested call must return early.
    editing_ = false;
    selectAll_ = false;
    // Holds a reference until the end, so the control outlives callbacks that may drop it from its
    // parent.
    remember();
    if (CFrame* frame = getFrame(); frame != nullptr && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
    text_ = cut(editText_.c_str());
    endEdit();
    // The listener hears only of a text that differs from the starting one, and text_ is already
    // updated by then.
    if (text_ != shownText_)
        valueChanged();
    setDirty(true);
    forget();
}

// ---- COptionMenu -----------------------------------------------------------------------------

CMenuItem::CMenuItem(const char* title, int32_t flags) : title_(title ? title : ""), flags_(flags)
{
}

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag,
                         CBitmap* background, CBitmap* backgroundWhenClicked, const int32_t style)
    : CParamDisplay(size, background, style)
{
    (void)backgroundWhenClicked;
    listener_ = listener;
    tag_ = tag;
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
}

// The menu owns the returned item, so the pointer is valid only until the entry is removed or the
// menu destroyed. A negative or too large index appends, and the title "-" makes a separator.
CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, int32_t itemFlags)
{
    if (title == nullptr)
        return nullptr;
    if (std::strcmp(title, "-") == 0)
        itemFlags |= CMenuItem::kSeparator;
    auto* item = new CMenuItem(title, itemFlags);
    if (index < 0 || index >= getNbEntries())
        entries_.push_back(item);
    else
    {
        entries_.insert(entries_.begin() + index, item);
        // Keeps the same entry current when one is inserted at or before it: with entry 2 current,
        // an insertion at 1 makes it 3.
        if (currentIndex_ >= index)
            ++currentIndex_;
    }
    return item;
}

CMenuItem* COptionMenu::addSeparator()
{
    return addEntry("-");
}

bool COptionMenu::removeEntry(int32_t index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    delete entries_[static_cast<size_t>(index)];
    entries_.erase(entries_.begin() + index);
    // Removing the current entry leaves none current (-1); removing an earlier one shifts the
    // index down to follow its entry.
    if (currentIndex_ == index)
        currentIndex_ = -1;
    else if (currentIndex_ > index)
        --currentIndex_;
    return true;
}

bool COptionMenu::removeAllEntry()
{
    for (CMenuItem* item : entries_)
        delete item;
    entries_.clear();
    currentIndex_ = -1;
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const
{
    if (index < 0 || index >= getNbEntries())
        return nullptr;
    return entries_[static_cast<size_t>(index)];
}

// A non-null txt needs room for 256 bytes, and gets an empty string when nothing is current.
// Without countSeparator the result skips separators: for entries A, -, B with B current it is 1
// instead of 2.
int32_t COptionMenu::getCurrent(char* txt, bool countSeparator) const
{
    if (currentIndex_ < 0 || currentIndex_ >= getNbEntries())
    {
        if (txt)
            txt[0] = '\0';
        return -1;
    }
    if (txt)
    {
        const std::string title = cut(entries_[static_cast<size_t>(currentIndex_)]->getTitle());
        std::memcpy(txt, title.c_str(), title.size() + 1);
    }
    if (countSeparator)
        return currentIndex_;
    int32_t position = 0;
    for (int32_t i = 0; i < currentIndex_; ++i)
        if (!entries_[static_cast<size_t>(i)]->isSeparator())
            ++position;
    return position;
}

// Selects without calling valueChanged. An index that names no entry, or names a separator,
// returns false and changes nothing.
bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
{
    int32_t target = index;
    if (!countSeparator)
    {
        // Translates a position among the non-separators into an entry index, the reverse of
        // getCurrent: for A, -, B position 1 gives 2. With no match target stays -1, which
        // getEntry turns into null.
        target = -1;
        for (int32_t i = 0, position = 0; i < getNbEntries(); ++i)
        {
            if (entries_[static_cast<size_t>(i)]->isSeparator())
                continue;
            if (position++ == index)
            {
                target = i;
                break;
            }
        }
    }
    CMenuItem* item = getEntry(target);
    if (item == nullptr || item->isSeparator())
        return false;
    currentIndex_ = target;
    value_ = static_cast<float>(target);
    setDirty(true);
    return true;
}

bool COptionMenu::checkEntry(int32_t index, bool state)
{
    CMenuItem* item = getEntry(index);
    if (item == nullptr || item->isSeparator())
        return false;
    item->setChecked(state);
    return true;
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& idxInMenu) const
{
    // Reports a result only if the latest popup ended with a choice; lastResult_ may still hold an
    // older one after a dismissed popup.
    idxInMenu = lastChosen_ ? lastResult_ : -1;
    return lastChosen_ ? const_cast<COptionMenu*>(this) : nullptr;
}

void COptionMenu::draw(CDrawContext* context)
{
    CMenuItem* item = getEntry(currentIndex_);
    drawText(context, item ? item->getTitle() : "");
    setDirty(false);
}

// Builds a Carbon menu from the entries, runs it until the user chooses or dismisses it, and
// returns the entry index or -1. Separators are added as items too, so Carbon's item numbers,
// which start at 1, stay one above the entry indices.
int32_t COptionMenu::popup()
{
    MenuRef menu = nullptr;
    if (CreateNewMenu(1, 0, &menu) != noErr)
        return -1;
    for (CMenuItem* item : entries_)
    {
        MenuItemAttributes attributes = 0;
        if (item->isSeparator())
            attributes |= kMenuItemAttrSeparator;
        if (!item->isEnabled())
            attributes |= kMenuItemAttrDisabled;
        CFStringRef title =
            CFStringCreateWithCString(nullptr, item->getTitle(), kCFStringEncodingUTF8);
        // A title that isn't valid UTF-8 yields null, so its bytes are read again as Mac Roman.
        if (title == nullptr)
            title = CFStringCreateWithCString(nullptr, item->getTitle(), kCFStringEncodingMacRoman);
        MenuItemIndex index = 0;
        AppendMenuItemTextWithCFString(menu, title, attributes, 0, &index);
        if (item->isChecked())
            CheckMenuItem(menu, index, true);
        // CFRelease must not be given null.
        if (title != nullptr)
            CFRelease(title);
    }
    // The menu opens at the control's top-left corner on the screen.
    CPoint corner(size_.left, size_.top);
    localToFrame(corner);
    short top = static_cast<short>(corner.y), left = static_cast<short>(corner.x);
    if (CFrame* frame = getFrame(); frame != nullptr && frame->getPlatformControl() != nullptr)
    {
        // Adds up window content corner, frame origin and control corner to get screen
        // coordinates: 100 + 20 + 30 opens the menu at 150.
        Rect windowBounds{};
        GetWindowBounds(GetControlOwner(frame->getPlatformControl()), kWindowContentRgn,
                        &windowBounds);
        const CPoint origin = frame->getSurfaceOrigin();
        top = static_cast<short>(windowBounds.top + origin.y + corner.y);
        left = static_cast<short>(windowBounds.left + origin.x + corner.x);
    }
    // The current entry's item is the one placed at the corner; with no current entry this passes
    // 0.
    const SInt32 result = PopUpMenuSelect(menu, top, left, static_cast<short>(currentIndex_ + 1));
    ReleaseMenu(menu);
    // The low 16 bits hold the item number and the high ones the menu ID, so 0x00010003 means item
    // 3, entry 2. Item 0 means nothing was chosen.
    const int32_t item = result & 0xFFFF;
    return item >= 1 && item <= getNbEntries() ? item - 1 : -1;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    if (!(buttons & (kLButton | kRButton)))
        return kMouseEventNotHandled;
    // The reference keeps the control alive while the menu is open and while the listener runs, as
    // the members are still used afterwards.
    remember();
    const int32_t chosen = popup();
    lastChosen_ = chosen >= 0;
    // A dismissed menu keeps the previous selection and calls no listener; choosing the current
    // entry again does call it.
    if (lastChosen_)
    {
        lastResult_ = chosen;
        currentIndex_ = chosen;
        value_ = static_cast<float>(chosen);
        valueChanged();
    }
    setDirty(true);
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
