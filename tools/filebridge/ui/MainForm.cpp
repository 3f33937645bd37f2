/*
 * Provides the bridge's settings window: two tab pages whose check boxes and choice groups are
 * bound to TFileBridgeSettings through tables of member pointers. ShowSettings copies the record
 * into the controls, and BtnApplyClick validates the edits, copies them back and saves; any
 * control change in between enables Apply. Controls are found by object name, so the names in the
 * tables must match the ones the page builders give. UpdateBackdropControls enables the backdrop
 * controls by mode, image and format. Closing the frame only hides the window, and a tray icon
 * reopens it or asks to shut down.
 */
#include "tools/filebridge/ui/MainForm.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <span>

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/filebridge/Defs.h"
#include "tools/filebridge/ui/Artwork.h"
#include "tools/filebridge/ui/ColourRef.h"

namespace {

using Settings = TFileBridgeSettings;

// The check boxes of the settings record's own flags.
struct TCheckRow {
  const char* name;
  const char* caption;
  // Holding a pointer to the record's member lets one loop both show and apply each flag.
  bool Settings::*field;
};
// Order matters: SettingsPage places the first two entries by hand and lays out the rest from
// index 2.
constexpr TCheckRow kSettingsChecks[] = {
    {"ChkWaitForReceiptRemoval", "Wait for Receipt Removal", &Settings::WaitForReceiptRemoval},
    {"ChkReceiptRemovalTimeout", "Receipt Removal Timeout (Secs)",
     &Settings::ReceiptRemovalTimeoutEnabled},
    {"ChkSignatureAutoAccept", "Signature Auto Accept", &Settings::SignatureAutoAccept},
    {"ChkVerboseReceiptFilenames", "Verbose Receipt Filenames", &Settings::VerboseReceiptFilenames},
    {"ChkWriteDisplayEvents", "Write Display Events", &Settings::WriteDisplayEvents},
    {"ChkHideTxnDialog", "Hide Txn Dialog", &Settings::HideTxnDialog},
    {"ChkConcatenateReceipts", "Concatenate Receipts", &Settings::ConcatReceipts},
    {"ChkViewDebugDelays", "View Debug Delays", &Settings::ViewDebugDelays},
};
constexpr TCheckRow kBackgroundChecks[] = {
    {"ChkHideWindowsTaskbar", "Hide Windows Taskbar", &Settings::HideWindowsTaskbar},
    {"ChkTaskSwitchOnComplete", "Return Focus On Complete", &Settings::TaskSwitchOnComplete},
};

// The choice groups of the settings record.
struct TGroupRow {
  const char* name;
  const char* caption;
  // Each group has exactly three captions, and its member stores the chosen item's index.
  const char* items[3];
  int32_t Settings::*field;
};
// SettingsPage builds entries 0 and 1 and BackgroundPage builds entry 2; ShowSettings and
// BtnApplyClick walk all three by name.
constexpr TGroupRow kGroups[] = {
    {"RGrpEventFileWriteMethod",
     "Event File Write Method",
     {"Write With Rename", "Write Without Rename", "Write, Rename and Retry"},
     &Settings::WriteMethod},
    {"RGrpTraceLevel",
     "Trace Level",
     {"No Trace", "Error Only Trace", "Full Trace"},
     &Settings::TraceLevel},
    {"RGrpBackgroundFormMode",
     "Background Form Mode",
     {"Disabled", "Enabled For Control Panel", "Enable For All"},
     &Settings::BackgroundFormMode},
};

constexpr const char* kWriteMethodHint =
    "Write With Rename: the response is written under a temporary name, then renamed.\n"
    "Write Without Rename: the response is written under its own name.\n"
    "Write, Rename and Retry: as Write With Rename, retrying a rename that fails.";

// The image's coordinate controls, enabled only for the "Coords" format.
constexpr const char* kCoordControls[] = {"EdtImageX",      "EdtImageY",     "EdtImageWidth",
                                          "EdtImageHeight", "LblImageX",     "LblImageY",
                                          "LblImageWidth",  "LblImageHeight"};

// The text of the edit as a number; the platform's conversion message when it is none.
std::optional<int32_t> EditNumber(const QLineEdit& edit, std::string& message) {
  const std::string text = platform::FromQString(edit.text());
  int32_t value = 0;
  if (TryStrToInt(text, value)) return value;
  // Only the first failure writes the message, so after several bad edits the error names the
  // earliest one checked.
  if (message.empty()) message = "'" + text + "' is not a valid integer value";
  return std::nullopt;
}

}  // namespace

