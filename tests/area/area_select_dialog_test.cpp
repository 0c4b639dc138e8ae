// "SELECT RELEVANT AREAS" over the fake camera's snapshot, painted with real mouse events.
#include "area/AreaSelectDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "area/AreaMask.h"
#include "area/AreaPainting.h"
#include "area/BmpFiles.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/Desktop.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

using Cells = std::set<std::pair<int, int>>;  // (column, row)

const QRgb kSnapshot = qRgb(0x40, 0x40, 0x40);  // the fake camera's frames
const QRgb kInitialBrush = qRgb(1, 1, 1);
const QRgb kRed = qRgb(200, 0, 0);

// Lets the posted paints run. The user's code runs inside a posted call itself, where
// processEvents alone does not deliver the posted ones.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

Cells Block(int firstColumn, int lastColumn, int firstRow, int lastRow) {
  Cells cells;
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) cells.insert({c, r});
  }
  return cells;
}

Cells SelectedCells() {
  Cells cells;
  for (int i = 0; i < areaMask.CellCount(); ++i) {
    if (areaMask.cells[i] != 0) cells.insert({i % areaMask.width, i / areaMask.width});
  }
  return cells;
}

void ForgetAreaPainting() {
  areaPainting.brushWidth = 4;
  areaPainting.brushColor = RGB(1, 1, 1);
  areaPainting.brushPen.DeleteObject();
  for (CBitmap& bitmap : areaPainting.brushBitmaps) bitmap.DeleteObject();
  areaPainting.painting = false;
  areaPainting.pictureRect = RECT{};
  areaPainting.pictureWidth = 0;
  areaPainting.pictureHeight = 0;
}

class AreaSelectDialogTest : public AppFixture {
 protected:
  AreaSelectDialogTest() {
    ForgetAreaPainting();
    area_testing::ForgetDisplayPicture();
  }
  ~AreaSelectDialogTest() override {
    ForgetAreaPainting();
    area_testing::ForgetDisplayPicture();
  }

  // The fake camera connected by the main window's first tick, which also makes "MASK.BIN".
  void StartCamera(int width = 320, int height = 240) {
    devices.Install(0).size = {width, height};
    OpenMainWindow();
    ASSERT_TRUE(Tick());
  }

  // Opens the dialog, lets `user` work in it once it has painted, and returns how it ended.
  // A user who leaves it open fails the test, and the dialog is cancelled.
  INT_PTR Run(const std::function<void()>& user) {
    QTimer::singleShot(0, [this, user] {
      Settle();
      user();
      if (!dialog.HasEnded()) {
        ADD_FAILURE() << "the dialog is still open";
        dialog.SendCommand(IDCANCEL);
      }
    });
    return dialog.DoModal();
  }

  QWidget* Window() const { return dialog.widget(); }
  QAbstractButton* Button(int number) const {
    return static_cast<QAbstractButton*>(dialog.GetDlgItem(number)->widget());
  }
  void Click(int number) {
    Button(number)->click();
    Settle();
  }
  void Key(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Window(), &press);
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, Window()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
  }
  void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void Move(QPoint at, Qt::MouseButtons held) { Mouse(QEvent::MouseMove, at, Qt::NoButton, held); }
  void ClickPicture(int column, int row) {
    Press(At(column, row));
    Release(At(column, row));
  }

  // A window for a picture narrower than 480 pixels is 490 wide, or as wide as its row of
  // buttons with their left margin on both sides, so that no button is cut or touches the edge.
  int NarrowWindowWidth() const {
    const QRect ok = Button(1032)->geometry();
    return std::max(490, ok.x() + ok.width() + Button(1026)->geometry().x());
  }
  // The picture is centred in the window, or 5 from its left edge when 480 or more wide.
  int PictureLeft() const { return pictureWidth >= 480 ? 5 : NarrowWindowWidth() / 2 - pictureWidth / 2; }
  // The client point of a picture cell, at y = 50.
  QPoint At(int column, int row) const { return QPoint(PictureLeft() + column, 50 + row); }
  QRgb Shown(QPoint at) const { return area_testing::Shown(*Window()).pixel(at); }
  RECT WindowRect() const {
    RECT place;
    dialog.GetWindowRect(&place);
    return place;
  }

  int pictureWidth = 320;
  CAreaSelectDialog dialog;
};

