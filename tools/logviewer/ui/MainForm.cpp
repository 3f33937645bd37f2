/*
 * The viewer's main window. A fixed top strip holds three tab buttons over a stacked widget of
 * File, Filter and Options controls; below it a vertical splitter holds the log views, the
 * breakdown panel and a notification memo. A load runs through BtnReloadClick, which blocks
 * re-entry and hides the progress window however it ends, and then Reload, which clears the views
 * and the file list, reads on a worker thread while progress is posted back, and fills both views.
 * Notifications go to the memo with a time stamp and to a one-line panel that slide_ and a
 * single-shot timer slide over the breakdown panel. Menu commands from the views, this form, the
 * export commands and the breakdown panel are gathered into one map before any menu is built.
 */
#include "tools/logviewer/ui/MainForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "common/UtilsVista.h"
#include "platform/datetime/DateTime.h"
#include "platform/widgets/AnsiQString.h"
#include "platform/widgets/FreeAreaPlacement.h"
#include "tools/logviewer/model/AnsiText.h"
#include "tools/logviewer/ui/BackgroundLoad.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/DebugFilterForm2.h"
#include "tools/logviewer/ui/DebugToolsForm.h"
#include "tools/logviewer/ui/ExportCommands.h"
#include "tools/logviewer/ui/ProgressForm.h"
#include "tools/logviewer/ui/ReceiptForm.h"
#include "tools/logviewer/ui/RecentNames.h"
#include "tools/logviewer/ui/ScratchPadForm.h"
#include "tools/logviewer/ui/SearchForm.h"
#include "tools/logviewer/ui/StartStatsForm.h"
#include "tools/logviewer/ui/TxnLinesModel.h"

namespace {

// Captions and patterns alternate, separated by bars, and the open-file dialog is given the string
// as it stands.
constexpr const char* kOpenFilter =
    "Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
// Height in pixels of the notification panel; slide_ is built with it, and PlaceNotificationPanel
// gives the panel exactly this height.
constexpr int kNotificationHeight = 28;

// Caption and object name are read as Latin-1; the button belongs to `parent`, which deletes it.
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// One of two buttons of a pair stays down.
void MakePair(QPushButton* first, QPushButton* second, QPushButton* down) {
  // The group takes the first button's parent as its owner, so it lives as long as the buttons; a
  // QButtonGroup is exclusive by default, which keeps exactly one of the pair checked. `down` must
  // be one of the two buttons.
  auto* group = new QButtonGroup(first->parent());
  for (QPushButton* button : {first, second}) {
    button->setCheckable(true);
    group->addButton(button);
  }
  down->setChecked(true);
}

// Uses the error_code overload, so a name that cannot be examined reads as "not a folder" instead
// of throwing.
bool IsFolder(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_directory(name, error);
}

// Anything that exists and is not a folder counts as a file; errors are reported through `error`
// and never thrown.
bool IsFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(name, error) && !std::filesystem::is_directory(name, error);
}

// Waiting window messages are handled, but nothing the user does meanwhile.
void ProcessPaintMessages() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