// The window hints give a title bar with only a minimise button, a fixed size and a place above
// other windows.
TMainForm::TMainForm(TFileBridgeSettings& settings, platform::Dialogs& dialogs, Actions actions,
                     const std::string& version)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      settings_(settings),
      dialogs_(dialogs),
      actions_(std::move(actions)) {
  setObjectName("MainForm");
  const std::string caption = std::string(kTitle) + " - " + version;
  setWindowTitle(platform::ToQString(caption));

  // The pages are built first because the connection loops below find every check box and edit by
  // searching this form's children.
  auto* pages = new QTabWidget(this);
  pages->addTab(SettingsPage(), "Settings");
  pages->addTab(BackgroundPage(), "Background Form");
  auto* btnExit = new QPushButton("Exit", this);
  btnExit->setObjectName("BtnExit");
  auto* btnHide = new QPushButton("Hide", this);
  btnHide->setObjectName("BtnHide");
  btnApply_ = new QPushButton("Apply", this);
  btnApply_->setObjectName("BtnApply");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnExit);
  buttons->addStretch();
  buttons->addWidget(btnHide);
  buttons->addWidget(btnApply_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  connect(btnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
  connect(btnHide, &QPushButton::clicked, this, [this] { BtnHideClick(); });
  connect(btnApply_, &QPushButton::clicked, this, [this] { BtnApplyClick(); });

  // Each check box and edit enables Apply on any change, including the setChecked and setText
  // calls made by ShowSettings.
  for (auto* check : findChildren<QCheckBox*>()) {
    connect(check, &QCheckBox::toggled, this, [this] { OnControlChange(); });
  }
  for (auto* edit : findChildren<QLineEdit*>()) {
    connect(edit, &QLineEdit::textChanged, this, [this] { OnControlChange(); });
  }
  findChild<TRadioGroup*>("RGrpEventFileWriteMethod")->OnClick = [this] { OnControlChange(); };
  // The trace level takes effect at once, before Apply; an index outside 0 to 2, such as -1 with
  // nothing chosen, falls back to 0.
  findChild<TRadioGroup*>("RGrpTraceLevel")->OnClick = [this] {
    const int level = findChild<TRadioGroup*>("RGrpTraceLevel")->ItemIndex();
    SetTraceLevel(level >= 0 && level <= 2 ? level : 0);
    OnControlChange();
  };
  // This handler is shared by the three controls that decide which backdrop controls are enabled.
  const auto backdropClick = [this] {
    UpdateBackdropControls();
    OnControlChange();
  };
  findChild<TRadioGroup*>("RGrpBackgroundFormMode")->OnClick = backdropClick;
  findChild<TRadioGroup*>("RGrpImageFormat")->OnClick = backdropClick;
  connect(findChild<QCheckBox*>("ChkUseImage"), &QCheckBox::toggled, this, backdropClick);
  connect(findChild<QPushButton*>("BtnSetColor"), &QPushButton::clicked, this,
          [this] { BtnSetColorClick(); });
  UpdateBackdropControls();
  // Apply starts disabled, because the default texts were set before any change signal was
  // connected.
  btnApply_->setEnabled(false);

  // The desktop's fonts may want more room than the window was drawn for.
  setFixedSize(QSize(362, 348).expandedTo(sizeHint()));
  // The window is centred on the screen using the size just fixed.
  move(screen()->geometry().center() - rect().center());

  popupMenu_.addAction("Open Form", [this] { OpenForm(); });
  // Shutdown asks for confirmation the same way as the Exit button.
  popupMenu_.addAction("Shutdown", [this] { BtnExitClick(); });
  tray_.Icon().setContextMenu(&popupMenu_);
  tray_.OnDblClk = [this] { OpenForm(); };
  tray_.SetIcons(TrayImages());
  tray_.SetHint(caption);
  tray_.ShowImage(0);
}

QWidget* TMainForm::SettingsPage() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setVerticalSpacing(1);
  // Entries 0 and 1 of kGroups sit side by side on row 0, each over two of the four columns; only
  // the write-method group gets the hint.
  for (int index = 0; index < 2; ++index) {
    const TGroupRow& group = kGroups[index];
    auto* choices =
        new TRadioGroup(group.caption, {group.items[0], group.items[1], group.items[2]}, 1, page);
    choices->setObjectName(group.name);
    if (index == 0) choices->setToolTip(kWriteMethodHint);
    layout->addWidget(choices, 0, index * 2, 1, 2);
  }
  // The two receipt-removal controls on rows of their own, the other flags in two columns.
  layout->addWidget(Check(kSettingsChecks[0].name, kSettingsChecks[0].caption), 1, 0, 1, 4);
  layout->addWidget(Check(kSettingsChecks[1].name, kSettingsChecks[1].caption), 2, 0, 1, 3);
  layout->addWidget(Edit("EdtReceiptRemovalTimeout", "10"), 2, 3);
  int cell = 0;
  // Six flags fill cells 0 to 5; cell 4, for example, lands on row 3 + 4 / 2 = 5 and column (4 %
  // 2) * 2 = 0.
  for (const auto& check : std::span(kSettingsChecks).subspan(2)) {
    layout->addWidget(Check(check.name, check.caption), 3 + cell / 2, (cell % 2) * 2, 1, 2);
    ++cell;
  }
  // After six cells, row = 3 + 7 / 2 = 6, the first free row; with five cells it would also be 6,
  // below the odd last cell.
  const int row = 3 + (cell + 1) / 2;
  layout->addWidget(Label("LblMonitorDirectoryTimeoutMSecs", "Monitor Directory Timeout (Msecs)"),
                    row, 0, 1, 3);
  layout->addWidget(Edit("EdtMonitorDirectoryTimeoutMSecs", "300"), row, 3);
  // The stretch row keeps the controls at the top when the window is taller than they need.
  layout->setRowStretch(row + 1, 1);
  return page;
}

