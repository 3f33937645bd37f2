#pragma once

// The lower half of the main window: the line chosen in either lines view (clicked, or moved to by
// a key) explained in eleven memos (its hex in several groupings; its message field by field as
// text, hex and bits; its raw data and size) and the milliseconds since the line chosen before.
//
// Thread: the window thread.

#include <QWidget>
#include <array>
#include <cstdint>

#include "tools/logviewer/model/DebugFileListItem.h"
#include "tools/logviewer/model/PellixSRVExceptions.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/ViewerMenus.h"

class QLabel;
class QPlainTextEdit;
class QMenu;

enum class TBreakdownMemo {
  HexNormal,
  HexGroup8,
  HexGroup5,
  HexGroup10,
  HexSingle,
  Ascii,
  Hex,
  Binary,
  Bitmap,
  Description,
  Raw,
};
inline constexpr int kBreakdownMemoCount = 11;

class TBreakdownPanel : public QWidget {
 public:
  // `timeDifference` is the main window's label for ShowTimeDifference; the exception list is
  // the window's and outlives the panel.
  TBreakdownPanel(QWidget* parent, TLogViewsHost& host,
                  const TPellixSRVExceptionList& exceptionDefs, QLabel* timeDifference);

  // The lines every memo shows when the window opens: a bank message's fields.
  static constexpr int kOpeningLines = 16;
  // The panel's height when the window opens: each memo shows kOpeningLines lines.
  int OpeningHeight() const;

  // A line chosen (nullptr: no current row or its line is gone): the panel is emptied, then
  // filled by the line's module and kind.
  void ReportViewClick(const TDebugFileListItemBase* item);
  // "Time Difference: " and the milliseconds since the line clicked before.
  void ShowTimeDifference(TDateTime stamp);

  QPlainTextEdit* Memo(TBreakdownMemo memo) const { return memos_[static_cast<int>(memo)]; }
  QLabel* BreakdownTitle() const { return label3_; }
  // The memo menu opens over a memo: it will act on the first of "Raw", "Normal" and "ASCII"
  // that has the focus, or on none.
  void MemoBoxPopupMenuPopup();
  QPlainTextEdit* MemoUnderMenu() const { return memoUnderMenu_; }
  QMenu* MemoMenu() const { return memoMenu_; }
  // The memo menu's "Copy": the selected text of MemoUnderMenu to the clipboard.
  void Copy1Click();
  // Registers the commands of the memo menu's entries that the panel runs.
  void AddMenuCommands(TMenuCommands& commands);

 private:
  void Set(TBreakdownMemo memo, const std::string& text);
  void ShowPosBreakdown(const TDebugFileListItemBase& item);
  void ShowHostBreakdown(const TDebugFileListItemBase& item);
  void ShowHexBreakdown(const TDebugFileListItemBase& item);
  void ShowExLogBreakdown(const TDebugFileListItemBase& item);
  // One of the breakdowns that fill "ASCII" under their title.
  template <typename Breakdown>
  void ShowTitledBreakdown(Breakdown breakdown);

  TLogViewsHost& host_;
  const TPellixSRVExceptionList& exceptionDefs_;
  QLabel* timeDifference_;
  QLabel* label3_;
  std::array<QPlainTextEdit*, kBreakdownMemoCount> memos_{};
  QMenu* memoMenu_;
  QPlainTextEdit* memoUnderMenu_ = nullptr;
  int64_t lastClickMs_ = 0;
};
