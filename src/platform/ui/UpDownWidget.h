#pragma once
// The widget of an up-down control: an up and a down arrow, a position within a range.
// Each step asks the owner first (UDN_DELTAPOS); a nonzero answer keeps the position.

#include <QWidget>
#include <functional>

namespace ui {

class UpDownWidget : public QWidget {
 public:
  using DeltaHandler = std::function<bool(int position, int delta)>;  // true: let the change happen

  explicit UpDownWidget(QWidget* parent);
  void SetRange(int lower, int upper);
  void SetPosition(int position);
  int Position() const { return position_; }
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  void SetDeltaHandler(DeltaHandler handler) { handler_ = std::move(handler); }
  // One click on the up (+1) or down (-1) arrow.
  void Step(int direction);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  DeltaHandler handler_;
};

}  // namespace ui