QWidget* TMainForm::BackgroundPage() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setVerticalSpacing(1);
  const TGroupRow& mode = kGroups[2];
  auto* modeGroup =
      new TRadioGroup(mode.caption, {mode.items[0], mode.items[1], mode.items[2]}, 1, page);
  modeGroup->setObjectName(mode.name);
  // The mode group spans rows 0 to 2 in the left two columns, with the three check boxes beside
  // it.
  layout->addWidget(modeGroup, 0, 0, 3, 2);
  layout->addWidget(Check(kBackgroundChecks[0].name, kBackgroundChecks[0].caption), 0, 2, 1, 2);
  layout->addWidget(Check(kBackgroundChecks[1].name, kBackgroundChecks[1].caption), 1, 2, 1, 2);
  layout->addWidget(Check("ChkShowCustomDialog", "Show Custom Dialog"), 2, 2, 1, 2);
  layout->addWidget(Label("LblColour", "Colour"), 3, 0);
  layout->addWidget(Edit("EdtColor", "C0C0C0"), 3, 1, 1, 2);
  auto* setColour = new QPushButton("...", page);
  setColour->setObjectName("BtnSetColor");
  setColour->setFixedWidth(30);
  layout->addWidget(setColour, 3, 3);

  auto* image = new QGroupBox("Background Image", page);
  image->setObjectName("GrpBackgroundImage");
  auto* imageLayout = new QGridLayout(image);
  imageLayout->setContentsMargins(6, 2, 6, 4);
  imageLayout->setVerticalSpacing(1);
  imageLayout->addWidget(Check("ChkUseImage", "Use Image"), 0, 0);
  // Three columns lay the format choices side by side.
  auto* format = new TRadioGroup("Image Format", {"Coords", "Center", "Stretch"}, 3, image);
  format->setObjectName("RGrpImageFormat");
  imageLayout->addWidget(format, 0, 1, 1, 3);
  imageLayout->addWidget(Label("LblImageName", "Filename:"), 1, 0);
  imageLayout->addWidget(Edit("EdtImageName", ""), 1, 1, 1, 3);
  const std::pair<const char*, const char*> coords[][2] = {
      {{"LblImageX", "X Coord"}, {"EdtImageX", "0"}},
      {{"LblImageY", "Y Coord"}, {"EdtImageY", "0"}},
      {{"LblImageWidth", "Width"}, {"EdtImageWidth", "100"}},
      {{"LblImageHeight", "Height"}, {"EdtImageHeight", "100"}},
  };
  // Indexes 0 and 1 go on row 2 and indexes 2 and 3 on row 3; odd indexes take columns 2 and 3.
  for (int index = 0; index < 4; ++index) {
    imageLayout->addWidget(Label(coords[index][0].first, coords[index][0].second), 2 + index / 2,
                           (index % 2) * 2);
    imageLayout->addWidget(Edit(coords[index][1].first, coords[index][1].second), 2 + index / 2,
                           (index % 2) * 2 + 1);
  }
  layout->addWidget(image, 4, 0, 1, 4);
  layout->setRowStretch(5, 1);
  return page;
}