// Child forms and widgets come first and menus next; only after that is the saved file-name box
// state read, so that FillRecentList, SetBoxText, SelectTab and SetViewMode find their widgets.
// The close watch is made last and ends the program the same way closeEvent does.
TDebugViewer::TDebugViewer(platform::Dialogs& dialogs)
    // Told on the load's worker thread; the window thread reads them once it has been joined.
    : FileList([this](const std::string& message) { loadErrors_.push_back(message); }),
      dialogs_(dialogs),
      slide_(0, kNotificationHeight) {
  setObjectName(QStringLiteral("TDebugViewer"));
  // This is the default size, which PlaceInFreeArea then checks against the screen.
  resize(1100, 831);
  // On a smaller screen the form takes the screen's free area, frame and all, so its title bar
  // and the breakdown panel's tabs stay in reach.
  platform::PlaceInFreeArea(*this);
  // Filled before the breakdown panel is built, because the panel is given ExceptionDefs.
  LoadExceptionDefs(ExceptionDefs, "EXCEPTIONDEFS");
  // Reload appends the load time to this prefix when it sets the window title.
  TitleBase = std::string(kViewerTitle) + " - " + GetFileVersionStr("/proc/self/exe");

  // Each form is a child of this window, so Qt deletes it together with the window.
  progress_ = new TProgressForm(this);
  debugFilter2_ = new TDebugFilter2(this);
  search_ = new TRVSearch(this);
  receipts_ = new TDebugReceiptFrm(this);
  scratchPad_ = new TRVScratchPadForm(this);
  startStats_ = new TPellixClientStartStatsForm(this);
  tools_ = new TDebugTools(this, dialogs_);
  // The views keep a reference to FileList; this is why the destructor clears them.
  views_ = new TLogViews(this, *this, FileList);

  // Must run before the breakdown panel is built, because lblTimeDifference_ is created in
  // BuildFileContent and handed to the panel.
  QWidget* panelTop = BuildTopStrip();
  panelBottom_ = new TBreakdownPanel(this, *this, ExceptionDefs, lblTimeDifference_);
  // A line clicked in any view is passed on to the breakdown panel, which shows its details.
  views_->OnLineClick = [this](const TDebugFileListItemBase* line) {
    panelBottom_->ReportViewClick(line);
  };
  // Made before BuildMenus, which asks it for its commands.
  exports_ = std::make_unique<TExportCommands>(*this);
  BuildMenus();
  // A child of the breakdown panel outside any layout, so it floats over the panel;
  // PlaceNotificationPanel positions it in the panel's own coordinates.
  panelNotificationText_ = new QLabel(panelBottom_);
  panelNotificationText_->setObjectName(QStringLiteral("PanelNotificationText"));
  QFont bold = panelNotificationText_->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  panelNotificationText_->setFont(bold);
  // Without auto-fill the palette's Window colour set below would not be painted behind the text.
  panelNotificationText_->setAutoFillBackground(true);
  QPalette palette = panelNotificationText_->palette();
  palette.setColor(QPalette::Window, QColor(255, 170, 170));
  panelNotificationText_->setPalette(palette);
  panelNotificationText_->setAlignment(Qt::AlignCenter);
  // Lets eventFilter see a click on the panel and hide it.
  panelNotificationText_->installEventFilter(this);
  panelNotificationText_->hide();

  memoNotifications_ = new QPlainTextEdit(this);
  memoNotifications_->setObjectName(QStringLiteral("MemoNotifications"));
  memoNotifications_->setReadOnly(true);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  memoNotifications_->setFont(courier);
  memoNotifications_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(views_);
  splitter->addWidget(panelBottom_);
  splitter->addWidget(memoNotifications_);
  // The memo can collapse; the sizes below start it at zero height. Notifications still go into
  // it, and the user drags the splitter to read them.
  splitter->setCollapsible(2, true);
  // The views take what the window gains or loses; the breakdown panel keeps its height.
  splitter->setStretchFactor(0, 1);
  splitter->setSizes({600, panelBottom_->OpeningHeight(), 0});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panelTop);
  // A stretch of 1 gives the splitter all the height below the 96-pixel top strip.
  layout->addWidget(splitter, 1);

  // Single-shot because ApplySlide restarts the timer with each interval slide_ hands back.
  errorSlideTimer_.setSingleShot(true);
  connect(&errorSlideTimer_, &QTimer::timeout, this, &TDebugViewer::SlideTimerTimer);
  auto* searchKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  // The search runs on the standard view, so Ctrl+F switches to that view before opening the
  // search.
  connect(searchKey, &QShortcut::activated, this, [this] {
    SetViewMode(0);
    search_->ShowSearch(views_->StandardView());
  });
  auto* gotoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  connect(gotoKey, &QShortcut::activated, this,
          [this] { RunGuarded(*this, [&] { views_->GotoCommand(); }); });

  // The recent list and the text last typed in the box, as the destructor saved them.
  const TFileNameBoxState state = ReadFileNameBoxState();
  recent_ = state.Items;
  FillRecentList();
  SetBoxText(state.Text);
  // A default header type; DetectLogKind replaces it once a file name is recognised.
  cboHeaderType_->setCurrentIndex(static_cast<int>(TLogKind::PellixClientSelvane));
  // Tabs are numbered from 1, so 1 is File.
  SelectTab(1);
  SetViewMode(0);
  views_->ClearViews();
  closeWatch_ = std::make_unique<platform::BlockedCloseWatch>(*this, [this] { EndProgram(); });
}

TDebugViewer::~TDebugViewer() {
  // Written while the combo box still exists; the constructor reads this state back.
  WriteFileNameBoxState({recent_, BoxText()});
  // The views point into the file list, which goes before them.
  views_->ClearViews();
}

