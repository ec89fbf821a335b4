// Text controls: CParamDisplay (a value or text in a box), CTextEdit (an editable text field)
// and COptionMenu (a popup menu of entries).
#pragma once

#include <string>
#include <vector>

#include "vstguiColor.h"
#include "vstguiControl.h"
#include "vstguiFont.h"

// Style bits of the text controls.
enum CTextControlStyle
{
    kShadowText = 1 << 2,
    k3DIn = 1 << 4,
    k3DOut = 1 << 5,
    kPopupStyle = 1 << 6,
    kCheckStyle = 1 << 7,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kNoFrame = 1 << 13,
    kRoundRectStyle = 1 << 14
};

// Draws a text in a box: background in the back colour, frame in the frame colour, text in the
// font and font colour with the horizontal alignment. kNoDrawStyle draws nothing, kNoFrame no
// frame, kNoTextStyle no text.
class CParamDisplay : public CControl
{
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, const int32_t style = 0);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    void setFont(CFontRef font);
    CFontRef getFont() const { return fontID_; }
    void setFontColor(CColor color);
    CColor getFontColor() const { return fontColor_; }
    void setBackColor(CColor color);
    CColor getBackColor() const { return backColor_; }
    void setFrameColor(CColor color);
    CColor getFrameColor() const { return frameColor_; }
    void setShadowColor(CColor color);
    CColor getShadowColor() const { return shadowColor_; }
    void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign_; }
    void setStyle(int32_t val);
    int32_t getStyle() const { return style_; }
    void setTxtFace(int32_t face);
    int32_t getTxtFace() const { return txtFace_; }
    void setTextTransparency(bool val) { textTransparency_ = val; }

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CParamDisplay") == 0 || CControl::isTypeOf(name);
    }

protected:
    // Draws text in the control's rectangle with its colours and style.
    void drawText(CDrawContext* context, const char* text);

    CFontRef fontID_;
    CColor fontColor_;
    CColor backColor_;
    CColor frameColor_;
    CColor shadowColor_;
    CHoriTxtAlign horiTxtAlign_;
    int32_t style_;
    int32_t txtFace_;
    bool textTransparency_;
};

// An editable text of at most 255 bytes. takeFocus opens the edit (the text is selected, so the
// first typed character replaces it) and begins an edit gesture; typed characters and Backspace
// edit it; Return, Enter or Tab commit it and Escape restores the shown text, both by leaving
// the focus. looseFocus ends the edit: the gesture ends (frame endEdit, listener
// controlEndEdit), the typed text becomes the text, and the listener gets valueChanged when it
// differs from the text shown at the start.
class CTextEdit : public CParamDisplay
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, const int32_t style = 0);
    ~CTextEdit() override;

    // Sets the text (cut to 255 bytes) and redraws.
    virtual void setText(const char* text);
    // Copies the text into txt, which must hold 256 bytes.
    virtual void getText(char* txt) const;
    const char* getText() const { return text_.c_str(); }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    bool wantsFocus() const override { return true; }

    // True while the edit is open; the text being typed.
    bool isEditing() const { return editing_; }
    const std::string& getEditText() const { return editText_; }

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CTextEdit") == 0 || CParamDisplay::isTypeOf(name);
    }

protected:
    std::string text_;
    std::string editText_;
    std::string shownText_;
    bool editing_ = false;
    bool selectAll_ = false;
};

// One entry of a COptionMenu.
class CMenuItem
{
public:
    enum Flags
    {
        kNoFlags = 0,
        kDisabled = 1 << 0,
        kChecked = 1 << 1,
        kSeparator = 1 << 2
    };
    explicit CMenuItem(const char* title, int32_t flags = kNoFlags);
    const char* getTitle() const { return title_.c_str(); }
    void setTitle(const char* t) { title_ = t ? t : ""; }
    bool isEnabled() const { return !(flags_ & kDisabled); }
    void setEnabled(bool state) { flags_ = state ? (flags_ & ~kDisabled) : (flags_ | kDisabled); }
    bool isChecked() const { return (flags_ & kChecked) != 0; }
    void setChecked(bool state) { flags_ = state ? (flags_ | kChecked) : (flags_ & ~kChecked); }
    bool isSeparator() const { return (flags_ & kSeparator) != 0; }

private:
    std::string title_;
    int32_t flags_;
};

// A popup menu. Entries are added with addEntry; the text "-" makes a separator. A press with
// the left or right button (or a Control-click) pops the menu up on the platform and returns
// when it closes; a choice becomes the current entry and the value (its index, separators
// counted), is remembered as the last result, and is reported to the listener.
class COptionMenu : public CParamDisplay
{
public:
    COptionMenu(const CRect& size, CControlListener* listener, long tag,
                CBitmap* background = nullptr, CBitmap* backgroundWhenClicked = nullptr,
                const int32_t style = 0);
    ~COptionMenu() override;

    // Appends (index -1) or inserts an entry; null when the title is null.
    virtual CMenuItem* addEntry(const char* title, int32_t index = -1,
                                int32_t itemFlags = CMenuItem::kNoFlags);
    virtual CMenuItem* addSeparator();
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntry();
    int32_t getNbEntries() const { return static_cast<int32_t>(entries_.size()); }
    CMenuItem* getEntry(int32_t index) const;
    // The current entry's index (separators counted or not) and, into txt (256 bytes), its
    // title; -1 when there is none.
    int32_t getCurrent(char* txt = nullptr, bool countSeparator = true) const;
    // Makes an entry current; false for an index outside the entries or a separator.
    bool setCurrent(int32_t index, bool countSeparator = true);
    bool checkEntry(int32_t index, bool state);
    // The menu of the last choice (this one) with the chosen index, or null when the last
    // popup closed without a choice.
    COptionMenu* getLastItemMenu(int32_t& idxInMenu) const;
    int32_t getLastResult() const { return lastResult_; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "COptionMenu") == 0 || CParamDisplay::isTypeOf(name);
    }

protected:
    // Pops the menu up; the chosen entry's index (separators counted), or -1.
    int32_t popup();

    std::vector<CMenuItem*> entries_;
    int32_t currentIndex_ = -1;
    int32_t lastResult_ = -1;
    bool lastChosen_ = false;
};
