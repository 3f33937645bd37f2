/*
 * Serves the line items of a TDebugFileList as table rows, either by the list's own index or
 * through the indexes a filter chose at Fill time. Each cell's text is formatted on demand by
 * StandardCellText. TStandardRowsText reads the same cell texts for searches, and its RowHolds
 * tries cheap cells before reading the line's fields. Fill and Clear reset the model so that
 * attached views drop their rows. ItemAt is the one path from a row to its item, used by data,
 * RowOfLine and the row texts.
 */
#include "tools/logviewer/ui/StandardViewModel.h"

#include <QBrush>
#include <algorithm>

#include "platform/datetime/DateTime.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/model/AnsiText.h"
#include "tools/logviewer/ui/ViewColours.h"

namespace {

// In the order of TColumn, because headerData indexes this array by section.
constexpr const char* kCaptions[TStandardViewModel::ColumnCount] = {
    "ID", "DateTime", "Module", "Function", "Debug", "TxnID"};

}  // namespace

std::string StandardDebugText(const TDebugFileListItemBase& item) {
  std::string text = GetDisplayData(item);
  // Empty display data falls back to the raw data, then both are cut to kMaxDebugChars bytes.
  if (text.empty()) text = item.Data();
  if (text.size() > kMaxDebugChars) text.resize(kMaxDebugChars);
  return text;
}

std::string StandardCellText(const TDebugFileListItemBase& item, int column,
                             std::string_view dateFormat) {
  switch (column) {
    case TStandardViewModel::ColID:
      return std::to_string(item.LineNumber);
    case TStandardViewModel::ColDateTime:
      // A DateTime of zero shows an empty cell, not a formatted zero date.
      return item.DateTime == 0 ? std::string()
                                : platform::FormatDateTime(dateFormat, item.DateTime);
    case TStandardViewModel::ColModule:
      return std::string(GetModuleName(item));
    case TStandardViewModel::ColFunction:
      return GetKindName(item);
    case TStandardViewModel::ColDebug:
      return StandardDebugText(item);
    case TStandardViewModel::ColTxnID:
      return std::to_string(item.TxnNumber);
    default:
      return {};
  }
}

namespace {

constexpr std::string_view kDigits = "0123456789";

}  // namespace

// The view's date formats name no month or day, so a date's text holds only digits and the
// format's own characters ("AM/PM" included).
TStandardRowsText::TStandardRowsText(const TStandardViewModel& model)
    : model_(model),
      rows_(model.rowCount()),
      dateCharacters_(std::string(kDigits) + AnsiUpperCase(model.DateFormat())) {}

std::string TStandardRowsText::CellText(int row, int column) const {
  // `column` indexes kColumns, not TColumn, so the TxnID column is never read here.
  return StandardCellText(*model_.ItemAt(row), kColumns[column], model_.DateFormat());
}

bool TStandardRowsText::RowHolds(int row, const TAnsiTextFinder& finder) const {
  const TDebugFileListItemBase& item = *model_.ItemAt(row);
  const std::string& wanted = finder.Wanted();
  const auto onlyOf = [&](std::string_view characters) {
    return wanted.find_first_not_of(characters) == std::string::npos;
  };
  // The ID is formatted only when the wanted text is all digits, and the date only when every
  // wanted character is among dateCharacters_. For example, "abc" skips both and goes straight to
  // the module name.
  if ((onlyOf(kDigits) && finder.In(std::to_string(item.LineNumber))) ||
      (item.DateTime != 0 && onlyOf(dateCharacters_) &&
       finder.In(platform::FormatDateTime(model_.DateFormat(), item.DateTime))) ||
      finder.In(GetModuleName(item)))
    return true;
  const std::string_view fixedKindName = FixedKindName(item);
  // A fixed function name needs no read of the line, so it is tried before ReadFields.
  if (!fixedKindName.empty() && finder.In(fixedKindName)) return true;
  // The line is read once for its function name and data, into room each thread keeps.
  thread_local TLineFields fields;
  // These are kept between calls on the same thread, so searches on several threads never share
  // them.
  thread_local std::string kindName;
  item.ReadFields(fields);
  // The line's own function name is tried only when there is no fixed one, since a fixed one was
  // already tried above.
  if (fixedKindName.empty() && finder.In(OwnKindName(item, fields, kindName))) return true;
  // A route line shows its message, read from its XML.
  if (item.Kind == TLineKind::Route) return finder.In(StandardDebugText(item));
  // The data is cut to kMaxDebugChars bytes, as the Debug cell cuts it.
  return finder.In(fields.Data.substr(0, kMaxDebugChars));
}

TStandardViewModel::TStandardViewModel(QObject* parent) : QAbstractTableModel(parent) {}

void TStandardViewModel::Fill(TDebugFileList& list, std::string_view dateFormat,
                              const TLineTest& passes) {
  beginResetModel();
  list_ = &list;
  dateFormat_ = dateFormat;
  // An empty TLineTest means no filter: rows_ stays empty and row n is item n. With a filter, say
  // 3 items of which passes accepts 0 and 2, rows_ is {0, 2} and row 1 is item 2.
  filtered_ = static_cast<bool>(passes);
  rows_.clear();
  if (filtered_) {
    for (int index = 0; index < list.Count(); ++index)
      if (passes(list.GetItem(index))) rows_.push_back(index);
  }
  endResetModel();
}

void TStandardViewModel::Clear() {
  beginResetModel();
  list_ = nullptr;
  rows_.clear();
  filtered_ = false;
  endResetModel();
}

TDebugFileListItemBase* TStandardViewModel::ItemAt(int row) const {
  if (!list_ || row < 0 || row >= rowCount()) return nullptr;
  return &list_->GetItem(filtered_ ? rows_[row] : row);
}

int TStandardViewModel::RowOfLine(int lineNumber) const {
  if (!list_) return -1;
  // Rows stand in file order, their line numbers rising.
  int first = 0;
  int count = rowCount();
  while (count > 0) {
    const int half = count / 2;
    if (ItemAt(first + half)->LineNumber < lineNumber) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // When no row's ID equals lineNumber, the bound lands on a larger ID or past the end, and the
  // result is -1.
  return first < rowCount() && ItemAt(first)->LineNumber == lineNumber ? first : -1;
}

void TStandardViewModel::ColoursChanged() {
  // On an empty model, index(-1, …) would be invalid, so nothing is signalled. Only the background
  // role is named.
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

int TStandardViewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !list_) return 0;
  return filtered_ ? static_cast<int>(rows_.size()) : list_->Count();
}

int TStandardViewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TStandardViewModel::data(const QModelIndex& index, int role) const {
  const TDebugFileListItemBase* item = ItemAt(index.row());
  if (!item) return {};
  // Every column of a row takes the same background, from StandardRowColour.
  if (role == Qt::BackgroundRole) return QBrush(ToQColor(StandardRowColour(*item)));
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case ColID:
      // ID and TxnID are returned as numbers; the other columns as text.
      return item->LineNumber;
    case ColTxnID:
      return item->TxnNumber;
    default:
      return platform::ToQString(StandardCellText(*item, index.column(), dateFormat_));
  }
}

QVariant TStandardViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= ColumnCount)
    return {};
  return QString::fromLatin1(kCaptions[section]);
}