QCheckBox* TMainForm::Check(const char* name, const char* caption) {
  // Parenting to the form lets findChild find the control by name both before and after a layout
  // moves it into its page.
  auto* check = new QCheckBox(caption, this);
  check->setObjectName(name);
  return check;
}

QLineEdit* TMainForm::Edit(const char* name, const char* text) {
  auto* edit = new QLineEdit(text, this);
  edit->setObjectName(name);
  return edit;
}

QLabel* TMainForm::Label(const char* name, const char* caption) {
  auto* label = new QLabel(caption, this);
  label->setObjectName(name);
  return label;
}

void TMainForm::LoadSettings() {
  // Any edits not yet applied are overwritten by the record.
  actions_.reload();
  ShowSettings();
}

void TMainForm::ShowSettings() {
  for (const auto& group : kGroups) {
    // The stored index is passed as it is, so the record's index order must match the three
    // captions.
    findChild<TRadioGroup*>(group.name)->SetItemIndex(settings_.*group.field);
  }
  for (const auto& check : kSettingsChecks) {
    findChild<QCheckBox*>(check.name)->setChecked(settings_.*check.field);
  }
  for (const auto& check : kBackgroundChecks) {
    findChild<QCheckBox*>(check.name)->setChecked(settings_.*check.field);
  }
  const TBackgroundFormProperties& background = settings_.Background;
  findChild<QCheckBox*>("ChkShowCustomDialog")->setChecked(background.CustomDialog);
  findChild<QCheckBox*>("ChkUseImage")->setChecked(background.ImagePresent);
  findChild<TRadioGroup*>("RGrpImageFormat")->SetItemIndex(background.ImageFormat);
  const std::pair<const char*, std::string> edits[] = {
      {"EdtReceiptRemovalTimeout", IntToStr(settings_.ReceiptRemovalTimeout)},
      {"EdtMonitorDirectoryTimeoutMSecs", IntToStr(settings_.MonitorDirectoryTimeoutMSecs)},
      {"EdtColor", ColourToHexText(background.Colour)},
      {"EdtImageName", background.ImageName},
      {"EdtImageX", IntToStr(background.ImageX)},
      {"EdtImageY", IntToStr(background.ImageY)},
      {"EdtImageWidth", IntToStr(background.Width)},
      {"EdtImageHeight", IntToStr(background.Height)},
  };
  for (const auto& [name, text] : edits) {
    findChild<QLineEdit*>(name)->setText(platform::ToQString(text));
  }
  // This runs after the mode, image and format controls are set, since it reads them.
  UpdateBackdropControls();
  // Apply is disabled last, because the setChecked and setText calls above emit change signals
  // that enable it.
  btnApply_->setEnabled(false);
  // This is also called here because OnControlChange runs only for controls whose value actually
  // changed.
  UpdateReceiptTimeout();
}

bool TMainForm::BtnApplyClick() {
  const auto text = [this](const char* name) {
    return platform::FromQString(findChild<QLineEdit*>(name)->text());
  };
  // Every edit is checked before anything changes: a refused apply leaves no half-applied form.
  std::string message;
  int32_t colour = 0;
  if (!HexTextToColour(text("EdtColor"), colour)) {
    // The colour is checked first, so its message wins over any number message.
    message = "'$" + text("EdtColor") + "' is not a valid integer value";
  }
  const auto width = EditNumber(*findChild<QLineEdit*>("EdtImageWidth"), message);
  const auto height = EditNumber(*findChild<QLineEdit*>("EdtImageHeight"), message);
  const auto x = EditNumber(*findChild<QLineEdit*>("EdtImageX"), message);
  const auto y = EditNumber(*findChild<QLineEdit*>("EdtImageY"), message);
  // Returning here leaves the record and the Apply button untouched.
  if (!message.empty()) {
    dialogs_.Message(this, platform::MessageIcon::Error, platform::ToQString(kTitle),
                     platform::ToQString(message));
    return false;
  }

  for (const auto& group : kGroups) {
    settings_.*group.field = findChild<TRadioGroup*>(group.name)->ItemIndex();
  }
  for (const auto& check : kSettingsChecks) {
    settings_.*check.field = findChild<QCheckBox*>(check.name)->isChecked();
  }
  for (const auto& check : kBackgroundChecks) {
    settings_.*check.field = findChild<QCheckBox*>(check.name)->isChecked();
  }
  // These two edits are not validated above; StrToIntDef is given 10 and 300 as its fallbacks.
  settings_.ReceiptRemovalTimeout = StrToIntDef(text("EdtReceiptRemovalTimeout"), 10);
  settings_.MonitorDirectoryTimeoutMSecs =
      StrToIntDef(text("EdtMonitorDirectoryTimeoutMSecs"), 300);
  TBackgroundFormProperties& background = settings_.Background;
  background.Colour = colour;
  background.ImagePresent = findChild<QCheckBox*>("ChkUseImage")->isChecked();
  background.ImageName = text("EdtImageName");
  background.ImageFormat = findChild<TRadioGroup*>("RGrpImageFormat")->ItemIndex();
  background.Width = *width;
  background.Height = *height;
  // A negative coordinate centres the image on the screen.
  const QSize screenSize = screen()->geometry().size();
  // On a 1920-wide screen, an X of -1 with width 100 stores 960 - 50 = 910, so the form later
  // shows 910, not -1.
  background.ImageX = *x < 0 ? screenSize.width() / 2 - *width / 2 : *x;
  background.ImageY = *y < 0 ? screenSize.height() / 2 - *height / 2 : *y;
  background.CustomDialog = findChild<QCheckBox*>("ChkShowCustomDialog")->isChecked();
  SaveSettings(settings_);
  btnApply_->setEnabled(false);
  return true;
}

