#pragma once
// CDialog: a window built from a dialog template, its controls found by number, its fields
// exchanged with the controls by DoDataExchange.

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/Window.h"

class CDialog;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;  // TRUE: controls -> fields; FALSE: fields -> controls
};

void DDX_Text(CDataExchange* exchange, int number, CString& value);
void DDX_Check(CDataExchange* exchange, int number, int& value);
void DDX_Control(CDataExchange* exchange, int number, CWnd& control);

// Notifications (WM_NOTIFY).
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;    // position before the change
  int iDelta = 0;  // the change asked for
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateNumber, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally: returns the code given to EndDialog, or -1 when the program was
  // asked to quit (PostQuitMessage) or the template does not exist.
  virtual INT_PTR DoModal();
  // Makes the dialog modeless; it is shown when its template says "visible".
  BOOL Create(UINT templateNumber, CWnd* parent = nullptr);
  BOOL DestroyWindow();

  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  void EndDialog(int result);
  // The code given to EndDialog since the dialog was made, or 0.
  int GetEndResult() const { return endResult_; }
  bool HasEnded() const { return ended_; }

  // Delivers a control's click, as a user's click would (WM_COMMAND).
  void SendCommand(int number);

  // The control of that number. A number the template lacks leaves a line on standard error
  // and gives a stand-in without a window, on which every operation does nothing.
  CWnd& Control(int number);

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* exchange);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnDestroy();
  void OnClose() override;

  template <class Derived>
  void MapCommand(int number, void (Derived::*handler)()) {
    commands_[number] = [this, handler] { (static_cast<Derived*>(this)->*handler)(); };
  }
  template <class Derived>
  void MapNotify(int number, UINT code, void (Derived::*handler)(NMHDR*, LRESULT*)) {
    notifications_[{number, code}] = [this, handler](NMHDR* header, LRESULT* result) {
      (static_cast<Derived*>(this)->*handler)(header, result);
    };
  }

 private:
  friend struct DialogAccess;
  bool Build(UINT templateNumber, CWnd* parent, QWidget* owner);
  void Notify(int number, NMHDR* header, LRESULT* result);

  UINT templateNumber_;
  CWnd* parent_;
  std::map<int, std::function<void()>> commands_;
  std::map<std::pair<int, UINT>, std::function<void(NMHDR*, LRESULT*)>> notifications_;
  struct ModalLoop;
  std::unique_ptr<ModalLoop> loop_;
  int endResult_ = 0;
  bool ended_ = false;
  CWnd missingControl_;
};
