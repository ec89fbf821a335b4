#include "vstguiTextControls.h"

#include <Carbon/Carbon.h>

#include <cstdio>
#include <cstring>

#include "vstguiDrawContext.h"
#include "vstguiFrame.h"

namespace
{

constexpr size_t kMaxText = 255;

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

CParamDisplay::CParamDisplay(const CRect& size_, CBitmap* background, const int32_t style_)
    : CControl(size_, nullptr, 0, background), fontID(kNormalFontSmall), fontColor(kWhiteCColor),
      backColor(kBlackCColor), frameColor(kBlackCColor), shadowColor(kRedCColor),
      horiTxtAlign(kCenterText), style(style_), txtFace(kNormalFace), textTransparency(false)
{
    fontID->remember();
}

CParamDisplay::~CParamDisplay()
{
    fontID->forget();
}

void CParamDisplay::setFont(CFontRef font)
{
    if (font == nullptr)
        return;
    font->remember();
    fontID->forget();
    fontID = font;
    setDirty(true);
}

void CParamDisplay::setFontColor(CColor color)
{
    fontColor = color;
    setDirty(true);
}

void CParamDisplay::setBackColor(CColor color)
{
    backColor = color;
    setDirty(true);
}

void CParamDisplay::setFrameColor(CColor color)
{
    frameColor = color;
    setDirty(true);
}

void CParamDisplay::setShadowColor(CColor color)
{
    shadowColor = color;
    setDirty(true);
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    horiTxtAlign = align;
    setDirty(true);
}

void CParamDisplay::setStyle(int32_t val)
{
    style = val;
    setDirty(true);
}

void CParamDisplay::setTxtFace(int32_t face)
{
    txtFace = face;
    setDirty(true);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text)
{
    if (style & kNoDrawStyle)
        return;
    if (!textTransparency)
    {
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
    }
    if (!(style & kNoFrame) && !textTransparency)
    {
        context->setFrameColor(frameColor);
        context->setLineWidth(1);
        context->drawRect(size, kDrawStroked);
    }
    if (!(style & kNoTextStyle) && text != nullptr)
    {
        context->setFont(fontID, 0, txtFace);
        if (style & kShadowText)
        {
            CRect shadow = size;
            shadow.offset(1, 1);
            context->setFontColor(shadowColor);
            context->drawString(text, shadow, false, horiTxtAlign);
        }
        context->setFontColor(fontColor);
        context->drawString(text, size, false, horiTxtAlign);
    }
}

void CParamDisplay::draw(CDrawContext* context)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%2.2f", static_cast<double>(value));
    drawText(context, text);
    setDirty(false);
}

// ---- CTextEdit -------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size_, CControlListener* listener_, long tag_, const char* txt,
                     CBitmap* background, const int32_t style_)
    : CParamDisplay(size_, background, style_), text(cut(txt))
{
    listener = listener_;
    tag = tag_;
    bWantsFocus = true;
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* txt)
{
    text = cut(txt);
    if (editing)
    {
        editText = text;
        shownText = text;
        selectAll = true;
    }
    setDirty(true);
}

void CTextEdit::getText(char* txt) const
{
    if (txt == nullptr)
        return;
    std::memcpy(txt, text.c_str(), text.size() + 1);
}