// The strip has a fixed height, and its event filter lets a left-button drag move the window and a
// double-click maximise or restore it.
QWidget* TDebugViewer::BuildTopStrip() {
  panelTop_ = new QWidget(this);
  panelTop_->setObjectName(QStringLiteral("PanelTop"));
  panelTop_->setFixedHeight(96);
  panelTop_->installEventFilter(this);
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(0);
  const char* captions[] = {"File", "Filter", "Options"};
  // Indexes 0 to 2 give the object names NBButton01 to NBButton03; a click passes index + 1 to
  // SelectTab, which counts from 1.
  for (int index = 0; index < 3; ++index) {
    tabButtons_[index] =
        Button(("NBButton0" + std::to_string(index + 1)).c_str(), captions[index], panelTop_);
    tabButtons_[index]->setFixedSize(157, 28);
    tabButtons_[index]->setCheckable(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    tabButtons_[index]->setFont(font);
    connect(tabButtons_[index], &QPushButton::clicked, this,
            [this, index] { SelectTab(index + 1); });
    tabs->addWidget(tabButtons_[index]);
  }
  tabs->addStretch();
  // Pages are added in tab order, so SelectTab shows page index - 1.
  tabContents_ = new QStackedWidget(panelTop_);
  tabContents_->addWidget(BuildFileContent());
  tabContents_->addWidget(BuildFilterContent());
  tabContents_->addWidget(BuildOptionsContent());
  auto* layout = new QVBoxLayout(panelTop_);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(0);
  layout->addLayout(tabs);
  layout->addWidget(tabContents_);
  return panelTop_;
}

QWidget* TDebugViewer::BuildFileContent() {
  // Created without a parent; the stacked widget takes ownership when the page is added.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("NBContent01"));
  cboFilename_ = new QComboBox(content);
  cboFilename_->setObjectName(QStringLiteral("CboFilename"));
  cboFilename_->setEditable(true);
  cboFilename_->setInsertPolicy(QComboBox::NoInsert);
  cboFilename_->setMaxVisibleItems(20);
  cboFilename_->setMinimumWidth(300);
  cboFilename_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  cboFilename_->view()->setMinimumWidth(768);
  // Loading waits for Enter or a choice from the list, never a half-typed name.
  const auto post = [this] {
    // Should both signals fire before the posted call runs, this flag lets only one load through.
    // It is cleared just before that load starts.
    if (fileNameChangePosted_) return;
    fileNameChangePosted_ = true;
    // A zero delay runs the handler only after control returns to the event loop, so the combo box
    // finishes its own handling of the signal first.
    QTimer::singleShot(0, this, [this] {
      fileNameChangePosted_ = false;
      RunGuarded(*this, [&] { HandleFileNameChanged(); });
    });
  };
  connect(cboFilename_, &QComboBox::activated, this, post);
  connect(cboFilename_->lineEdit(), &QLineEdit::returnPressed, this, post);

  auto* btnOpenFile = Button("BtnOpenFile", "Open File", content);
  auto* btnOpenDir = Button("BtnOpenDir", "Open Directory", content);
  auto* btnOpenClipboard = Button("BtnOpenClipboard", "Open Clipboard", content);
  auto* btnReload = Button("BtnReload", "Reload", content);
  connect(btnOpenFile, &QPushButton::clicked, this,
          [this] { RunGuarded(*this, [&] { BtnOpenFileClick(); }); });
  connect(btnOpenDir, &QPushButton::clicked, this,
          [this] { RunGuarded(*this, [&] { BtnOpenDirClick(); }); });
  connect(btnOpenClipboard, &QPushButton::clicked, this,
          [this] { RunGuarded(*this, [&] { BtnOpenClipboardClick(); }); });
  // Connected without RunGuarded because BtnReloadClick already wraps Reload in it.
  connect(btnReload, &QPushButton::clicked, this, &TDebugViewer::BtnReloadClick);

  btnViewModeNormal_ = Button("BtnViewModeNormal", "Standard View", content);
  btnViewModeGrouped_ = Button("BtnViewModeGrouped", "Grouped View", content);
  MakePair(btnViewModeNormal_, btnViewModeGrouped_, btnViewModeNormal_);
  connect(btnViewModeNormal_, &QPushButton::clicked, this, [this] { SetViewMode(0); });
  connect(btnViewModeGrouped_, &QPushButton::clicked, this, [this] { SetViewMode(1); });

  cboHeaderType_ = new QComboBox(content);
  cboHeaderType_->setObjectName(QStringLiteral("CboHeaderType"));
  // Items are added in TLogKind order, so a combo index equals the kind's value; DetectLogKind and
  // HeaderTypeForKind both depend on this.
  for (int kind = 0; kind < kLogKindCount; ++kind)
    cboHeaderType_->addItem(platform::ToQString(LogKindLabel(static_cast<TLogKind>(kind))));
  // This label is handed to the breakdown panel in the constructor.
  lblTimeDifference_ = new QLabel(QStringLiteral("Time Difference: 0ms"), content);
  lblTimeDifference_->setObjectName(QStringLiteral("LblTimeDifference"));

  auto* top = new QHBoxLayout;
  top->addWidget(cboFilename_, 1);
  top->addWidget(btnOpenFile);
  top->addWidget(btnOpenDir);
  top->addWidget(btnOpenClipboard);
  top->addWidget(btnReload);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnViewModeNormal_);
  bottom->addWidget(btnViewModeGrouped_);
  bottom->addWidget(cboHeaderType_);
  bottom->addWidget(lblTimeDifference_);
  auto* btnScratchPad = Button("BtnScratchPad", "Scratch Pad", content);
  connect(btnScratchPad, &QPushButton::clicked, this, [this] { scratchPad_->show(); });
  bottom->addWidget(btnScratchPad);
  auto* btnViewStartupStats = Button("BtnViewStartupStats", "Startup Stats", content);
  connect(btnViewStartupStats, &QPushButton::clicked, this,
          [this] { startStats_->ShowStartStats(views_->StandardView(), FileList.StartStats); });
  bottom->addWidget(btnViewStartupStats);
  bottom->addStretch();
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addLayout(top);
  layout->addLayout(bottom);
  return content;
}

