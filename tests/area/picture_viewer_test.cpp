// "PICTURE VIEWER" opened on the picture file, as the main window's "VIEW PICTURE" opens it.
#include "area/PictureViewerDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "area/BmpFiles.h"
#include "platform/ui/Desktop.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

// Not the program's own picture name: the viewer shows the file its caller names.
const char* const kPicture = "SHOWN.BMP";
const QRgb kRed = qRgb(200, 10, 20);
const QRgb kBlue = qRgb(10, 20, 200);

// Lets the posted paints run. The user's code runs inside a posted call itself, where
// processEvents alone does not deliver the posted ones.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

class PictureViewerTest : public AppFixture {
 protected:
  PictureViewerTest() { area_testing::ForgetDisplayPicture(); }
  ~PictureViewerTest() override { area_testing::ForgetDisplayPicture(); }

  // Opens the viewer, lets `user` look at it once it has painted, and returns how it ended.
  // A user who leaves it open fails the test, and the viewer is closed.
  INT_PTR Run(CPictureViewerDialog& dialog, const std::function<void()>& user) {
    QTimer::singleShot(0, [&dialog, user] {
      Settle();
      user();
      if (!dialog.HasEnded()) {
        ADD_FAILURE() << "the viewer is still open";
        dialog.SendCommand(IDCANCEL);
      }
    });
    return dialog.DoModal();
  }

  static RECT WindowRect(const CWnd& window) {
    RECT place;
    window.GetWindowRect(&place);
    return place;
  }

  static void Click(CDialog& dialog, int control) {
    static_cast<QAbstractButton*>(dialog.GetDlgItem(control)->widget())->click();
  }

  static void WritePicture(int width, int height, QRgb colour) {
    WriteFileText(kPicture, area_testing::Plain24(width, height, colour).Bytes());
  }
};

TEST_F(PictureViewerTest, ShowsThePictureAt10And30AndFitsItselfToIt) {
  struct Fit {
    int width, height, windowWidth, windowHeight;
  };
  // A tiny picture leaves the window as wide as its OK button with its margin on both sides
  // (0: that width), so that the button is neither cut nor touches the edge.
  for (const Fit fit : {Fit{160, 120, 184, 180}, Fit{1, 1, 0, 61}}) {
    WritePicture(fit.width, fit.height, kRed);
    CPictureViewerDialog dialog(kPicture);
    const INT_PTR result = Run(dialog, [&] {
      EXPECT_EQ(dialog.GetWindowText(), "PICTURE VIEWER");
      const RECT place = WindowRect(dialog);
      EXPECT_EQ(place.left, 0);
      EXPECT_EQ(place.top, 0);
      const QRect ok = dialog.GetDlgItem(IDOK)->widget()->geometry();
      const int okRowWidth = ok.x() + ok.width() + ok.x();
      ASSERT_LT(okRowWidth, 184);
      EXPECT_EQ(place.right - place.left, fit.windowWidth ? fit.windowWidth : okRowWidth) << fit.width;
      EXPECT_EQ(place.bottom - place.top, fit.windowHeight) << fit.width;
      if (fit.width == 160) {
        const QImage shown = area_testing::Shown(*dialog.widget());
        const QRgb background = area_testing::Background(*dialog.widget());
        EXPECT_EQ(shown.pixel(150, 30), kRed);
        EXPECT_EQ(shown.pixel(150, 29), background);
        EXPECT_EQ(shown.pixel(10, 149), kRed);
        EXPECT_EQ(shown.pixel(9, 149), background);
        EXPECT_EQ(shown.pixel(169, 149), kRed);
        EXPECT_EQ(shown.pixel(170, 149), background);
        EXPECT_EQ(shown.pixel(169, 150), background);
      }
      Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
  }
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(PictureViewerTest, TheFileIsReadOnlyAtTheFirstPaintOfEachOpening) {
  WritePicture(160, 120, kRed);
  CPictureViewerDialog first(kPicture);
  Run(first, [&] {
    WritePicture(200, 100, kBlue);
    first.Invalidate();
    Settle();
    EXPECT_EQ(area_testing::Shown(*first.widget()).pixel(100, 100), kRed);
    EXPECT_EQ(WindowRect(first).right, 184);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(first.widget(), &escape);
    EXPECT_EQ(first.GetEndResult(), IDCANCEL);
  });

  CPictureViewerDialog second(kPicture);
  Run(second, [&] {
    EXPECT_EQ(area_testing::Shown(*second.widget()).pixel(100, 100), kBlue);
    EXPECT_EQ(WindowRect(second).right, 224);
    Click(second, IDOK);
  });
}

TEST_F(PictureViewerTest, AFileThatCannotBeLoadedIsReportedAndEndsTheViewer) {
  const std::string good = area_testing::Plain24(4, 4, kRed).Bytes();
  for (const std::string& bad : {"MB" + good.substr(2), good.substr(0, 13)}) {
    desktop.messages.clear();
    WriteFileText(kPicture, bad);
    CPictureViewerDialog dialog(kPicture);
    const INT_PTR result = Run(dialog, [&] { EXPECT_TRUE(dialog.HasEnded()); });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Can't load picture !");
    EXPECT_EQ(desktop.messages[0].caption, "Problems occured !");
    EXPECT_EQ(desktop.messages[0].type, MB_ICONWARNING);
  }
}

// The offscreen screen (800 x 600) cannot hold a 1920 x 1080 picture: it is shown scaled down,
// its aspect kept, in a window that fits the work area.
TEST_F(PictureViewerTest, APictureLargerThanTheScreenIsShownScaledDownInAWindowThatFits) {
  WritePicture(1920, 1080, kRed);
  CPictureViewerDialog dialog(kPicture);
  Run(dialog, [&] {
    RECT screen{}, frame{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
    ASSERT_EQ(DwmGetWindowAttribute(dialog.GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
    EXPECT_LE(frame.right - frame.left, screen.right - screen.left);
    EXPECT_LE(frame.bottom - frame.top, screen.bottom - screen.top);
    const RECT place = WindowRect(dialog);
    const int shownWidth = place.right - place.left - 24, shownHeight = place.bottom - place.top - 60;
    ASSERT_LT(shownWidth, 1920);
    EXPECT_NEAR(shownWidth * 1080.0 / 1920.0, shownHeight, 1.0);
    const QImage shown = area_testing::Shown(*dialog.widget());
    const QRgb background = area_testing::Background(*dialog.widget());
    EXPECT_EQ(shown.pixel(10 + shownWidth - 1, 30 + 10), kRed);
    EXPECT_EQ(shown.pixel(10 + shownWidth, 30 + 10), background);
    Click(dialog, IDOK);
  });
}

}  // namespace
