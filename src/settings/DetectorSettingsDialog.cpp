/*
 * Edits the motion detector's settings through a dialog driven by tables of control numbers and
 * member pointers. Opening copies detectorSettings into two maps, and UpdateData moves values
 * between the maps and the controls. Flags and numbers reach detectorSettings only in OnConfirm,
 * while a chosen file name is written there at once. Clicks on grouped boxes pass through the maps
 * too, so each handler must read the controls before it changes anything it wants to keep.
 */
#include "settings/DetectorSettingsDialog.h"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "area/AreaSelectDialog.h"
#include "settings/DetectorSettings.h"
#include "settings/DialogNumber.h"
#include "settings/FileNameChoice.h"

namespace {

using Flag = BYTE DetectorSettings::*;
using Number = std::int16_t DetectorSettings::*;
using Name = char (DetectorSettings::*)[kNameBufferSize];

// Every exchanged control with its option, in the order of the data exchange: check boxes
// hold flags, edits numbers and labels names.
struct ExchangedControl {
  int control;
  // The three member types differ, so the initialiser alone selects the alternative:
  // &DetectorSettings::recordAvi, a BYTE, becomes a Flag and its control is exchanged as a check
  // box.
  std::variant<Flag, Number, Name> field;
};

const ExchangedControl kExchanged[] = {
    {1037, &DetectorSettings::untilFirstDetection},
    {1033, &DetectorSettings::oftenAsPossible},
    {1034, &DetectorSettings::testEvery},
    {1024, &DetectorSettings::testIntervalSeconds},
    {1018, &DetectorSettings::recordAvi},
    {1020, &DetectorSettings::onlyOneAvi},
    {1035, &DetectorSettings::newAviEachDetection},
    {1019, &DetectorSettings::aviLengthSeconds},
    {1038, &DetectorSettings::motionAviFileName},
    {1021, &DetectorSettings::takePicture},
    {1025, &DetectorSettings::onlyOnePicture},
    {1022, &DetectorSettings::newPictureEachDetection},
    {1039, &DetectorSettings::motionPictureFileName},
    {1043, &DetectorSettings::playSound},
    {1044, &DetectorSettings::playInLoop},
    {1045, &DetectorSettings::soundFileName},
    {1046, &DetectorSettings::executeProgram},
    {1048, &DetectorSettings::programFileName},
    {1049, &DetectorSettings::executeOnce},
    {1050, &DetectorSettings::executeEachDetection},
    {1051, &DetectorSettings::createProtocol},
    {1052, &DetectorSettings::protocolFileName},
    {1054, &DetectorSettings::checkAgainstStart},
    {1055, &DetectorSettings::checkAgainstPrevious},
    {1061, &DetectorSettings::areaChangePercent},
    {1062, &DetectorSettings::colorDiffThreshold},
};

// Boxes that behave like radio buttons: after a click exactly the clicked one is ticked.
const std::vector<std::vector<int>> kBoxGroups = {
    {1037, 1033, 1034},  // test mode
    {1020, 1035},        // AVI files
    {1025, 1022},        // picture files
    {1049, 1050},        // program runs
    {1054, 1055},        // reference picture
};

struct FileNameChooser {
  int button;
  // TRUE for the sound and the program, FALSE for the video, picture and protocol files.
  BOOL open;
  const char* defaultExtension;
  // Pairs of a shown text and its patterns, each part ended by a bar; patterns within a part are
  // separated by semicolons. The program's filter holds two such pairs.
  const char* filter;
  Name name;
};

// Programs on this system have no fixed ending, so the program chooser also lists every file.
const FileNameChooser kChoosers[] = {
    {1023, FALSE, "AVI", "(*.avi)|*.avi|", &DetectorSettings::motionAviFileName},
    {1026, FALSE, "BMP", "(*.bmp)|*.bmp|", &DetectorSettings::motionPictureFileName},
    {1027, TRUE, "WAV", "(*.wav)|*.wav|", &DetectorSettings::soundFileName},
    {1028, TRUE, "EXE", "(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|All files (*)|*|", &DetectorSettings::programFileName},
    {1029, FALSE, "TXT", "(*.txt)|*.txt|", &DetectorSettings::protocolFileName},
};

}  // namespace

// The mapped handlers take no argument, so the box number is a template argument and each box gets
// a handler of its own.
template <int Box>
void CDetectorSettingsDialog::OnGroupBox() {
  TickOnlyInItsGroup(Box);
}

template <int Button>
void CDetectorSettingsDialog::OnSelectFileName() {
  SelectFileName(Button);
}