TEST_F(AreaSelectDialogTest, OpensOnAFreshSnapshotCentredInAWindowAtTheTopLeft) {
  StartCamera();
  WriteFileText("AREA.BMP", "an old snapshot, damaged");
  // Cells painted before and never saved are dropped by the opening.
  areaMask.cells[5] = 1;
  Run([&] {
    EXPECT_EQ(dialog.GetWindowText(), "SELECT RELEVANT AREAS");
    const RECT place = WindowRect();
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, NarrowWindowWidth());
    EXPECT_EQ(place.bottom, 320);
    const int left = PictureLeft();
    const QImage shown = area_testing::Shown(*Window());
    const QRgb background = area_testing::Background(*Window());
    const int lastRow = std::min(290, shown.height()) - 1;
    EXPECT_EQ(shown.pixel(left, 50), kSnapshot);
    EXPECT_EQ(shown.pixel(left + 319, lastRow), kSnapshot);
    EXPECT_EQ(shown.pixel(left - 1, 50), background);
    EXPECT_EQ(shown.pixel(left + 320, lastRow), background);
    EXPECT_EQ(shown.pixel(200, 49), background);
    // The brush buttons carry their images and are fitted to them.
    for (int number : {1028, 1029, 1030}) {
      EXPECT_EQ(Button(number)->size(), QSize(29, 29)) << number;
      EXPECT_EQ(Button(number)->iconSize(), QSize(24, 24)) << number;
      EXPECT_FALSE(Button(number)->icon().isNull()) << number;
      EXPECT_TRUE(Button(number)->isVisible()) << number;
    }
    Key(Qt::Key_Escape);
  });
  EXPECT_TRUE(SelectedCells().empty());
  EXPECT_TRUE(desktop.messages.empty());
}

struct BrushCase {
  int button;  // 0: the brush the program starts with
  int column, row;
  Cells selected;
};
void PrintTo(const BrushCase& brush, std::ostream* out) {
  *out << "button " << brush.button << " at " << brush.column << "," << brush.row;
}