QWidget* TDebugViewer::BuildFilterContent() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("NBContent02"));
  btnFilterOn_ = Button("BtnFilterToggleOn", "Filter On", content);
  btnFilterOff_ = Button("BtnFilterToggleOff", "Filter Off", content);
  // The filter starts off.
  MakePair(btnFilterOn_, btnFilterOff_, btnFilterOff_);
  // Both buttons refill the view, which then follows whichever button is now down, as IsFilterOn
  // reads it.
  for (QPushButton* button : {btnFilterOn_, btnFilterOff_})
    connect(button, &QPushButton::clicked, this, [this] { FillStandardView(); });
  auto* btnEditFilter = Button("BtnEditFilter", "Edit Filter", content);
  connect(btnEditFilter, &QPushButton::clicked, this,
          [this] { RunGuarded(*this, [&] { BtnEditFilterClick(); }); });
  btnFullGroupOn_ = Button("BtnFullGroupDataToggleOn", "Full Group On", content);
  btnFullGroupOff_ = Button("BtnFullGroupDataToggleOff", "Full Group Off", content);
  // Full group starts off.
  MakePair(btnFullGroupOn_, btnFullGroupOff_, btnFullGroupOff_);
  // Takes effect at the next transaction click; the lines shown repaint in their colours.
  for (QPushButton* button : {btnFullGroupOn_, btnFullGroupOff_})
    connect(button, &QPushButton::clicked, this,
            [this] { views_->TxnLinesModel()->SetFullGroup(IsFullGroupOn()); });
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(btnFilterOn_);
  layout->addWidget(btnFilterOff_);
  layout->addWidget(btnEditFilter);
  layout->addSpacing(24);
  layout->addWidget(btnFullGroupOn_);
  layout->addWidget(btnFullGroupOff_);
  layout->addStretch();
  return content;
}

QWidget* TDebugViewer::BuildOptionsContent() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("NBContent03"));
  auto* btnShowReceiptForm = Button("BtnShowReceiptForm", "View Receipts", content);
  connect(btnShowReceiptForm, &QPushButton::clicked, this, [this] { receipts_->show(); });
  auto* btnViewTools = Button("BtnViewTools", "View Tools", content);
  connect(btnViewTools, &QPushButton::clicked, this, [this] { tools_->show(); });
  // Deliberately without a command.
  auto* btnShowStartupInfoForm = Button("BtnShowStartupInfoForm", "View Startup", content);
  // The default is 35; PadDisplayWidth reads this text, and any text that is not a number counts
  // as 0.
  edtPadDisplay_ = new QLineEdit(QStringLiteral("35"), content);
  edtPadDisplay_->setObjectName(QStringLiteral("EdtPadDisplay"));
  edtPadDisplay_->setFixedWidth(60);
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(btnShowReceiptForm);
  layout->addWidget(btnViewTools);
  layout->addWidget(btnShowStartupInfoForm);
  layout->addSpacing(24);
  layout->addWidget(new QLabel(QStringLiteral("Pad Display Width"), content));
  layout->addWidget(edtPadDisplay_);
  layout->addStretch();
  return content;
}

void TDebugViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets the font and schedules FormShow; a later show (after a hide) skips
  // both.
  if (shown_) return;
  shown_ = true;
  SetVistaFont(this);
  // After the window has come up, as a posted message would.
  QTimer::singleShot(0, this, [this] { RunGuarded(*this, [&] { FormShow(); }); });
}

