#pragma once
// The virtual camera's own modal dialogs. Their widgets are open to the caller, so that tests
// can make a choice as a user would before they accept.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/Frame.h"

class QComboBox;
class QListWidget;
class QSpinBox;

namespace capture {

// Video source: what the camera films and how much sensor noise it adds.
class VirtualCameraSourceDialog final : public QDialog {
 public:
  VirtualCameraSourceDialog(QWidget* parent, const std::vector<std::string>& sceneTexts, int currentScene,
                            int noiseAmplitude);

  QComboBox* SceneBox() const { return sceneBox_; }
  QSpinBox* NoiseBox() const { return noiseBox_; }
  int ChosenScene() const;
  int ChosenNoise() const;

 private:
  QComboBox* sceneBox_;
  QSpinBox* noiseBox_;
};

// Video format: the picture size the camera delivers.
class VirtualCameraFormatDialog final : public QDialog {
 public:
  VirtualCameraFormatDialog(QWidget* parent, const std::vector<FrameSize>& sizes, FrameSize current);

  QListWidget* SizeList() const { return sizeList_; }
  // Nothing when no size is selected.
  std::optional<FrameSize> ChosenSize() const;

 private:
  std::vector<FrameSize> sizes_;
  QListWidget* sizeList_;
};

}  // namespace capture