void TMainForm::BtnHideClick() {
  // An enabled Apply marks changes not yet applied; the form hides whatever the answer.
  if (btnApply_->isEnabled() &&
      dialogs_.Ask(this, "Apply Changes", "Do you want to apply changes?")) {
    BtnApplyClick();
  }
  hide();
}

void TMainForm::BtnExitClick() {
  // The question names the window title, which carries the version.
  if (dialogs_.Ask(this, "Shutdown?",
                   "Are you sure you want to shutdown " + windowTitle() + " ?")) {
    actions_.shutdown();
  }
}

void TMainForm::BtnSetColorClick() {
  // It starts from the saved colour and reads the edit's text over it, so a colour typed but not
  // applied opens the dialog.
  int32_t current = settings_.Background.Colour;
  HexTextToColour(platform::FromQString(findChild<QLineEdit*>("EdtColor")->text()), current);
  QColorDialog dialog(ColourToQColor(current), this);
  // A cancelled dialog leaves the edit as it was; a chosen colour lands in the edit only, enabling
  // Apply through its textChanged.
  if (!dialogs_.Run(dialog)) return;
  findChild<QLineEdit*>("EdtColor")
      ->setText(platform::ToQString(ColourToHexText(QColorToColour(dialog.selectedColor()))));
}

void TMainForm::OpenForm() {
  // Settings reload on every call, so changes left unapplied in the controls are lost when the
  // form is toggled.
  LoadSettings();
  // A minimised window is not shown: the command brings it back rather than hiding it.
  if (isVisible() && !isMinimized()) {
    hide();
    return;
  }
  showNormal();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event means the frame never closes the form, it only hides it.
  event->ignore();
  hide();
}

void TMainForm::OnControlChange() {
  btnApply_->setEnabled(true);
  UpdateReceiptTimeout();
}

void TMainForm::UpdateReceiptTimeout() {
  // The timeout box is usable only while waiting for receipt removal is on, and its checked state
  // is kept either way.
  findChild<QCheckBox*>("ChkReceiptRemovalTimeout")
      ->setEnabled(findChild<QCheckBox*>("ChkWaitForReceiptRemoval")->isChecked());
}

void TMainForm::UpdateBackdropControls() {
  // Each flag needs the one before: image needs enabled, and coords needs image. Mode 1 with Use
  // Image and format Center (1) gives enabled and image but not coords.
  const bool enabled = findChild<TRadioGroup*>("RGrpBackgroundFormMode")->ItemIndex() != 0;
  const bool image = enabled && findChild<QCheckBox*>("ChkUseImage")->isChecked();
  const bool coords = image && findChild<TRadioGroup*>("RGrpImageFormat")->ItemIndex() == 0;
  const std::pair<const char*, bool> states[] = {
      {"ChkHideWindowsTaskbar", enabled},
      {"ChkTaskSwitchOnComplete", enabled},
      {"LblColour", enabled},
      {"EdtColor", enabled},
      {"BtnSetColor", enabled},
      {"ChkUseImage", enabled},
      {"RGrpImageFormat", image},
      {"LblImageName", image},
      {"EdtImageName", image},
  };
  // The mode group and Show Custom Dialog are not in this list, so they stay enabled.
  for (const auto& [name, on] : states) findChild<QWidget*>(name)->setEnabled(on);
  for (const char* name : kCoordControls) findChild<QWidget*>(name)->setEnabled(coords);
}