// Every exchanged control gets its map entry here, and every check box its click handler: the
// members of kBoxGroups through OnGroupBox, the remaining six through OnIndependentBox. A new flag
// in kExchanged needs one of the two mappings as well.
CDetectorSettingsDialog::CDetectorSettingsDialog(CWnd* parent) : CDialog(IDD, parent) {
  for (const ExchangedControl& exchanged : kExchanged) {
    if (std::holds_alternative<Flag>(exchanged.field)) checkValues_[exchanged.control] = 0;
    else texts_[exchanged.control] = CString();
  }
  MapCommand(1017, &CDetectorSettingsDialog::OnSelectRelevantAreas);
  MapCommand(1037, &CDetectorSettingsDialog::OnGroupBox<1037>);
  MapCommand(1033, &CDetectorSettingsDialog::OnGroupBox<1033>);
  MapCommand(1034, &CDetectorSettingsDialog::OnGroupBox<1034>);
  MapCommand(1020, &CDetectorSettingsDialog::OnGroupBox<1020>);
  MapCommand(1035, &CDetectorSettingsDialog::OnGroupBox<1035>);
  MapCommand(1025, &CDetectorSettingsDialog::OnGroupBox<1025>);
  MapCommand(1022, &CDetectorSettingsDialog::OnGroupBox<1022>);
  MapCommand(1049, &CDetectorSettingsDialog::OnGroupBox<1049>);
  MapCommand(1050, &CDetectorSettingsDialog::OnGroupBox<1050>);
  MapCommand(1054, &CDetectorSettingsDialog::OnGroupBox<1054>);
  MapCommand(1055, &CDetectorSettingsDialog::OnGroupBox<1055>);
  for (int box : {1018, 1021, 1043, 1044, 1046, 1051}) MapCommand(box, &CDetectorSettingsDialog::OnIndependentBox);
  MapCommand(1023, &CDetectorSettingsDialog::OnSelectFileName<1023>);
  MapCommand(1026, &CDetectorSettingsDialog::OnSelectFileName<1026>);
  MapCommand(1027, &CDetectorSettingsDialog::OnSelectFileName<1027>);
  MapCommand(1028, &CDetectorSettingsDialog::OnSelectFileName<1028>);
  MapCommand(1029, &CDetectorSettingsDialog::OnSelectFileName<1029>);
  // This button, not the dialog's OK command, takes the settings and closes the dialog.
  MapCommand(1053, &CDetectorSettingsDialog::OnConfirm);
}

// Defined here, where the included header makes CAreaSelectDialog a complete type, as deleting it
// through an owning pointer requires.
CDetectorSettingsDialog::~CDetectorSettingsDialog() = default;

// Numbers travel as plain text, like the names, so an exchange never parses them; OnConfirm does
// that once at the end.
void CDetectorSettingsDialog::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  for (const ExchangedControl& exchanged : kExchanged) {
    const int control = exchanged.control;
    if (std::holds_alternative<Flag>(exchanged.field)) DDX_Check(exchange, control, checkValues_[control]);
    else DDX_Text(exchange, control, texts_[control]);
  }
}

BOOL CDetectorSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const ExchangedControl& exchanged : kExchanged) {
    const int control = exchanged.control;
    // Any non-zero flag counts as ticked and is normalised to 1. A number is shown in decimal, so
    // an interval of 30 becomes the text "30", and a name is copied up to its NUL.
    if (const Flag* flag = std::get_if<Flag>(&exchanged.field)) checkValues_[control] = detectorSettings.**flag ? 1 : 0;
    else if (const Number* number = std::get_if<Number>(&exchanged.field))
      texts_[control] = FormatString("%d", detectorSettings.**number);
    else texts_[control] = detectorSettings.*std::get<Name>(exchanged.field);
  }
  UpdateData(FALSE);
  return TRUE;
}

// Deliberately empty, so the OK command neither stores anything nor closes the dialog. OnConfirm
// calls the base class's version by its qualified name to get past this override.
void CDetectorSettingsDialog::OnOK() {}

void CDetectorSettingsDialog::TickOnlyInItsGroup(int box) {
  // Takes what the user has typed or ticked elsewhere since the last exchange; without it the
  // UpdateData(FALSE) below would overwrite those controls with old values.
  UpdateData(TRUE);
  for (const std::vector<int>& group : kBoxGroups) {
    if (std::find(group.begin(), group.end(), box) == group.end()) continue;
    // Clicking 1033 sets 1037, 1033 and 1034 to 0, 1 and 0. Clicking a box that is already ticked
    // sets it to 1 again, so a click can't leave its group empty.
    for (int member : group) checkValues_[member] = member == box ? 1 : 0;
  }
  UpdateData(FALSE);
}

// Brings the new tick into checkValues_. Otherwise SelectFileName, which writes the maps out
// without reading the controls, would put the box back to its earlier state.
void CDetectorSettingsDialog::OnIndependentBox() { UpdateData(TRUE); }

// The chosen name is stored at once. The fields are not taken first, so every other control
// shows again what it showed at the last exchange.
void CDetectorSettingsDialog::SelectFileName(int button) {
  // The result is used without a test against the end, so each button mapped to OnSelectFileName
  // needs a row in kChoosers.
  const FileNameChooser* chooser = std::find_if(std::begin(kChoosers), std::end(kChoosers),
                                                [button](const FileNameChooser& c) { return c.button == button; });
  // The chooser works directly on the name's buffer in detectorSettings. When it returns false,
  // the labels and the other controls are left as they are.
  if (!ChooseFileName(detectorSettings.*chooser->name, chooser->open, chooser->defaultExtension, chooser->filter,
                      nullptr))
    return;
  // Every name label is refreshed from the settings, not just the chosen one, which spares a table
  // from button to label.
  for (const ExchangedControl& exchanged : kExchanged) {
    if (const Name* field = std::get_if<Name>(&exchanged.field)) texts_[exchanged.control] = detectorSettings.**field;
  }
  UpdateData(FALSE);
}

void CDetectorSettingsDialog::OnSelectRelevantAreas() {
  // Created on first use and then kept, so later clicks open the same dialog object again.
  if (!areaSelectDialog_) areaSelectDialog_ = std::make_unique<CAreaSelectDialog>();
  areaSelectDialog_->DoModal();
}

void CDetectorSettingsDialog::OnConfirm() {
  UpdateData(TRUE);
  // Names have no branch here: SelectFileName has already stored them, and their texts in the map
  // are only for display.
  for (const ExchangedControl& exchanged : kExchanged) {
    const int control = exchanged.control;
    if (const Flag* flag = std::get_if<Flag>(&exchanged.field))
      detectorSettings.**flag = checkValues_[control] != 0 ? 1 : 0;
    else if (const Number* number = std::get_if<Number>(&exchanged.field))
      detectorSettings.**number = ReadDialogNumber(texts_[control]);
  }
  // Called after the loop, so the settings are complete by the time the dialog ends.
  CDialog::OnOK();
}