void CTextEdit::draw(CDrawContext* context)
{
    drawText(context, editing ? editText.c_str() : text.c_str());
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (!editing)
    {
        if (CFrame* frame = getFrame())
            frame->setFocusView(this);
        else
            takeFocus();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t CTextEdit::onKeyDown(VstKeyCode& keyCode)
{
    if (!editing)
        return -1;
    switch (keyCode.virt)
    {
    case VKEY_ESCAPE:
        editText = shownText;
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
        if (selectAll)
            editText.clear();
        else
            popLastCharacter(editText);
        selectAll = false;
        setDirty(true);
        return 1;
    case VKEY_SPACE:
        keyCode.character = ' ';
        break;
    case 0:
        break;
    default:
        return -1;
    }
    const int32_t c = keyCode.character;
    if (c < 32 || c == 127 || c > 0x10FFFF)
        return -1;
    if (selectAll)
        editText.clear();
    selectAll = false;
    std::string next = editText;
    appendUtf8(next, static_cast<uint32_t>(c));
    if (next.size() <= kMaxText)
        editText = next;
    setDirty(true);
    return 1;
}

void CTextEdit::takeFocus()
{
    if (editing)
        return;
    editing = true;
    selectAll = true;
    shownText = text;
    editText = text;
    setDirty(true);
    beginEdit();
}

void CTextEdit::looseFocus()
{
    if (!editing)
        return;
    editing = false;
    selectAll = false;
    remember();
    if (CFrame* frame = getFrame(); frame != nullptr && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
    text = cut(editText.c_str());
    endEdit();
    if (text != shownText)
        valueChanged();
    setDirty(true);
    forget();
}

// ---- COptionMenu -----------------------------------------------------------------------------

CMenuItem::CMenuItem(const char* title_, int32_t flags_)
    : title(title_ ? title_ : ""), flags(flags_)
{
}

COptionMenu::COptionMenu(const CRect& size_, CControlListener* listener_, long tag_,
                         CBitmap* background, CBitmap* backgroundWhenClicked, const int32_t style_)
    : CParamDisplay(size_, background, style_)
{
    (void)backgroundWhenClicked;
    listener = listener_;
    tag = tag_;
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, int32_t itemFlags)
{
    if (title == nullptr)
        return nullptr;
    if (std::strcmp(title, "-") == 0)
        itemFlags |= CMenuItem::kSeparator;
    auto* item = new CMenuItem(title, itemFlags);
    if (index < 0 || index >= getNbEntries())
        entries.push_back(item);
    else
    {
        entries.insert(entries.begin() + index, item);
        if (currentIndex >= index)
            ++currentIndex;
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
    delete entries[static_cast<size_t>(index)];
    entries.erase(entries.begin() + index);
    if (currentIndex == index)
        currentIndex = -1;
    else if (currentIndex > index)
        --currentIndex;
    return true;
}

bool COptionMenu::removeAllEntry()
{
    for (CMenuItem* item : entries)
        delete item;
    entries.clear();
    currentIndex = -1;
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const
{
    if (index < 0 || index >= getNbEntries())
        return nullptr;
    return entries[static_cast<size_t>(index)];
}

int32_t COptionMenu::getCurrent(char* txt, bool countSeparator) const
{
    if (currentIndex < 0 || currentIndex >= getNbEntries())
    {
        if (txt)
            txt[0] = '\0';
        return -1;
    }
    if (txt)
    {
        const std::string title = cut(entries[static_cast<size_t>(currentIndex)]->getTitle());
        std::memcpy(txt, title.c_str(), title.size() + 1);
    }
    if (countSeparator)
        return currentIndex;
    int32_t position = 0;
    for (int32_t i = 0; i < currentIndex; ++i)
        if (!entries[static_cast<size_t>(i)]->isSeparator())
            ++position;
    return position;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
{
    int32_t target = index;
    if (!countSeparator)
    {
        target = -1;
        for (int32_t i = 0, position = 0; i < getNbEntries(); ++i)
        {
            if (entries[static_cast<size_t>(i)]->isSeparator())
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
    currentIndex = target;
    value = static_cast<float>(target);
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
    idxInMenu = lastChosen ? lastResult : -1;
    return lastChosen ? const_cast<COptionMenu*>(this) : nullptr;
}

void COptionMenu::draw(CDrawContext* context)
{
    CMenuItem* item = getEntry(currentIndex);
    drawText(context, item ? item->getTitle() : "");
    setDirty(false);
}

int32_t COptionMenu::popup()
{
    MenuRef menu = nullptr;
    if (CreateNewMenu(1, 0, &menu) != noErr)
        return -1;
    for (CMenuItem* item : entries)
    {
        MenuItemAttributes attributes = 0;
        if (item->isSeparator())
            attributes |= kMenuItemAttrSeparator;
        if (!item->isEnabled())
            attributes |= kMenuItemAttrDisabled;
        CFStringRef title =
            CFStringCreateWithCString(nullptr, item->getTitle(), kCFStringEncodingUTF8);
        if (title == nullptr)
            title = CFStringCreateWithCString(nullptr, item->getTitle(), kCFStringEncodingMacRoman);
        MenuItemIndex index = 0;
        AppendMenuItemTextWithCFString(menu, title, attributes, 0, &index);
        if (item->isChecked())
            CheckMenuItem(menu, index, true);
        if (title != nullptr)
            CFRelease(title);
    }
    // The menu opens at the control's top-left corner on the screen.
    CPoint corner(size.left, size.top);
    localToFrame(corner);
    short top = static_cast<short>(corner.y), left = static_cast<short>(corner.x);
    if (CFrame* frame = getFrame(); frame != nullptr && frame->getPlatformControl() != nullptr)
    {
        Rect windowBounds{};
        GetWindowBounds(GetControlOwner(frame->getPlatformControl()), kWindowContentRgn,
                        &windowBounds);
        const CPoint origin = frame->getSurfaceOrigin();
        top = static_cast<short>(windowBounds.top + origin.y + corner.y);
        left = static_cast<short>(windowBounds.left + origin.x + corner.x);
    }
    const SInt32 result = PopUpMenuSelect(menu, top, left, static_cast<short>(currentIndex + 1));
    ReleaseMenu(menu);
    const int32_t item = result & 0xFFFF;
    return item >= 1 && item <= getNbEntries() ? item - 1 : -1;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    if (!(buttons & (kLButton | kRButton)))
        return kMouseEventNotHandled;
    remember();
    const int32_t chosen = popup();
    lastChosen = chosen >= 0;
    if (lastChosen)
    {
        lastResult = chosen;
        currentIndex = chosen;
        value = static_cast<float>(chosen);
        valueChanged();
    }
    setDirty(true);
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
