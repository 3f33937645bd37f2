#pragma once

// The context menus of the viewer's windows as one table: each menu's entries in their order,
// with the command each runs. The windows register their commands; the menus are built from the
// table, so the order of the entries lives here alone.
//
// Thread: the window thread.

#include <functional>
#include <map>
#include <span>

class QAction;
class QMenu;
class TLogViewsHost;

enum class TMenuCommand {
  CopyEntireDocument,
  CopyLineDebug,
  CopyLineDateDebug,
  CopyLineWithBreakdown,
  // The five highlight colours of each, in the order of kHighlightChoices.
  HighlightFunctionRed,
  HighlightFunctionPurple,
  HighlightFunctionGreen,
  HighlightFunctionYellow,
  HighlightFunctionOrange,
  HighlightModuleRed,
  HighlightModulePurple,
  HighlightModuleGreen,
  HighlightModuleYellow,
  HighlightModuleOrange,
  SearchFunction,
  SearchModule,
  AddFunctionToFilter,
  AddFunctionToFilterAndApply,
  AddModuleToFilter,
  AddModuleToFilterAndApply,
  FilterEnabled,
  ResetFilter,
  PrintDocument,
  Search,
  Goto,
  ExportJnlFile,
  ExportAS2805,
  ExportSelectedAsBinary,

  OpenSimpleReport,
  OpenExtendedReport,
  PrintReportOnSelection,
  PrintReportOnAll,
  MarkCurrentRed,
  MarkCurrentBlue,
  MarkAllLines,
  ClearAllMarking,
  Test,
  ExportSuccessfulTxns,
  ExportAllTxns,
  ExportOfflineTxns,
  EditCurrentView,
  SetViewFull,
  SetViewCompact,
  SetViewGroupByTxnType,
  SetViewGroupByTxnTypeAndRespCode,
  SetViewGroupByCardBIN,
  SetViewGroupByAccountType,

  ViewLineInNormalMode,
  ViewTxnInNormalMode,

  MemoCopy,
  MemoPrint,
  MemoExportAsBinary,

  ReportSaveToFile,
  ReportCopyAll,
  ReportPrint,
};

// One entry: a command, a sub-menu (Items not empty), or a separator (no Caption).
struct TMenuItem {
  const char* Caption = nullptr;
  TMenuCommand Command{};
  std::span<const TMenuItem> Items;
  // Ticked or not by its command's state.
  bool Checkable = false;
};

enum class TViewerMenu {
  StandardView,  // the standard view of every line
  TxnList,       // the transaction list of the grouped view
  TxnLines,      // the lines of the transaction clicked
  Memo,          // every memo of the breakdown panel
  Report,        // the report window
};

// The entries of a menu, in order.
std::span<const TMenuItem> MenuItems(TViewerMenu menu);

using TMenuCommands = std::map<TMenuCommand, std::function<void()>>;

// Fills `menu` with the entries; each command runs guarded by `host` (its exception becomes a
// notification). Returns the action of each command. Throws std::logic_error naming an entry
// whose command is not in `commands`.
std::map<TMenuCommand, QAction*> BuildMenu(QMenu& menu, std::span<const TMenuItem> items,
                                           const TMenuCommands& commands, TLogViewsHost& host);