void TDebugViewer::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A close that a handler refused leaves the program running.
  if (event->isAccepted()) EndProgram();
}

void TDebugViewer::EndProgram() {
  // The quit that the last window closed posts is cancelled by any window shown before it is
  // handled (the question or the progress window of a command under way when the close came),
  // which left the program running without a window; this one is not. Once quitting, every
  // nested loop of a command ends at once, its work stopped. It takes the place of Qt's quit,
  // which would otherwise be left waiting after the program's loop has ended.
  QTimer::singleShot(0, this, [] {
    // A quit still queued from an earlier close is dropped first, so only the quit posted here is
    // acted on.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    QCoreApplication::quit();
  });
}

void TDebugViewer::FormShow() {
  // A file named on the command line goes into the recent list and the box, and is loaded only if
  // its kind is recognised. With no such file, the restored box text only sets the kind and view
  // mode; nothing is loaded.
  if (ParamCount() >= 1 && IsFile(ParamStr(1))) {
    AddRecentFile(ParamStr(1));
    SetBoxText(ParamStr(1));
    if (DetectLogKind()) BtnReloadClick();
  } else if (!BoxText().empty()) {
    DetectLogKind();
  }
}

std::string TDebugViewer::BoxText() const {
  return platform::FromQString(cboFilename_->currentText());
}

void TDebugViewer::SetBoxText(const std::string& text) {
  cboFilename_->setEditText(platform::ToQString(text));
}

void TDebugViewer::FillRecentList() {
  const QString text = cboFilename_->currentText();
  // Blocked so that clearing and refilling the list cannot fire the combo box's signals and post a
  // load; the edit text, which clear() empties, is put back afterwards.
  const QSignalBlocker blocker(cboFilename_);
  cboFilename_->clear();
  for (const std::string& name : recent_) cboFilename_->addItem(platform::ToQString(name));
  cboFilename_->setEditText(text);
}

void TDebugViewer::AddRecentFile(const std::string& name) {
  AddRecentName(recent_, name);
  FillRecentList();
}

// The kind comes from the box text alone. When it is not recognised, the header type and view mode
// stay as they were and the function returns false, so callers skip the load. PellixClientV3 opens
// in the grouped view and every other kind in the standard view.
bool TDebugViewer::DetectLogKind() {
  const std::optional<TLogKind> kind = LogKindFromFileName(BoxText());
  if (!kind) return false;
  cboHeaderType_->setCurrentIndex(static_cast<int>(*kind));
  SetViewMode(*kind == TLogKind::PellixClientV3 ? 1 : 0);
  return true;
}

void TDebugViewer::SetViewMode(int mode) {
  (mode == 0 ? btnViewModeNormal_ : btnViewModeGrouped_)->setChecked(true);
  views_->ShowMode(IsGroupedMode() ? 1 : 0);
}

bool TDebugViewer::IsGroupedMode() const { return !btnViewModeNormal_->isChecked(); }

THeaderType TDebugViewer::HeaderTypeForKind() const {
  const int index = cboHeaderType_->currentIndex();
  // An index outside the kinds, such as -1 with nothing chosen, throws. Reload asks before
  // clearing anything, so such a failure keeps the log already shown.
  if (index < 0 || index >= kLogKindCount) throw std::runtime_error("Unknown log file type");
  return HeaderTypeOfKind(static_cast<TLogKind>(index));
}

int TDebugViewer::PadDisplayWidth() const {
  // For example "35" gives 35, while "abc" or an empty box gives 0.
  return StrToIntDef(platform::FromQString(edtPadDisplay_->text()), 0);
}

bool TDebugViewer::IsFullGroupOn() const { return btnFullGroupOn_->isChecked(); }

void TDebugViewer::ClearReceipts() { receipts_->Clear(); }

void TDebugViewer::AddReceipt(const std::string& text) { receipts_->AddReceipt(text); }

bool TDebugViewer::IsFilterOn() const { return btnFilterOn_->isChecked(); }

// setChecked on an exclusive pair unchecks the other button but emits no clicked signal, so
// callers refill the view themselves.
void TDebugViewer::SetFilterOn(bool on) { (on ? btnFilterOn_ : btnFilterOff_)->setChecked(true); }

void TDebugViewer::FillStandardView() {
  if (IsFilterOn())
    views_->FillStandardView(
        [this](const TDebugFileListItemBase& item) { return debugFilter2_->LinePasses(&item); });
  else
    views_->FillStandardView();
}

void TDebugViewer::BtnEditFilterClick() {
  // When EditFilter returns false nothing changes; otherwise the filter is switched on and the
  // view refilled.
  if (!debugFilter2_->EditFilter(FileList, dialogs_)) return;
  SetFilterOn(true);
  FillStandardView();
}

