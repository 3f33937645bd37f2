#pragma once

// The log viewer's main window: the tab strip with the file, filter and option commands, the
// file-name box with its recent names, the kind list, loading a file, a folder or the clipboard
// with the progress window, the views of the loaded log (TLogViews) and the notification panel
// and memo through which the viewer reports every error and message.
//
// Thread: the window thread. Owns the loaded log (FileList); the views point into it.

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/widgets/BlockedCloseWatch.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/PellixSRVExceptions.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/NotificationSlide.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TBreakdownPanel;
class TDebugFilter2;
class TRVSearch;
class TDebugReceiptFrm;
class TRVScratchPadForm;
class TPellixClientStartStatsForm;
class TDebugTools;
class TExportCommands;
class TProgressForm;

inline constexpr std::string_view kClipboardName = "[CLIPBOARD]";

class TDebugViewer : public QWidget, public TLogViewsHost {
 public:
  // `dialogs` answers the window's file dialogs and modal windows; it outlives the window.
  explicit TDebugViewer(platform::Dialogs& dialogs);
  ~TDebugViewer() override;

  // Reports a message: a line in the notification memo and the sliding panel.
  void ShowNotification(const std::string& title, const std::string& text) override;
  void SetViewMode(int mode) override;
  bool IsGroupedMode() const;
  THeaderType HeaderTypeForKind() const override;
  int PadDisplayWidth() const override;
  bool IsFullGroupOn() const override;
  // The state of the "Filter On" / "Filter Off" pair.
  bool IsFilterOn() const;
  void SetFilterOn(bool on);
  // Refills the standard view: every line, or with the filter on those it passes.
  void FillStandardView();
  // "Edit Filter": on "Close and Apply" the filter goes on and the view is refilled.
  void BtnEditFilterClick();
  platform::Dialogs& Dialogs() override { return dialogs_; }
  void ClearReceipts() override;
  void AddReceipt(const std::string& text) override;

  // Selects the kind by the prefix of the name in the file-name box; false when none matches.
  bool DetectLogKind();
  void AddRecentFile(const std::string& name);
  // Loads the name in the file-name box: the log is read on a worker thread while this one
  // keeps the windows painted; returns once the views show it.
  void BtnReloadClick();
  // The file list's progress: the meter moves at every tenth percent.
  void LoadProgress(int percent);
  void SelectTab(int index);

  // The start: the file named on the command line, loaded when its name selects a kind.
  // Runs once, just after the window is first shown.
  void FormShow();
  void BtnOpenFileClick();
  void BtnOpenDirClick();
  void BtnOpenClipboardClick();
  // The user typed Enter in the file-name box or chose a name from its list.
  void HandleFileNameChanged();

  TDebugFileList FileList;
  std::string CurrentFileName;
  std::string TitleBase;
  TPellixSRVExceptionList ExceptionDefs;

  TLogViews* Views() const { return views_; }
  QComboBox* FileNameBox() const { return cboFilename_; }
  QComboBox* KindList() const { return cboHeaderType_; }
  QLineEdit* PadDisplayBox() const { return edtPadDisplay_; }
  QPlainTextEdit* NotificationMemo() const { return memoNotifications_; }
  QLabel* NotificationPanel() const { return panelNotificationText_; }
  TBreakdownPanel* BottomPanel() const { return panelBottom_; }
  TProgressForm* ProgressForm() const { return progress_; }
  TDebugFilter2* DebugFilter() const { return debugFilter2_; }
  TRVSearch* Search() const { return search_; }
  TDebugReceiptFrm* ReceiptForm() const { return receipts_; }
  TRVScratchPadForm* ScratchPad() const { return scratchPad_; }
  TPellixClientStartStatsForm* StartStats() const { return startStats_; }
  TDebugTools* Tools() const { return tools_; }
  TExportCommands& Exports() const { return *exports_; }
  const TNotificationSlide& Slide() const { return slide_; }
  // The names of the file-name box's list, newest first.
  const std::vector<std::string>& RecentFiles() const { return recent_; }
  void SetFullGroup(bool on);

 protected:
  void showEvent(QShowEvent* event) override;
  // The window closed ends the program, also when a command goes on meanwhile.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildTopStrip();
  QWidget* BuildFileContent();
  QWidget* BuildFilterContent();
  QWidget* BuildOptionsContent();
  // The commands of the standard view's filter and search entries.
  void AddMenuCommands(TMenuCommands& commands);
  // The context menus from their table, once every part has registered its commands.
  void BuildMenus();
  void Reload();
  std::string BoxText() const;
  void SetBoxText(const std::string& text);
  void FillRecentList();
  // The errors of the load just ended, each in an error box (modal, one OK button).
  void ShowLoadErrors();
  void SlideTimerTimer();
  // Ends the program once the window thread is back in its loop: every window is closed (a
  // question answered No, a file dialog cancelled, a long command stopped) and every loop ends.
  void EndProgram();
  void ApplySlide(TNotificationSlide::TTimer timer);
  void PlaceNotificationPanel();

  platform::Dialogs& dialogs_;
  int selectedTab_ = 1;
  int lastProgress_ = 0;
  bool loading_ = false;
  bool shown_ = false;
  bool fileNameChangePosted_ = false;
  bool panelClickedAway_ = false;
  std::vector<std::string> recent_;
  // The errors of the load under way: written by its worker thread, read once it has ended.
  std::vector<std::string> loadErrors_;

  QWidget* panelTop_ = nullptr;
  QPushButton* tabButtons_[3] = {};
  QStackedWidget* tabContents_ = nullptr;
  QComboBox* cboFilename_ = nullptr;
  QComboBox* cboHeaderType_ = nullptr;
  QPushButton* btnViewModeNormal_ = nullptr;
  QPushButton* btnViewModeGrouped_ = nullptr;
  QPushButton* btnFilterOn_ = nullptr;
  QPushButton* btnFilterOff_ = nullptr;
  QPushButton* btnFullGroupOn_ = nullptr;
  QPushButton* btnFullGroupOff_ = nullptr;
  QLabel* lblTimeDifference_ = nullptr;
  QLineEdit* edtPadDisplay_ = nullptr;
  TLogViews* views_ = nullptr;
  TBreakdownPanel* panelBottom_ = nullptr;
  QLabel* panelNotificationText_ = nullptr;
  // The latest notification on one line; the panel shows as much of it as fits.
  QString panelCaption_;
  QPlainTextEdit* memoNotifications_ = nullptr;
  TProgressForm* progress_ = nullptr;
  TDebugFilter2* debugFilter2_ = nullptr;
  TRVSearch* search_ = nullptr;
  TDebugReceiptFrm* receipts_ = nullptr;
  TRVScratchPadForm* scratchPad_ = nullptr;
  TPellixClientStartStatsForm* startStats_ = nullptr;
  TDebugTools* tools_ = nullptr;
  std::unique_ptr<TExportCommands> exports_;
  TNotificationSlide slide_;
  QTimer errorSlideTimer_;
  // A click on the window's close button while a modal window (a question, a file dialog, a
  // command's progress window) blocks it ends the program, as a close while a log loads does.
  std::unique_ptr<platform::BlockedCloseWatch> closeWatch_;
};
