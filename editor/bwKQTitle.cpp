// bwKQTitle: the product's title bar, its main menu and its about box.
#include "bwKQTitle.h"

#include <cstdio>

#include "bwControlTags.h"
#include "bwDrawingHelpers.h"
#include "bwKQ.h"
#include "bwKQIdentity.h"
#include "bwKQeditor.h"
#include "bwPlatformHelpers.h"

namespace
{

constexpr CColor kTitleGrey = {51, 51, 51, 255};
// An alpha of 160 out of 255 leaves the subtitle at about 63 % opacity, so the bar's background
// shows through.
constexpr CColor kSubtitleOrange = {238, 110, 10, 160};

// The about box's size before it is placed in the frame.
constexpr CRect kAboutBoxSize(0, 0, 230, 224);

// The maker's and the product's names, as in "Brimwell bwKQ".
std::string makerAndProduct()
{
    return std::string(kBwKQMakerName) + " " + kBwKQProductName;
}

} // namespace

// Bits 24 to 31 are masked away. 0x010302 gives 1, 3 and 2, hence "v1.3.2"; the longest result,
// "v255.255.255", fits the buffer easily.
std::string bwKQTitle::versionText(int32_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "v%d.%d.%d", (version >> 16) & 255, (version >> 8) & 255,
                  version & 255);
    return text;
}

// The slash is added here and also begins the update check's path, so the server constant has to
// end without one.
std::string bwKQTitle::websiteAddress()
{
    return std::string(kBwKQWebServer) + "/";
}

// The version goes out as one undivided decimal number, unlike versionText: 0x010302 becomes
// "version=66306". The fixed part has 30 characters and an unsigned value at most 10 digits, so 64
// bytes suffice.
std::string bwKQTitle::updateCheckAddress(int32_t version)
{
    char query[64];
    std::snprintf(query, sizeof query, "/bwkq/updatecheck.php?version=%u",
                  static_cast<unsigned>(version));
    return kBwKQWebServer + std::string(query);
}

std::string bwKQTitle::manualPath()
{
    return std::string(kBwKQMakerName) + "/" + kBwKQProductName + "/" + kBwKQProductName + ".pdf";
}

// The version arrives by reference but is copied into version_, because the update check needs it
// long after construction.
bwKQTitle::bwKQTitle(const CRect& size, CControlListener* listener, const int32_t& version)
    : bwTitleMenuView(size, listener), version_(version), aboutBox_(nullptr)
{
    setTitle(kBwKQProductName);
    setSubtitle(kBwKQMakerName);
    setColors(kTitleGrey, kSubtitleOrange, kTitleGrey);

    // Built once, so that the menu's first entry and the headline of the about box show the same
    // version.
    const std::string named = makerAndProduct() + " " + versionText(version);
    const std::string maker = kBwKQMakerName;
    const std::string product = kBwKQProductName;
    // The order of these calls must match MenuPosition, which skips the separators. "Save current
    // preset" is the seventh string added, but two separators precede it, so it arrives as
    // position 4, kMenuSaveInit. A new entry needs its enum value in the same place.
    addEntry(("About " + named).c_str());
    addEntry("-");
    addEntry(("Visit the " + maker + " Website...").c_str());
    addEntry("Check for updates online...");
    addEntry(("Open the " + product + " manual...").c_str());
    addEntry("-");
    addEntry("Save current preset as 'Init'");
    addEntry("Remove all filters");

    // Created with the title bar and kept for its whole life; this object holds one reference, and
    // showAbout lends the frame another. There is no listener, so the box reports to nobody.
    aboutBox_ = new bwTextSplash(kAboutBoxSize, nullptr, kNoParamTag);
    aboutBox_->addLine(named.c_str(), kNormalFontBig);
    aboutBox_->addLine(" ", kNormalFontSmall);
    aboutBox_->addLine("Parametric equaliser, up to 63 bands", kNormalFont);
    aboutBox_->addLine(" ", kNormalFontSmall);
    aboutBox_->addLine("programming/design", kNormalFont);
    aboutBox_->addLine(("    the " + maker + " team").c_str(), kNormalFont);
    aboutBox_->addLine(" ", kNormalFontSmall);
    aboutBox_->addLine("thanks to", kNormalFont);
    aboutBox_->addLine("    our beta testers", kNormalFont);
    aboutBox_->addLine("    everyone who sent feedback", kNormalFont);
    aboutBox_->addLine(" ", kNormalFontSmall);
    aboutBox_->addLine("VST Plugin Technology by Steinberg", kNormalFont);
    aboutBox_->addLine("Audio Unit Plugin Technology by Apple", kNormalFont);
}