void TDebugViewer::AddMenuCommands(TMenuCommands& commands) {
  using C = TMenuCommand;
  // Two passes cover the module and function variants. For example, module = true with apply =
  // false gives AddModuleToFilter, and apply = true gives AddModuleToFilterAndApply.
  for (const bool module : {false, true}) {
    // The current row's Module or Function text; nullopt after the notification.
    const auto rowName = [this, module]() -> std::optional<std::string> {
      const TDebugFileListItemBase* row = views_->CurrentStandardRow();
      if (!row) {
        ShowNotification("Error", "No item selected");
        return std::nullopt;
      }
      // The module name for module commands, and the kind name for function commands.
      return module ? std::string(GetModuleName(*row)) : GetKindName(*row);
    };
    commands[module ? C::SearchModule : C::SearchFunction] = [this, rowName] {
      if (const std::optional<std::string> name = rowName())
        search_->ShowSearchFor(views_->StandardView(), *name);
    };
    for (const bool apply : {false, true}) {
      const C command = module ? (apply ? C::AddModuleToFilterAndApply : C::AddModuleToFilter)
                               : (apply ? C::AddFunctionToFilterAndApply : C::AddFunctionToFilter);
      commands[command] = [this, module, apply] {
        // Each command reads the current row at the moment it runs, not when the menu was built.
        const TDebugFileListItemBase* row = views_->CurrentStandardRow();
        if (!row) {
          ShowNotification("Error", "No item selected");
          return;
        }
        if (module)
          debugFilter2_->Modules.AddModule(GetModuleName(*row), true);
        else
          debugFilter2_->Modules.AddFunction(GetModuleName(*row), GetKindName(*row), true);
        // The plain variants only add to the filter and leave the view as it is.
        if (!apply) return;
        SetFilterOn(true);
        FillStandardView();
      };
    }
  }
  commands[C::FilterEnabled] = [this] {
    SetFilterOn(!IsFilterOn());
    FillStandardView();
  };
  // Only the filter's modules are cleared; the standard view keeps its lines until it is next
  // filled.
  commands[C::ResetFilter] = [this] {
    debugFilter2_->Modules.Clear();
    ShowNotification("Information", "The filter has been reset");
  };
  commands[C::Search] = [this] { search_->ShowSearch(views_->StandardView()); };
}

void TDebugViewer::BuildMenus() {
  TMenuCommands commands;
  // All four sources add to one map before any menu is built from it.
  views_->AddMenuCommands(commands);
  AddMenuCommands(commands);
  exports_->AddMenuCommands(commands);
  panelBottom_->AddMenuCommands(commands);
  const std::map<TMenuCommand, QAction*> standard =
      BuildMenu(*views_->StandardMenu(), MenuItems(TViewerMenu::StandardView), commands, *this);
  // at() throws if the standard menu has no FilterEnabled item, so that item must stay in its menu
  // list.
  QAction* filterEnabled = standard.at(TMenuCommand::FilterEnabled);
  // Ticked as the filter stands each time the menu opens.
  connect(views_->StandardMenu(), &QMenu::aboutToShow, this,
          [this, filterEnabled] { filterEnabled->setChecked(IsFilterOn()); });
  BuildMenu(*views_->TxnListMenu(), MenuItems(TViewerMenu::TxnList), commands, *this);
  BuildMenu(*views_->TxnLinesMenu(), MenuItems(TViewerMenu::TxnLines), commands, *this);
  BuildMenu(*panelBottom_->MemoMenu(), MenuItems(TViewerMenu::Memo), commands, *this);
}

// Uses click() rather than setChecked, so the clicked handler passes the new setting to the
// transaction lines model.
void TDebugViewer::SetFullGroup(bool on) { (on ? btnFullGroupOn_ : btnFullGroupOff_)->click(); }

// `index` counts from 1; the chosen tab button is checked and drawn in the palette's Dark colour,
// and the others in the normal Button colour.
void TDebugViewer::SelectTab(int index) {
  selectedTab_ = index;
  tabContents_->setCurrentIndex(index - 1);
  for (int tab = 0; tab < 3; ++tab) {
    tabButtons_[tab]->setChecked(tab + 1 == index);
    QPalette palette = tabButtons_[tab]->palette();
    palette.setColor(QPalette::Button, QApplication::palette().color(
                                           tab + 1 == index ? QPalette::Dark : QPalette::Button));
    tabButtons_[tab]->setPalette(palette);
  }
  update();
}

