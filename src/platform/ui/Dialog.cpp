/*
 * Turns a dialog template into a Qt window with its controls and runs it, either modally in a
 * nested event loop or modeless. DoModal and Create both go through Build, which attaches the
 * window, makes the controls and calls OnInitDialog, where the fields are written to the controls.
 * Clicks and Escape reach SendCommand, which tries a mapped handler before OnOK or OnCancel. Those
 * two call EndDialog, which records the result and stops the loop, so that DoModal can destroy the
 * window.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <cstdio>

#include "platform/ui/Application.h"
#include "platform/ui/ControlFactory.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/DialogWidget.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/ModalLoops.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/UpDownWidget.h"
#include "platform/ui/WindowAccess.h"
#include "platform/ui/WindowEvents.h"
#include "platform/ui/WindowText.h"

struct CDialog::ModalLoop {
  QEventLoop loop;
};

struct DialogAccess {
  static void Notify(CDialog& dialog, int number, NMHDR* header, LRESULT* result) {
    dialog.Notify(number, header, result);
  }
};

CDialog::CDialog(UINT templateNumber, CWnd* parent) : templateNumber_(templateNumber), parent_(parent) {}

// The derived part is already gone here, so OnDestroy runs as CDialog's empty version. An override
// runs only if DestroyWindow was called earlier.
CDialog::~CDialog() { DestroyWindow(); }

namespace {

Qt::WindowFlags FlagsOf(const ui::DialogTemplate& dialog) {
  Qt::WindowFlags flags = dialog.Has("appwindow") ? Qt::Window : Qt::Dialog;
  if (!dialog.Has("caption")) return flags | Qt::FramelessWindowHint;
  // CustomizeWindowHint turns off Qt's default title bar buttons, so only those the template names
  // are asked for.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (dialog.Has("sysmenu")) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog.Has("minimizebox")) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

}  // namespace

namespace ui {

QWidget* DialogOwner(QWidget* otherwise) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CWnd* mainWindow = AfxGetMainWnd();
  return mainWindow && mainWindow->widget() ? mainWindow->widget() : otherwise;
}

}  // namespace ui

namespace {

// The focus chain is a ring, so coming back to the window ends the search. It tests isHidden and
// not isVisible because Build calls it before the window is shown, when no child counts as visible
// yet.
void FocusFirstTabStop(QWidget& window) {
  for (QWidget* next = window.nextInFocusChain(); next != &window; next = next->nextInFocusChain()) {
    if (next->window() == &window && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        !next->isHidden()) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace

// Does nothing when a window exists already. An unknown template returns false before any member
// changes.
bool CDialog::Build(UINT templateNumber, CWnd* parent, QWidget* owner) {
  if (widget()) return true;
  const std::optional<ui::DialogTemplate> layout = ui::FindDialogTemplate(static_cast<int>(templateNumber));
  if (!layout) return false;
  templateNumber_ = templateNumber;
  parent_ = parent;
  // Clears the outcome of an earlier run, since the same object can be built again after
  // DestroyWindow.
  ended_ = false;
  endResult_ = 0;

  auto* window = new ui::DialogWidget(*this, owner, FlagsOf(*layout));
  const QFont font = ui::DialogFont(layout->fontFace, layout->fontPoints);
  window->setFont(font);
  const ui::BaseUnits units = ui::DialogBaseUnits(font);
  const QRect place = ui::DialogUnitsToPixels(units, layout->x, layout->y, layout->width, layout->height);
  window->setFixedSize(place.size());
  // A window of its own sits where its template says; one that belongs to another opens
  // centred over it (DoModal).
  if (!owner) ui::PlaceFrame(*window, place.topLeft());
  // Attached before the controls are made: the up-down handler below needs the window's handle,
  // and OnInitDialog needs widget().
  Attach(window);
  ui::WindowEvents::Deliver(*this);
  ui::SetWidgetText(*window, layout->caption);
  if (layout->Has("sysmenu")) {
    std::vector<MenuItem> items;
    if (layout->Has("minimizebox")) items.push_back({MF_STRING, SC_MINIMIZE, "Minimize"});
    items.push_back({MF_STRING, SC_CLOSE, "Close"});
    EnableSystemMenu(items);
  }

  // A label's mnemonic moves the focus to the next control that takes it, as on the original
  // window system.
  QLabel* labelWithMnemonic = nullptr;
  for (const ui::ControlTemplate& control : layout->controls) {
    QWidget* controlWidget = ui::MakeControl(control, units, window);
    const int number = control.number;
    if (labelWithMnemonic && controlWidget->focusPolicy() & Qt::TabFocus) {
      labelWithMnemonic->setBuddy(controlWidget);
      labelWithMnemonic = nullptr;
    }
    if (control.kind == "ltext" && control.caption.find('&') != std::string::npos)
      labelWithMnemonic = qobject_cast<QLabel*>(controlWidget);
    if (auto* button = qobject_cast<QAbstractButton*>(controlWidget)) {
      QObject::connect(button, &QAbstractButton::clicked, window, [this, number] { SendCommand(number); });
    }
    // The handler keeps the handle, not the object, and looks the dialog up at each change, so a
    // dialog that is gone is not touched. The answer is true as long as no mapped handler sets a
    // nonzero result.
    if (auto* upDown = dynamic_cast<ui::UpDownWidget*>(controlWidget)) {
      HWND self = GetSafeHwnd();
      upDown->SetDeltaHandler([self, number](int position, int delta) {
        auto* dialog = dynamic_cast<CDialog*>(WindowAccess::FromHandle(self));
        if (!dialog) return true;
        NMUPDOWN change;
        change.hdr = NMHDR{nullptr, static_cast<UINT_PTR>(number), UDN_DELTAPOS};
        change.iPos = position;
        change.iDelta = delta;
        LRESULT result = 0;
        DialogAccess::Notify(*dialog, number, &change.hdr, &result);
        return result == 0;
      });
    }
    if (number != -1) {
      auto child = std::make_unique<CWnd>();
      WindowAccess::AttachTo(*child, controlWidget);
      AddChild(number, std::move(child));
    }
  }
  // TRUE: the focus goes to the first tab stop, as the window system does, where Qt would give
  // it to the default button.
  if (OnInitDialog()) FocusFirstTabStop(*window);
  return true;
}

// Builds, shows, waits and destroys in one call, so only the fields outlive it and not the
// controls. The application's main window gets no owner and is not modal.
INT_PTR CDialog::DoModal() {
  CWnd* mainWindow = AfxGetMainWnd();
  // As the framework does, a modal dialog without a parent belongs to the window in front.
  QWidget* owner = parent_ ? parent_->widget() : mainWindow == this ? nullptr : ui::DialogOwner();
  if (!Build(templateNumber_, parent_, owner)) return -1;
  widget()->setWindowModality(mainWindow && mainWindow != this ? Qt::ApplicationModal : Qt::NonModal);
  if (owner) ui::CentreOverOwner(*widget());
  widget()->show();
  INT_PTR result = -1;
  // OnInitDialog may already have called EndDialog during Build, when there was no loop to stop;
  // entering one now would wait for an end that has already happened.
  if (!ended_ && !ui::QuitRequest()) {
    loop_ = std::make_unique<ModalLoop>();
    ui::EnterModalLoop(loop_->loop);
    loop_->loop.exec();
    ui::LeaveModalLoop(loop_->loop);
    loop_.reset();
  }
  // The result comes from EndDialog's record, not from the loop's exit code, so a loop stopped by
  // a quit request still gives -1.
  if (ended_) result = endResult_;
  DestroyWindow();
  return result;
}

BOOL CDialog::Create(UINT templateNumber, CWnd* parent) {
  if (!Build(templateNumber, parent, parent ? parent->widget() : nullptr)) return FALSE;
  const std::optional<ui::DialogTemplate> layout = ui::FindDialogTemplate(static_cast<int>(templateNumber));
  if (layout && layout->Has("visible")) widget()->show();
  return TRUE;
}

// OnDestroy comes first, while the controls can still be read. The QPointer becomes null if the
// widget disappears during OnDestroy or Detach, and the delete then does nothing.
BOOL CDialog::DestroyWindow() {
  QPointer<QWidget> window = widget();
  if (!window) return FALSE;
  OnDestroy();
  Detach();
  delete window.data();
  return TRUE;
}

// TRUE means only that there was a window to exchange with; DoDataExchange reports no failure.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!widget()) return FALSE;
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

// Only hides the window, so a handler that calls this can still use the controls afterwards.
// DoModal destroys the window once its loop returns; a modeless dialog stays hidden until
// DestroyWindow.
void CDialog::EndDialog(int result) {
  endResult_ = result;
  ended_ = true;
  if (widget()) widget()->hide();
  if (loop_) loop_->loop.exit(result);
}

// A handler mapped to IDOK or IDCANCEL replaces OnOK or OnCancel. Other numbers without a handler
// are ignored.
void CDialog::SendCommand(int number) {
  if (!widget()) return;
  auto handler = commands_.find(number);
  if (handler != commands_.end()) handler->second();
  else if (number == IDOK) OnOK();
  else if (number == IDCANCEL) OnCancel();
}

CWnd& CDialog::Control(int number) {
  if (CWnd* control = GetDlgItem(number)) return *control;
  std::fprintf(stderr, "quorvane: dialog %u has no control %d\n", templateNumber_, number);
  return missingControl_;
}

void CDialog::Notify(int number, NMHDR* header, LRESULT* result) {
  auto handler = notifications_.find({number, header->code});
  if (handler != notifications_.end()) handler->second(header, result);
}

// TRUE lets Build put the focus on the first tab stop; an override that sets the focus itself
// returns FALSE.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// The fields are read before the dialog ends, because DoModal destroys the controls before its
// caller looks at them.
void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnDestroy() {}

// Goes through SendCommand, so a handler mapped to IDCANCEL also sees the close box.
void CDialog::OnClose() { SendCommand(IDCANCEL); }

namespace {
QWidget* ControlWidget(CDataExchange* exchange, int number) { return exchange->m_pDlgWnd->Control(number).widget(); }
}  // namespace

void DDX_Text(CDataExchange* exchange, int number, CString& value) {
  QWidget* control = ControlWidget(exchange, number);
  if (!control) return;
  if (exchange->m_bSaveAndValidate) value = ui::WidgetText(*control);
  else ui::SetWidgetText(*control, value);
}

void DDX_Check(CDataExchange* exchange, int number, int& value) {
  auto* box = qobject_cast<QAbstractButton*>(ControlWidget(exchange, number));
  if (!box) return;
  if (exchange->m_bSaveAndValidate) value = box->isChecked() ? 1 : 0;
  else box->setChecked(value != 0);
}

// Works the same in both directions. The comparison keeps later UpdateData calls from attaching
// the same widget again.
void DDX_Control(CDataExchange* exchange, int number, CWnd& control) {
  QWidget* widget = ControlWidget(exchange, number);
  if (widget && control.widget() != widget) WindowAccess::AttachTo(control, widget);
}
