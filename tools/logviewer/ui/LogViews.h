#pragma once

// The centre of the viewer's main window: the standard view of every line, and the grouped view
// with the transaction list and the lines of the transaction chosen (by a click or a key); their
// colours, the marks of transactions and highlights of lines, the single-line copy commands, the
// moves between the two views and the go-to of a line number.
//
// Thread: the window thread. The file list belongs to the main window; the views point into it,
// so they are refilled (or cleared) whenever it changes.

#include <QWidget>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/ui/StandardView.h"
#include "tools/logviewer/ui/TxnViews.h"
#include "tools/logviewer/ui/ViewerMenus.h"

class QLabel;
class QMenu;
class QModelIndex;
class QStackedWidget;
class QTableView;
class QTreeView;
class TGotoDialog;
class TStandardViewModel;
class TTxnLinesModel;
class TTxnListModel;

// The application's title: the caption of the viewer's error boxes.
inline constexpr const char* kViewerTitle = "Pellix-Client Debug Viewer";

// What the views need of the main window around them.
class TLogViewsHost {
 public:
  virtual void ShowNotification(const std::string& title, const std::string& text) = 0;
  // 0 standard, 1 grouped.
  virtual void SetViewMode(int mode) = 0;
  // The header type of the selected kind; throws "Unknown log file type" without one.
  virtual THeaderType HeaderTypeForKind() const = 0;
  // The width of field names in message breakdowns ("Pad Display Width"); 0 when no number.
  virtual int PadDisplayWidth() const = 0;
  virtual bool IsFullGroupOn() const = 0;
  // The receipt window, which the grouped view fills with a transaction's print requests.
  virtual void ClearReceipts() = 0;
  virtual void AddReceipt(const std::string& text) = 0;
  virtual platform::Dialogs& Dialogs() = 0;

 protected:
  ~TLogViewsHost() = default;
};

// Runs a command of the window; an exception it throws ends it and is shown as a notification
// titled "Exception", as every command's failure is.
template <typename Command>
void RunGuarded(TLogViewsHost& host, Command command) {
  try {
    command();
  } catch (const std::exception& error) {
    host.ShowNotification("Exception", error.what());
  }
}

class TLogViews : public QWidget {
 public:
  TLogViews(QWidget* parent, TLogViewsHost& host, TDebugFileList& fileList);
  ~TLogViews() override;

  // Told of a row chosen in the standard view or the transaction lines view, by a click or by a
  // key: the row's line, found by its ID; nullptr without a current row or when the line is gone.
  std::function<void(const TDebugFileListItemBase* line)> OnLineClick;

  // 0: the standard view; 1: the transaction list with its lines.
  void ShowMode(int mode);

  // Rebuilds the standard view's rows: every line, or with `passes` those it accepts. No row is
  // current afterwards.
  void FillStandardView(const std::function<bool(const TDebugFileListItemBase&)>& passes = {});
  // Rebuilds the transaction list in its active view, its columns fitted to their texts, and
  // empties the lines view.
  void FillTxnList();
  // Empties all three views (before the file list is cleared), the standard view's columns at
  // their set widths again.
  void ClearViews();
  // Lists the lines of transaction `txnId` that the grouped view shows.
  void ShowTxnLines(int txnId);

  // Transaction marks; each ends by rebuilding the list.
  void MarkCurrentTxn(uint32_t colour);
  // Marks every transaction by its name. `refill` false leaves the list to the caller's fill.
  void MarkAllTxns(bool refill = true);
  void ClearTxnMarks();
  // Highlights every line whose Function (Module) text equals the current row's.
  void HighlightFunction(uint32_t colour);
  void HighlightModule(uint32_t colour);

  // The copy commands: the current standard view row's line to the clipboard.
  void CopyLineDebug();
  void CopyLineDateDebug();
  void CopyLineWithBreakdown();

  // The lines view's current line (or its first line) in the standard view.
  void ViewLineInNormalMode();
  void ViewTxnInNormalMode();
  // Makes the row of that line current in the standard view and switches to it.
  void GoToLine(int number);
  // The go-to dialog; on OK, GoToLine with its number.
  void GotoCommand();

  // Makes the named view of the transaction list active (one of StandardTxnViews' names).
  void SetTxnView(const std::string& name);
  // The column editor for the active view.
  void EditCurrentView();
  const TTxnView& CurrentTxnView() const;

  // The line of the standard view's current row; nullptr without one.
  const TDebugFileListItemBase* CurrentStandardRow() const;
  // The transaction of the transaction list's current row; nullptr without one (or on a group).
  TTxnListItem* CurrentTxn() const;
  // The ID of the transaction list's current row; -1 without one (or on a group row).
  int CurrentTxnId() const;
  // Makes the first row of that transaction current; false when it has none.
  bool SelectTxnId(int txnId);
  // The focus to the transaction list (grouped) or the standard view.
  void FocusView(bool grouped);

  QTableView* StandardView() const { return reportView_; }
  QTreeView* TxnListView() const { return groupList_; }
  QTableView* TxnLinesView() const { return groupView_; }
  TStandardViewModel* StandardModel() const { return standardModel_; }
  TTxnListModel* TxnListModel() const { return txnModel_; }
  TTxnLinesModel* TxnLinesModel() const { return linesModel_; }
  TGotoDialog* GotoDialog() const { return gotoDialog_; }
  // Registers the commands of the views' menu entries.
  void AddMenuCommands(TMenuCommands& commands);
  // The context menus, built by the main window once every part has registered its commands.
  QMenu* StandardMenu() const { return standardMenu_; }
  QMenu* TxnListMenu() const { return txnListMenu_; }
  QMenu* TxnLinesMenu() const { return txnLinesMenu_; }

 private:
  void BuildStandardView();
  void BuildGroupedView();
  void BuildMenus();
  void ApplyTxnView();
  // Every column of the transaction list as wide as the texts of the rows in view need (group
  // totals too), and at least as wide as the active view sets it.
  void FitTxnColumns();
  // The current standard view row's line, found by its ID; nullptr after a notification.
  TDebugFileListItemBase* CurrentStandardLine();
  void Highlight(uint32_t colour, bool byModule);
  // Makes the standard view's row of that line current and switches to it; false when the line
  // has no row (filtered out).
  bool ShowLineInStandardView(int lineNumber);
  void UpdateTotals();

  TLogViewsHost& host_;
  TDebugFileList& fileList_;
  std::vector<TTxnView> txnViews_;
  size_t currentTxnView_ = 0;

  QStackedWidget* pages_;
  TStandardView* reportView_;
  QTreeView* groupList_;
  QLabel* groupTotals_;
  QTableView* groupView_;
  TStandardViewModel* standardModel_;
  TTxnListModel* txnModel_;
  TTxnLinesModel* linesModel_;
  TGotoDialog* gotoDialog_;
  QMenu* standardMenu_;
  QMenu* txnListMenu_;
  QMenu* txnLinesMenu_;
};