void TDebugViewer::BtnOpenFileClick() {
  const std::string name = dialogs_.OpenFileName(this, QString::fromLatin1(kOpenFilter));
  // An empty name means the dialog was cancelled.
  if (name.empty()) return;
  AddRecentFile(name);
  SetBoxText(name);
  // A file is loaded at once, but only if its kind is recognised.
  if (DetectLogKind()) BtnReloadClick();
}

// A folder is only entered in the box; it loads when the user reloads.
void TDebugViewer::BtnOpenDirClick() {
  const std::string folder = dialogs_.FolderName(this, "/");
  if (folder.empty()) return;
  AddRecentFile(folder);
  SetBoxText(folder);
}

void TDebugViewer::BtnOpenClipboardClick() {
  // Reload compares the box text with kClipboardName and then reads the clipboard instead of a
  // file.
  AddRecentFile(std::string(kClipboardName));
  SetBoxText(std::string(kClipboardName));
}

void TDebugViewer::HandleFileNameChanged() {
  if (DetectLogKind()) BtnReloadClick();
}

void TDebugViewer::BtnReloadClick() {
  // The window handles its events while a log loads; a reload they ask for meanwhile is not
  // started.
  if (loading_) return;
  // loading_ stays true until endReload's destructor runs, whether Reload returns or throws.
  loading_ = true;
  // The progress window goes with the reload, also when a step fails.
  struct TEndReload {
    TDebugViewer& viewer;
    ~TEndReload() {
      viewer.progress_->hide();
      viewer.loading_ = false;
    }
  } endReload{*this};
  RunGuarded(*this, [&] { Reload(); });
}

void TDebugViewer::Reload() {
  const std::string name = BoxText();
  // Compared before CurrentFileName is overwritten, so reloading the same name can select the same
  // transaction again.
  const bool sameFile = name == CurrentFileName;
  const int64_t started = SteadyMilliseconds();
  CurrentFileName = name;
  AddRecentFile(CurrentFileName);
  SetBoxText(CurrentFileName);
  const bool fromClipboard = AnsiSameText(CurrentFileName, kClipboardName);
  const bool isFolder = !fromClipboard && IsFolder(CurrentFileName);
  // A name that is none of the three returns here with nothing cleared, even though it is already
  // the current name and in the recent list.
  if (!fromClipboard && !isFolder && !IsFile(CurrentFileName)) return;
  // Asked before the loaded log is given up, so that a missing kind loses nothing.
  const THeaderType headerType = HeaderTypeForKind();
  // -1 means that no transaction is to be selected again.
  const int keepTxn = sameFile ? views_->CurrentTxnId() : -1;

  loadErrors_.clear();
  std::string clipboardText;
  if (fromClipboard) {
    clipboardText = platform::FromQString(QApplication::clipboard()->text());
    // An empty clipboard still loads as empty text; its error is shown with the other load errors
    // once the load ends.
    if (clipboardText.empty()) loadErrors_.push_back("The clipboard holds no text");
  }
  progress_->SetText(QStringLiteral("Loading File......"));
  progress_->SetPercent(0);
  // Reset so that LoadProgress shows the first 10 per cent step of this load.
  lastProgress_ = 0;
  // Painted by the window thread's loop as soon as the worker has started reading.
  progress_->show();

  views_->ClearViews();
  // Nothing of the line clicked before stays in view.
  panelBottom_->ReportViewClick(nullptr);
  FileList.Clear();
  // Told on the worker thread once a line; the window hears of each new percentage.
  FileList.OnProgress = [this, told = -1](TDebugFileList&, int percent) mutable {
    if (percent == told) return;
    told = percent;
    QMetaObject::invokeMethod(this, [this, percent] { LoadProgress(percent); });
  };
  const bool loaded = RunLoadWhilePainting([&](std::stop_token stop) {
    // Stored so the file list's loaders can see a stop request.
    FileList.StopToken = std::move(stop);
    if (fromClipboard)
      FileList.LoadTextGuarded(std::move(clipboardText), headerType);
    else if (isFolder)
      FileList.LoadFromFolder(CurrentFileName, headerType);
    else
      FileList.LoadFromFile(CurrentFileName, headerType);
  });
  if (!loaded) {
    // The program is ending: what was read goes unshown.
    FileList.Clear();
    return;
  }

  progress_->SetText(QStringLiteral("Updating Standard Display......"));
  // Lets the new progress text paint before the long fill, without taking user input.
  ProcessPaintMessages();
  FillStandardView();
  progress_->SetText(QStringLiteral("Updating Grouped Display......"));
  ProcessPaintMessages();
  views_->MarkAllTxns(false);
  views_->FillTxnList();
  if (startStats_->isVisible()) {
    progress_->SetText(QStringLiteral("Updating Client Start Info Display......"));
    startStats_->ShowStartStats(views_->StandardView(), FileList.StartStats);
  }
  // Done after FillTxnList, which rebuilds the transaction list the selection refers to.
  if (sameFile && keepTxn != -1) views_->SelectTxnId(keepTxn);

  // For example TitleBase + ". Load:1234 MSecs" for a load that took 1234 ms, measured from the
  // start of Reload.
  setWindowTitle(platform::ToQString(
      TitleBase + ". Load:" + std::to_string(SteadyMilliseconds() - started) + " MSecs"));
  progress_->hide();
  // Shown after the progress window is hidden, so message boxes do not sit under it.
  ShowLoadErrors();
  views_->FocusView(IsGroupedMode());
}

