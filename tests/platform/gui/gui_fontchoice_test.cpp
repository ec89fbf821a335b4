// The standard fonts measure as Helvetica even on a machine whose font settings prefer another
// look-alike: the kit asks for the metric twin by name. Its own program, because the font
// settings changed here hold for the whole process.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include "testkit.h"

TEST(GuiFontChoice, HelveticaStaysNimbusSansWhenTheSettingsPreferAnotherFamily)
{
    ASSERT_TRUE(FcInit());
    static const char settings[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>Helvetica</family>
    <prefer><family>DejaVu Sans</family></prefer>
  </alias>
</fontconfig>)";
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                               reinterpret_cast<const FcChar8*>(settings), FcTrue));
    EXPECT_EQ(kNormalFont->getPlatformFamilyName(), "Nimbus Sans");
    CFontDesc bold("Helvetica", 12, kBoldFace);
    EXPECT_EQ(bold.getPlatformFamilyName(), "Nimbus Sans");
}
