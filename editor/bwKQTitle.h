// The title bar of the editor window and its main menu.
//
//   bwTitleMenuView  a control that draws a title, a subtitle and a small downward triangle and
//                    turns a click into a popup menu of its entries.
//   bwKQTitle        the product's title bar: its texts, colours and menu entries, the about box,
//                    and the menu's actions (web site, update check, manual, "Init" preset,
//                    removing all filters).
//   bwTextSplash     the about box: a rounded, slightly transparent panel of text lines, shown as
//                    the frame's modal view until it is clicked.
//
// Everything runs on the editor's main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bwString.h"
#include "vstgui.h"

class bwTitleMenuView : public CControl
{
public:
    // A control of tag kNoParamTag with no background bitmap and no entries.
    bwTitleMenuView(const CRect& size, CControlListener* listener);
    ~bwTitleMenuView() override;

    // Appends a copy of text to the menu entries; "-" makes a separator.
    void addEntry(const bwString& text);
    // The menu entries in order, separators included.
    const std::vector<bwString>& getEntries() const { return entries_; }

    // The texts and colours of the bar; each change is drawn at the frame's next idle.
    void setTitle(const bwString& text);
    void setSubtitle(const bwString& text);
    const bwString& getTitle() const { return title_; }
    const bwString& getSubtitle() const { return subtitle_; }
    void setColors(const CColor& titleColour, const CColor& subtitleColour,
                   const CColor& triangleColour);
    const CColor& getTitleColor() const { return titleColor_; }
    const CColor& getSubtitleColor() const { return subtitleColor_; }
    const CColor& getTriangleColor() const { return triangleColor_; }

    // The 8 x 8 box of the triangle, 3 pixels after the title text, as last drawn (empty before
    // the first draw). The menu pops up there.
    const CRect& getTriangleRect() const { return triangleRect_; }

    // Draws the title (large, 25 pixels in), the subtitle (small, along the top) and the
    // triangle after the title.
    void draw(CDrawContext* context) override;
    // Any button: pops up the menu of the entries and, when one is chosen, hands its position
    // (separators not counted) to menuItemChosen. Without entries nothing happens. Always
    // handled.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    // The entry at position (separators not counted) was chosen; nothing in this class.
    virtual void menuItemChosen(const int32_t& position);

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwTitleMenuView") == 0 || CControl::isTypeOf(name);
    }

private:
    std::vector<bwString> entries_;
    bwString title_;
    bwString subtitle_;
    CRect triangleRect_;
    CColor titleColor_{0, 0, 0, 255};
    CColor subtitleColor_{255, 0, 0, 255};
    CColor triangleColor_{0, 0, 0, 255};
};

class bwTextSplash : public CControl
{
public:
    // A control of the given tag with no background bitmap and no lines.
    bwTextSplash(const CRect& size, CControlListener* listener, int32_t tag);
    ~bwTextSplash() override;

    // Appends a copy of text (null: the empty text) drawn in font. The font is borrowed: it
    // must outlive the box (the kit's standard fonts do).
    void addLine(const char* text, const CFontRef& font);
    int32_t getNbLines() const { return static_cast<int32_t>(lines_.size()); }
    // The text and font of line index (from 0); "" and null outside the lines.
    const char* getLine(int32_t index) const;
    CFontRef getLineFont(int32_t index) const;

    // A rounded panel 2 pixels inside the control with the lines drawn from its top, each
    // advancing by its font size + 4 pixels.
    void draw(CDrawContext* context) override;
    // Any button: ends the modal state and detaches the box from its frame, which lets go of
    // the reference it was given with the box (whoever shows the box gives the frame one of its
    // own, as for every view added to a container, and keeps its own). Always handled.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwTextSplash") == 0 || CControl::isTypeOf(name);
    }

private:
    std::vector<std::string> lines_;
    std::vector<CFontRef> fonts_;
    CColor backgroundColor_{255, 255, 255, 200};
    CColor frameColor_{0, 0, 0, 255};
    CColor textColor_{0, 0, 0, 255};
};

class bwKQTitle : public bwTitleMenuView
{
public:
    // Menu positions (separators not counted).
    enum MenuPosition : int32_t
    {
        kMenuAbout = 0,
        kMenuWebsite = 1,
        kMenuUpdateCheck = 2,
        kMenuManual = 3,
        kMenuSaveInit = 4,
        kMenuRemoveAllFilters = 5
    };

    // The bar "bwKQ" / "Brimwell" with the product's menu and about box; version is the
    // effect's vendor version (major in bits 16-23, minor 8-15, revision 0-7).
    bwKQTitle(const CRect& size, CControlListener* listener, const int32_t& version);
    // Deletes the about box, detaching it first when it is still shown.
    ~bwKQTitle() override;

    // Shows the about box centred in the frame, golden-section high, as the frame's modal view.
    // Nothing changes without a frame, while a modal view is shown or when the box is shown.
    void showAbout();
    // Carries out the menu entry at position; other positions do nothing.
    void menuItemChosen(const int32_t& position) override;

    int32_t getVersion() const { return version_; }
    // The about box (owned; attached to the frame only while shown).
    bwTextSplash* getAboutBox() const { return aboutBox_; }

    // "v<major>.<minor>.<revision>" of a vendor version, as in "About Brimwell bwKQ v1.3.2".
    static std::string versionText(int32_t version);
    // The maker's start page and the update check for a version, both on the maker's web
    // server (the product's identity names it).
    static std::string websiteAddress();
    static std::string updateCheckAddress(int32_t version);
    // The manual, relative to the applications folder: "<maker>/<product>/<product>.pdf".
    static std::string manualPath();

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwKQTitle") == 0 || bwTitleMenuView::isTypeOf(name);
    }

private:
    void confirmAndSaveInitPreset();
    void removeAllFilters();

    int32_t version_;
    bwTextSplash* aboutBox_;
};
