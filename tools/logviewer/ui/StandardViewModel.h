#pragma once

// The standard view's rows: the line items of the loaded log, all of them or those a filter
// passes, each read from its line only when the view shows it, so that a log of millions of
// lines fills at once and scrolls without delay.
//
// Thread: the window thread. Rows point into the file list: Fill or Clear before it changes.

#include <QAbstractTableModel>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/SearchReportView.h"

// Debug texts longer than this show their first kMaxDebugChars characters.
inline constexpr size_t kMaxDebugChars = 1024;

class TStandardViewModel : public QAbstractTableModel {
 public:
  enum TColumn { ColID, ColDateTime, ColModule, ColFunction, ColDebug, ColTxnID, ColumnCount };
  using TLineTest = std::function<bool(const TDebugFileListItemBase&)>;

  explicit TStandardViewModel(QObject* parent);

  // One row a line item of `list` in file order, or only those `passes` accepts when given;
  // dates in `dateFormat`.
  void Fill(TDebugFileList& list, std::string_view dateFormat, const TLineTest& passes = {});
  void Clear();

  // The item of a row; nullptr outside the rows.
  TDebugFileListItemBase* ItemAt(int row) const;
  // The first row whose ID is `lineNumber`; -1 when none.
  int RowOfLine(int lineNumber) const;
  // Rows repaint after highlights changed.
  void ColoursChanged();
  const std::string& DateFormat() const { return dateFormat_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TDebugFileList* list_ = nullptr;
  // Indexes of the items shown when a filter chose them; the rows are the items themselves
  // otherwise.
  std::vector<int> rows_;
  bool filtered_ = false;
  std::string dateFormat_;
};

// The text a row's Debug cell shows: the display data, else the data, cut to kMaxDebugChars.
std::string StandardDebugText(const TDebugFileListItemBase& item);
// The text the cell of a row shows in `column`, dates in `dateFormat`.
std::string StandardCellText(const TDebugFileListItemBase& item, int column,
                             std::string_view dateFormat);

// The texts of the standard view's shown columns (ID, DateTime, Module, Function, Debug), read
// from the rows' lines, so that any thread may read them while the rows stay as they are.
class TStandardRowsText : public TReportViewText {
 public:
  // The model outlives this and keeps its rows meanwhile.
  explicit TStandardRowsText(const TStandardViewModel& model);

  int RowCount() const override { return rows_; }
  int ColumnCount() const override { return static_cast<int>(std::size(kColumns)); }
  std::string CellText(int row, int column) const override;
  // Looks only at the cells whose characters could make up the text.
  bool RowHolds(int row, const TAnsiTextFinder& finder) const override;

 private:
  static constexpr TStandardViewModel::TColumn kColumns[] = {
      TStandardViewModel::ColID, TStandardViewModel::ColDateTime, TStandardViewModel::ColModule,
      TStandardViewModel::ColFunction, TStandardViewModel::ColDebug};

  const TStandardViewModel& model_;
  int rows_;
  // The characters a date's text may hold, in upper case.
  std::string dateCharacters_;
};
