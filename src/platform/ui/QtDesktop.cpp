// The real desktop: Qt's message box and standard choosers.
#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/Desktop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// "Text|patterns|" pairs as Qt's name filters, "Text (patterns)", where Qt reads the patterns
// between the last parentheses, parted by blanks. A text that ends in its own patterns, as
// "(*.avi)" does, shows them once, parted Qt's way.
QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    const QString patterns = "(" + QString(parts[i + 1]).replace(';', ' ') + ")";
    const QString text = parts[i].trimmed();
    const qsizetype open = text.lastIndexOf('(');
    const bool endsInPatterns = open >= 0 && QString(text.mid(open)).replace(';', ' ') == patterns;
    entries << (endsInPatterns ? text.left(open) + patterns : QString("%1 %2").arg(text, patterns));
  }
  return entries.join(";;");
}

// The window manager writes the caption into the box's title bar beside its buttons and cuts
// what does not fit, so the box is made wide enough for it. Its title font is not known here:
// the program's font in bold stands in, with room for an icon and three buttons.
void FitCaption(QMessageBox& box, const QString& caption) {
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + 5 * GetSystemMetrics(SM_CYCAPTION);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
}

class QtDesktop final : public Desktop {
 public:
  int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override {
    QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, owner ? owner->widget() : nullptr);
    switch (type & MB_TYPEMASK) {
      case MB_OKCANCEL:
        box.addButton(QMessageBox::Ok);
        box.addButton(QMessageBox::Cancel);
        break;
      case MB_YESNO:
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        break;
      default:
        box.addButton(QMessageBox::Ok);
        break;
    }
    FitCaption(box, box.windowTitle());
    CentreOverOwner(box);
    switch (box.exec()) {
      case QMessageBox::Cancel:
        return IDCANCEL;
      case QMessageBox::Yes:
        return IDYES;
      case QMessageBox::No:
        return IDNO;
      default:
        return IDOK;
    }
  }

  std::optional<std::string> ChooseFile(CWnd* owner, const FileChoice& choice) override {
    QFileDialog dialog(owner ? owner->widget() : nullptr);
    CentreOverOwner(dialog);
    dialog.setAcceptMode(choice.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    const bool mustExist = choice.open && (choice.flags & OFN_FILEMUSTEXIST);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(choice.filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(choice.flags & OFN_OVERWRITEPROMPT));
    // A name of blanks stands for none (the program file's is one space): typing after it would
    // begin the new name with a space.
    const QString initialName = QString::fromStdString(choice.initialName);
    if (!initialName.trimmed().isEmpty()) dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Not Qt's default suffix: Qt adds it to every name without a dot, also to an existing
    // program chosen in an open chooser.
    return WithDefaultExtension(dialog.selectedFiles().first().toStdString(), choice.defaultExtension, choice.open);
  }

  std::optional<COLORREF> ChooseColor(CWnd* owner, COLORREF initial) override {
    QColorDialog dialog(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)),
                        owner ? owner->widget() : nullptr);
    CentreOverOwner(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QColor chosen = dialog.selectedColor();
    return RGB(static_cast<BYTE>(chosen.red()), static_cast<BYTE>(chosen.green()), static_cast<BYTE>(chosen.blue()));
  }
};

Desktop* installed = nullptr;

}  // namespace

Desktop& GetDesktop() {
  static QtDesktop real;
  return installed ? *installed : real;
}

void SetDesktop(Desktop* desktop) { installed = desktop; }

}  // namespace ui