TEST_F(AreaSelectDialogTest, EachBrushSelectsItsBlockOfCellsClippedToThePicture) {
  const BrushCase cases[] = {
      {0, 0, 0, Block(0, 3, 0, 3)},
      {1028, 1, 0, Block(1, 4, 0, 3)},
      {1028, 2, 0, Block(0, 3, 0, 3)},
      {1029, 10, 10, Block(7, 14, 7, 14)},
      {1030, 3, 3, Block(3, 16, 3, 16)},
      {1030, 4, 4, Block(0, 13, 0, 13)},
      {1030, 319, 239, Block(315, 319, 235, 239)},
  };
  StartCamera();
  Run([&] {
    for (const BrushCase& brush : cases) {
      if (brush.button != 0) Click(brush.button);
      Click(1027);
      ASSERT_TRUE(SelectedCells().empty());
      ClickPicture(brush.column, brush.row);
      EXPECT_EQ(SelectedCells(), brush.selected) << testing::PrintToString(brush);
    }
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(areaMask.width, 320);
  EXPECT_EQ(areaMask.height, 240);
}

TEST_F(AreaSelectDialogTest, TheBrushMarkIsADiscOfTheBrushWidth) {
  StartCamera();
  Run([&] {
    for (const auto& [button, width] : {std::pair{1028, 4}, std::pair{1029, 8}, std::pair{1030, 14}}) {
      Click(button);
      Click(1027);  // a plain snapshot again
      const QPoint centre = At(100, 100);
      ClickPicture(100, 100);
      const QImage shown = area_testing::Shown(*Window());
      int across = 0, down = 0;
      for (int d = -10; d <= 10; ++d) {
        across += shown.pixel(centre + QPoint(d, 0)) == kInitialBrush;
        down += shown.pixel(centre + QPoint(0, d)) == kInitialBrush;
      }
      EXPECT_EQ(across, width) << width;
      EXPECT_EQ(down, width) << width;
      EXPECT_EQ(shown.pixel(centre), kInitialBrush);
      // Round, not square.
      EXPECT_EQ(shown.pixel(centre - QPoint(width / 2, width / 2)), kSnapshot) << width;
    }
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, SelectAllCoversThePictureAndUnselectAllShowsItPlain) {
  StartCamera();
  Run([&] {
    Click(1026);
    EXPECT_EQ(SelectedCells().size(), 320u * 240u);
    const QImage all = area_testing::Shown(*Window());
    const QRgb background = area_testing::Background(*Window());
    const int bottom = std::min(290, all.height());
    for (int y = 50; y < bottom; ++y) {
      for (int x = PictureLeft(); x < PictureLeft() + 320; ++x) ASSERT_EQ(all.pixel(x, y), kInitialBrush) << x << "," << y;
      ASSERT_EQ(all.pixel(PictureLeft() - 1, y), background) << y;
      ASSERT_EQ(all.pixel(PictureLeft() + 320, y), background) << y;
    }
    Click(1027);
    EXPECT_TRUE(SelectedCells().empty());
    const QImage none = area_testing::Shown(*Window());
    for (int y = 50; y < bottom; ++y) {
      for (int x = PictureLeft(); x < PictureLeft() + 320; ++x) ASSERT_EQ(none.pixel(x, y), kSnapshot) << x << "," << y;
    }
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, AChosenColourPaintsFromNowOnAndRecoloursOnlyAtTheNextRepaint) {
  StartCamera();
  desktop.colourAnswers = {RGB(200, 0, 0), std::nullopt};
  Run([&] {
    ClickPicture(10, 10);
    Click(1031);
    EXPECT_EQ(desktop.colourRequests, (std::vector<COLORREF>{0}));
    EXPECT_EQ(Shown(At(10, 10)), kInitialBrush);
    ClickPicture(100, 100);
    EXPECT_EQ(Shown(At(100, 100)), kRed);
    // Cancelled: nothing changes.
    Click(1031);
    ClickPicture(200, 200);
    EXPECT_EQ(Shown(At(200, 200)), kRed);
    // A repaint draws every selected cell in the colour now chosen.
    dialog.Invalidate();
    Settle();
    EXPECT_EQ(Shown(At(10, 10)), kRed);
    EXPECT_EQ(Shown(At(12, 12)), kSnapshot);  // a cell the brush 4 block at (10, 10) leaves out
    Click(1026);
    EXPECT_EQ(Shown(At(319, 0)), kRed);
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(desktop.colourRequests.size(), 2u);
}

TEST_F(AreaSelectDialogTest, OkSavesTheMaskEscapeDoesNotAndTheNextOpeningShowsTheSavedOne) {
  StartCamera();
  // Enter, with no other push button focused, is OK.
  EXPECT_EQ(Run([&] {
              ClickPicture(10, 10);
              Key(Qt::Key_Return);
            }),
            IDOK);
  const std::string saved = ReadFileText("MASK.BIN");
  ASSERT_EQ(saved.size(), 4u + 320u * 240u);
  EXPECT_EQ(saved.substr(0, 4), std::string("\x40\x01\xF0\x00", 4));
  EXPECT_EQ(saved[4 + 8 * 320 + 8], 1);
  EXPECT_EQ(saved[4 + 11 * 320 + 11], 1);
  EXPECT_EQ(SelectedCells(), Block(8, 11, 8, 11));

  EXPECT_EQ(Run([&] {
              ClickPicture(100, 100);
              Key(Qt::Key_Escape);
            }),
            IDCANCEL);
  EXPECT_EQ(ReadFileText("MASK.BIN"), saved);
  EXPECT_EQ(SelectedCells().size(), 32u);  // the memory keeps the edit until the next load

  Run([&] {
    EXPECT_EQ(SelectedCells(), Block(8, 11, 8, 11));
    EXPECT_EQ(Shown(At(10, 10)), kInitialBrush);
    EXPECT_EQ(Shown(At(100, 100)), kSnapshot);
    Click(1032);
  });
  EXPECT_EQ(dialog.GetEndResult(), IDOK);
  EXPECT_EQ(ReadFileText("MASK.BIN"), saved);
}

// A "MASK.BIN" of the given size with every cell selected.
std::string FullMaskFile(int width, int height) {
  std::string file{static_cast<char>(width & 0xFF), static_cast<char>(width >> 8), static_cast<char>(height & 0xFF),
                   static_cast<char>(height >> 8)};
  return file + std::string(static_cast<std::size_t>(width) * height, '\x01');
}

TEST_F(AreaSelectDialogTest, AMaskOfAnotherSizeGivesWayToAnEmptyMaskOfTheSnapshotsSize) {
  StartCamera();
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{320, 100}, std::pair{100, 240}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const std::string stale = FullMaskFile(width, height);
    WriteFileText("MASK.BIN", stale);
    EXPECT_EQ(Run([&] {
                EXPECT_EQ(areaMask.width, 320);
                EXPECT_EQ(areaMask.height, 240);
                EXPECT_TRUE(SelectedCells().empty());
                EXPECT_EQ(Shown(At(0, 0)), kSnapshot);
                EXPECT_EQ(Shown(At(319, 239)), kSnapshot);
                ClickPicture(10, 10);
                EXPECT_EQ(SelectedCells(), Block(8, 11, 8, 11));
                Key(Qt::Key_Escape);
              }),
              IDCANCEL);
    // Escape writes nothing, not even the empty mask.
    EXPECT_EQ(ReadFileText("MASK.BIN"), stale);

    Run([&] {
      ClickPicture(100, 100);
      Click(1032);
    });
    const std::string saved = ReadFileText("MASK.BIN");
    ASSERT_EQ(saved.size(), 4u + 320u * 240u);
    EXPECT_EQ(saved.substr(0, 4), std::string("\x40\x01\xF0\x00", 4));
    LoadAreaMask();
    EXPECT_EQ(SelectedCells(), Block(98, 101, 98, 101));
    EXPECT_EQ(CountSelectedCells(), 16);
  }
}

TEST_F(AreaSelectDialogTest, AButtonReleasedOutsideTheDialogIsNotSeen) {
  StartCamera();
  Run([&] {
    Press(At(20, 20));
    Move(QPoint(-5, 100), Qt::LeftButton);
    Release(QPoint(600, 400));
    EXPECT_EQ(SelectedCells(), Block(18, 21, 18, 21));
    // Back over the picture without a button held: still painting.
    Move(At(50, 50), Qt::NoButton);
    EXPECT_TRUE(SelectedCells().count({50, 50}));
    EXPECT_EQ(Shown(At(50, 50)), kInitialBrush);
    // Until a release inside the dialog.
    Release(At(50, 50));
    Move(At(80, 80), Qt::NoButton);
    EXPECT_FALSE(SelectedCells().count({80, 80}));
    EXPECT_EQ(SelectedCells().size(), 32u);
    // Moves beside the picture paint nothing.
    Press(At(-1, 30));
    Move(At(320, 30), Qt::LeftButton);
    Move(At(30, -1), Qt::LeftButton);
    Release(At(30, -1));
    EXPECT_EQ(SelectedCells().size(), 32u);
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, WithoutASnapshotTheDialogReportsItAndEndsWithoutWritingTheMask) {
  StartCamera();
  devices.Driver(0).savesFrames = false;
  // A file the reader accepts but that a save would rewrite: it has surplus bytes.
  const std::string mask = std::string("\x02\x00\x01\x00\x01\x00", 6) + "surplus";
  WriteFileText("MASK.BIN", mask);
  WriteFileText("AREA.BMP", area_testing::Plain24(4, 4, kRed).Bytes());
  EXPECT_EQ(Run([&] { EXPECT_TRUE(dialog.HasEnded()); }), IDOK);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Can't create or load picture !");
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured !");
  EXPECT_EQ(desktop.messages[0].type, MB_ICONWARNING);
  EXPECT_FALSE(files::Exists("AREA.BMP"));
  EXPECT_EQ(ReadFileText("MASK.BIN"), mask);
  EXPECT_EQ(SelectedCells(), (Cells{{0, 0}}));  // the mask reloaded at the opening stays
}

TEST_F(AreaSelectDialogTest, BrushWidthAndColourLastIntoTheNextOpening) {
  StartCamera();
  desktop.colourAnswers = {RGB(200, 0, 0)};
  Run([&] {
    Click(1030);
    Click(1031);
    Key(Qt::Key_Escape);
  });
  Run([&] {
    ClickPicture(100, 100);
    EXPECT_EQ(SelectedCells(), Block(96, 109, 96, 109));
    EXPECT_EQ(Shown(At(100, 100)), kRed);
    EXPECT_EQ(Shown(At(106, 100)), kRed);
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, AWideSnapshotGivesAWindowTenPixelsWider) {
  StartCamera(640, 480);
  pictureWidth = 640;
  Run([&] {
    const RECT place = WindowRect();
    EXPECT_EQ(place.right - place.left, 650);
    EXPECT_EQ(place.bottom - place.top, 560);
    EXPECT_EQ(Shown(At(0, 0)), kSnapshot);
    EXPECT_EQ(Shown(At(-1, 0)), area_testing::Background(*Window()));
    ClickPicture(639, 0);
    EXPECT_EQ(SelectedCells(), Block(637, 639, 0, 3));
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, TheChosenBrushShowsPressedAndItsDotStaysOnThePicture) {
  StartCamera();
  Run([&] {
    auto pressed = [&](int number) { return Button(number)->isChecked(); };
    EXPECT_TRUE(pressed(1028));
    EXPECT_FALSE(pressed(1029));
    EXPECT_FALSE(pressed(1030));
    Click(1030);
    EXPECT_FALSE(pressed(1028));
    EXPECT_TRUE(pressed(1030));
    Click(1030);  // a second click keeps it chosen
    EXPECT_TRUE(pressed(1030));
    // The widest dot at the picture's top-left corner: only the picture takes paint.
    ClickPicture(0, 0);
    const QRgb background = area_testing::Background(*Window());
    EXPECT_EQ(Shown(At(0, 0)), kInitialBrush);
    for (const QPoint outside : {At(-1, 0), At(-3, 3), At(3, -1), At(0, -5)}) {
      EXPECT_EQ(Shown(outside), background) << outside.x() << "," << outside.y();
    }
    Key(Qt::Key_Escape);
  });
}

// The offscreen screen (800 x 600) cannot hold a 1920 x 1080 snapshot: it is shown scaled down
// in a window that fits, and the corners of the shown picture are the snapshot's corners.
TEST_F(AreaSelectDialogTest, ASnapshotLargerThanTheScreenIsShownScaledAndPaintedToItsLastPixel) {
  StartCamera(1920, 1080);
  Run([&] {
    RECT screen{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
    RECT frame{};
    ASSERT_EQ(DwmGetWindowAttribute(dialog.GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
    EXPECT_LE(frame.right, screen.right);
    EXPECT_LE(frame.bottom, screen.bottom);
    const RECT shown = areaPainting.pictureRect;
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    ASSERT_LT(width, 1920);
    EXPECT_NEAR(width * 1080.0 / 1920.0, height, 1.0);  // the aspect kept
    EXPECT_EQ(Shown(QPoint(shown.left, shown.top)), kSnapshot);
    EXPECT_EQ(Shown(QPoint(shown.right - 1, shown.bottom - 1)), kSnapshot);
    const QPoint last(shown.right - 1, shown.bottom - 1);
    Press(last);
    Release(last);
    EXPECT_EQ(SelectedCells(), Block(1917, 1919, 1077, 1079));
    const QPoint first(shown.left, shown.top);
    Press(first);
    Release(first);
    EXPECT_TRUE(SelectedCells().count({0, 0}));
    Key(Qt::Key_Escape);
  });
}

TEST_F(AreaSelectDialogTest, OpensFromInsideAnotherDialogsHandler) {
  StartCamera();
  CDialog outer(100);
  QTimer::singleShot(0, [&] {
    Run([&] {
      EXPECT_EQ(WindowRect().right, NarrowWindowWidth());
      EXPECT_EQ(Shown(At(0, 0)), kSnapshot);
      Click(1032);
    });
    outer.EndDialog(IDOK);
  });
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetEndResult(), IDOK);
}

}  // namespace