bwKQTitle::~bwKQTitle()
{
    // A box still shown is taken out of its container first (which lets go of the reference it
    // was given); once detached nobody else holds it, whatever its count says (a frame emptied
    // without releasing keeps none).
    if (CView* parent = aboutBox_->getParentView(); parent != nullptr && parent->isContainer())
        static_cast<CViewContainer*>(parent)->removeView(aboutBox_, true);
    delete aboutBox_;
}

void bwKQTitle::showAbout()
{
    CFrame* frame = getFrame();
    // The modal view is tested as well as the box, so an open request cannot displace another
    // modal view or add the box twice.
    if (frame == nullptr || frame->getModalView() != nullptr || aboutBox_->isAttached())
        return;

    // Worked out anew at each showing from the frame's present size.
    const CRect place = placeGoldenCentered(aboutBox_->getViewSize(), frame->getViewSize());
    aboutBox_->setViewSize(place, true);
    // The mouseable area is a rectangle of its own, so it has to move with the view or clicks
    // would be tested against the old place.
    aboutBox_->setMouseableArea(place);
    // The frame gets a reference of its own, as for every view added to it; ours stays.
    aboutBox_->remember();
    // If the frame refuses the box, the extra reference is given back, leaving the count as it was
    // before the call.
    if (!frame->setModalView(aboutBox_))
        aboutBox_->forget();
}

void bwKQTitle::menuItemChosen(const int32_t& position)
{
    switch (position)
    {
    case kMenuAbout:
        showAbout();
        break;
    case kMenuWebsite:
        openURL(websiteAddress().c_str());
        break;
    case kMenuUpdateCheck:
        openURL(updateCheckAddress(version_).c_str());
        break;
    case kMenuManual:
        openInstalledDocument(manualPath().c_str());
        break;
    case kMenuSaveInit:
        confirmAndSaveInitPreset();
        break;
    case kMenuRemoveAllFilters:
        removeAllFilters();
        break;
    default:
        break;
    }
}

void bwKQTitle::confirmAndSaveInitPreset()
{
    // The editor is reached through the frame, so a title bar that is in no window does nothing
    // here.
    bwKQeditor* editor = getFrame() != nullptr ? getFrame()->getEditor<bwKQeditor>() : nullptr;
    if (editor == nullptr)
        return;
    const std::string product = kBwKQProductName;
    const std::string message = "The current settings will be used as\n'Init' preset in newly "
                                "created " +
                                product +
                                " instances.\n\nDo you want to overwrite the Init preset?";
    const std::string headline = "Save current " + product + " settings as 'Init' preset";
    const int32_t answer =
        showAlert(0, message.c_str(), headline.c_str(), kBwAlertCancelButton | kBwAlertNoteIcon);
    // Only an answer of 1 overwrites the preset; any other result, Cancel included, leaves it
    // untouched.
    if (answer == 1)
        editor->saveInitPreset();
}

// Unlike saving the Init preset, this acts at once without asking.
void bwKQTitle::removeAllFilters()
{
    if (bwKQeditor* editor = getFrame() != nullptr ? getFrame()->getEditor<bwKQeditor>() : nullptr)
        editor->removeAllFilters();
}