void TDebugViewer::ShowLoadErrors() {
  // std::exchange empties loadErrors_ before the first message box opens, so each error is shown
  // once.
  for (const std::string& error : std::exchange(loadErrors_, {}))
    dialogs_.Message(this, platform::MessageIcon::Error, QString::fromLatin1(kViewerTitle),
                     platform::ToQString(error));
}

void TDebugViewer::LoadProgress(int percent) {
  // Values outside 0..100 are clamped. For example 37 is dropped, and 40 is shown once, however
  // often it comes.
  percent = std::clamp(percent, 0, 100);
  if (percent == lastProgress_ || percent % 10 != 0) return;
  lastProgress_ = percent;
  progress_->SetPercent(percent);
}

void TDebugViewer::ShowNotification(const std::string& title, const std::string& text) {
  const std::string stamp = platform::FormatDateTime("dd/mm/yyyy hh:nn:ss AM/PM", platform::Now());
  memoNotifications_->appendPlainText(platform::ToQString(stamp + ": " + title + " - " + text));
  // A line of 79 dashes separates one entry from the next.
  memoNotifications_->appendPlainText(QString(79, QLatin1Char('-')));
  // The panel has room for one line; the memo keeps the text as it came.
  static const QRegularExpression kLineBreaks(QStringLiteral("[\r\n]+"));
  panelCaption_ =
      platform::ToQString(title + " - " + text).replace(kLineBreaks, QStringLiteral(" "));
  // The click-away is forgotten only when the slide starts afresh; a new notice while the panel is
  // still up stays hidden if the user has clicked it away.
  if (slide_.State() == TSlideState::Hidden || slide_.State() == TSlideState::Sinking)
    panelClickedAway_ = false;
  // The area height is set before Notify, so the slide works from the panel's current height.
  slide_.SetAreaHeight(panelBottom_->height());
  ApplySlide(slide_.Notify());
}

void TDebugViewer::SlideTimerTimer() { ApplySlide(slide_.Tick()); }

void TDebugViewer::ApplySlide(TNotificationSlide::TTimer timer) {
  // A returned interval restarts the timer; with none, the timer stops only once the slide is no
  // longer visible.
  if (timer)
    errorSlideTimer_.start(*timer);
  else if (!slide_.Visible())
    errorSlideTimer_.stop();
  PlaceNotificationPanel();
}

void TDebugViewer::PlaceNotificationPanel() {
  // A panel the user clicked away stays hidden while the slide runs on.
  if (!slide_.Visible() || panelClickedAway_) {
    panelNotificationText_->hide();
    return;
  }
  panelNotificationText_->setGeometry(0, slide_.Top(), panelBottom_->width(), kNotificationHeight);
  // The caption is cut with an ellipsis to the label's width, so it keeps to one line.
  panelNotificationText_->setText(panelNotificationText_->fontMetrics().elidedText(
      panelCaption_, Qt::ElideRight, panelNotificationText_->contentsRect().width()));
  panelNotificationText_->show();
  panelNotificationText_->raise();
}

void TDebugViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the slide's area height and the panel's place in step with the breakdown panel's new
  // size.
  slide_.SetAreaHeight(panelBottom_->height());
  PlaceNotificationPanel();
}

bool TDebugViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelNotificationText_ && event->type() == QEvent::MouseButtonPress) {
    // Gone at once; the slide runs on unseen until it is hidden.
    panelClickedAway_ = true;
    panelNotificationText_->hide();
    return true;
  }
  if (watched == panelTop_) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
      windowHandle()->startSystemMove();
      return true;
    }
    // A double-click on the strip toggles between maximised and normal size.
    if (event->type() == QEvent::MouseButtonDblClick) {
      if (isMaximized())
        showNormal();
      else
        showMaximized();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
