/*
 * Checks the parser that turns the line-based dialog description into templates, and the lookup of
 * the program's own templates. Text goes in as string literals and the parsed fields are compared
 * one by one. The number of dialogs or controls is asserted first, because the checks after it
 * index into those lists.
 */
#include <gtest/gtest.h>

#include "platform/ui/DialogTemplate.h"

namespace {

TEST(DialogTemplateTest, ParsesDialogsAndControls) {
  const auto dialogs = ui::ParseDialogTemplates(
      "# comment\n"
      "dialog 7 1 2 100 50 \"A caption\" popup caption sysmenu\n"
      "font 9 \"Some Face\"\n"
      "control 1 defpushbutton \"OK\" 5 6 50 14 tabstop group\n"
      "control -1 ltext \"\" 10 20 30 8\n"
      "end\n");
  ASSERT_EQ(dialogs.size(), 1u);
  const ui::DialogTemplate& d = dialogs[0];
  EXPECT_EQ(d.number, 7);
  EXPECT_EQ(d.caption, "A caption");
  EXPECT_EQ(d.width, 100);
  EXPECT_TRUE(d.Has("sysmenu"));
  EXPECT_FALSE(d.Has("visible"));
  EXPECT_EQ(d.fontPoints, 9);
  EXPECT_EQ(d.fontFace, "Some Face");
  ASSERT_EQ(d.controls.size(), 2u);
  EXPECT_EQ(d.controls[0].kind, "defpushbutton");
  EXPECT_EQ(d.controls[0].caption, "OK");
  EXPECT_EQ(d.controls[0].x, 5);
  EXPECT_EQ(d.controls[0].height, 14);
  EXPECT_TRUE(d.controls[0].Has("group"));
  // -1 is an ordinary value to the parser, and the quoted empty caption still counts as a field.
  EXPECT_EQ(d.controls[1].number, -1);
  EXPECT_EQ(d.controls[1].caption, "");
}

TEST(DialogTemplateTest, MalformedLinesAreSkipped) {
  const auto dialogs = ui::ParseDialogTemplates(
      "control 5 pushbutton \"outside a dialog\" 1 2 3 4\n"
      "dialog x 0 0 10 10 \"bad number\"\n"
      "end\n"
      "dialog 8 0 0 10 10 \"good\"\n"
      "control 9 pushbutton \"unterminated 1 2 3 4\n"
      "control 10 pushbutton \"short\" 1 2 3\n"
      "control 11 pushbutton \"fine\" 1 2 3 4\n"
      "end\n"
      "dialog 9 0 0 10 10 \"never ended\"\n");
  // Only dialog 8 has both a valid number and its end line. Its two broken controls are dropped
  // without losing the good one after them.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].number, 8);
  ASSERT_EQ(dialogs[0].controls.size(), 1u);
  EXPECT_EQ(dialogs[0].controls[0].number, 11);
}

TEST(DialogTemplateTest, ProgramTemplatesAreThere) {
  // dialog_test.cpp builds its dialogs from these three numbers.
  for (int number : {100, 102, 129}) EXPECT_TRUE(ui::FindDialogTemplate(number).has_value()) << number;
  EXPECT_FALSE(ui::FindDialogTemplate(4711).has_value());
  EXPECT_EQ(ui::FindDialogTemplate(102)->controls.size(), 35u);
}

}  // namespace
