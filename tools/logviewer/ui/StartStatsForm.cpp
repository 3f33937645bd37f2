/*
 * Describes the fields of a client start-stats record as pairs of a name and a formatter, orders
 * them for display, and fills a read-only table in a dialog with one row per record. The first
 * cell of each row carries the record's Id under Qt::UserRole. Choosing a row looks that Id up as
 * a line number in the target view's model, then selects that row and centres it. A choice does
 * nothing until ShowStartStats has set the target view.
 */
#include "tools/logviewer/ui/StartStatsForm.h"

#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/datetime/DateTime.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/ui/RowChoice.h"
#include "tools/logviewer/ui/StandardViewModel.h"

namespace {

using Item = TClientStartStatsListItem;

// Each formatter is instantiated with a pointer to a member, so every table entry holds a plain
// function pointer.
template <std::string Item::*Field>
std::string TextOf(const Item& item) {
  return item.*Field;
}
template <int Item::*Field>
std::string NumberOf(const Item& item) {
  return std::to_string(item.*Field);
}
template <TDateTime Item::*Field>
std::string DateTimeOf(const Item& item) {
  // A zero date shows an empty cell; any other date uses the fixed format.
  return item.*Field == 0 ? std::string()
                          : platform::FormatDateTime("dd/mm/yy hh:nn:ss AM/PM", item.*Field);
}

// The stringised member name is both the column caption and the name that Field looks up.
#define QUILL_TEXT(name) \
  { #name, &TextOf < &Item::name> }
#define QUILL_NUMBER(name) \
  { #name, &NumberOf < &Item::name> }
#define QUILL_DATE(name) \
  { #name, &DateTimeOf < &Item::name> }

constexpr TStartStatsField kFields[] = {
    QUILL_NUMBER(Id),
    QUILL_TEXT(PellixClientVersion),
    QUILL_TEXT(ZYNEFTVersion),
    QUILL_TEXT(PellixSRVVersion),
    QUILL_TEXT(PellixClientUIVersion),
    QUILL_TEXT(WindowsVersion),
    QUILL_TEXT(PinpadType),
    QUILL_TEXT(PinpadVersion),
    QUILL_TEXT(PinpadSerial),
    QUILL_TEXT(Port),
    QUILL_TEXT(LastBaud),
    QUILL_TEXT(LastComMode),
    QUILL_TEXT(FocusType),
    QUILL_TEXT(IPPort),
    QUILL_TEXT(PinpadAcquirer),
    QUILL_TEXT(RetailerName),
    QUILL_TEXT(GUI),
    QUILL_TEXT(ServiceMode),
    QUILL_TEXT(ActiveXOn),
    QUILL_TEXT(IPPOSName),
    QUILL_TEXT(ThreadIds),
    QUILL_NUMBER(LrcErrCount),
    QUILL_NUMBER(NAKRecvCount),
    QUILL_NUMBER(NAKSendCount),
    QUILL_NUMBER(RxOverCount),
    QUILL_NUMBER(AIDFCount),
    QUILL_NUMBER(PUCount),
    QUILL_NUMBER(IDCount),
    QUILL_NUMBER(TxnCount),
    QUILL_NUMBER(ReversalCount),
    QUILL_NUMBER(TxnAppCount),
    QUILL_NUMBER(ReversalDecCount),
    QUILL_NUMBER(CoCount),
    QUILL_NUMBER(RefCount),
    QUILL_NUMBER(PACount),
    QUILL_NUMBER(CompCount),
    QUILL_NUMBER(AdviseCount),
    QUILL_NUMBER(TipAdjustCount),
    QUILL_NUMBER(PowerFailCount),
    QUILL_NUMBER(AbnormalShutdownCount),
    QUILL_NUMBER(NormalShutdownCount),
    QUILL_NUMBER(SecondsSinceStart),
    QUILL_NUMBER(IPPOSConnectCount),
    QUILL_NUMBER(LLAckFailCount),
    QUILL_NUMBER(CmdAckFailCount),
    QUILL_NUMBER(TxdWaitAckCount),
    QUILL_NUMBER(TxdNotIdleCount),
    QUILL_NUMBER(TxnWaitHelloCount),
    QUILL_NUMBER(ListenSocketRestartCount),
    QUILL_NUMBER(PosAcceptCount),
    QUILL_NUMBER(PosSocketInUseCount),
    QUILL_DATE(ClientStartDateTime),
    QUILL_DATE(LastPOSIPConnectDateTime),
};
// Pins the table to 53 entries, so adding or removing a field means changing this count.
static_assert(std::size(kFields) == 53);

#undef QUILL_TEXT
#undef QUILL_NUMBER
#undef QUILL_DATE

// These two dates are moved out of table order: the first shown becomes the first column and the
// last shown the last column.
constexpr std::string_view kFirstShown = "ClientStartDateTime";
constexpr std::string_view kLastShown = "LastPOSIPConnectDateTime";

// A linear scan by name, used only with names taken from kFields.
const TStartStatsField& Field(std::string_view name) {
  return *std::find_if(std::begin(kFields), std::end(kFields),
                       [&](const TStartStatsField& field) { return field.Name == name; });
}

}  // namespace

std::span<const TStartStatsField> StartStatsFields() { return kFields; }

std::vector<std::string> FullStartStatsView() {
  std::vector<std::string> names = {std::string(kFirstShown)};
  // subspan(1) skips Id, kFields[0], so Id gets no column. The 53 fields yield 52 columns:
  // ClientStartDateTime, then the other 50 in table order, then LastPOSIPConnectDateTime.
  for (const TStartStatsField& field : std::span(kFields).subspan(1))
    if (field.Name != kFirstShown && field.Name != kLastShown) names.emplace_back(field.Name);
  names.emplace_back(kLastShown);
  return names;
}

TPellixClientStartStatsForm::TPellixClientStartStatsForm(QWidget* owner)
    : QDialog(owner), clientStartInfoView_(new QTableWidget(this)) {
  setWindowTitle(QStringLiteral("Pellix-Client Start Stats"));
  resize(1050, 634);
  clientStartInfoView_->setObjectName(QStringLiteral("ClientStartInfoView"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  clientStartInfoView_->setFont(courier);
  clientStartInfoView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  clientStartInfoView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  clientStartInfoView_->setSelectionMode(QAbstractItemView::SingleSelection);
  clientStartInfoView_->verticalHeader()->hide();
  const std::vector<std::string> shown = FullStartStatsView();
  QStringList captions;
  for (const std::string& name : shown) captions << QString::fromStdString(name);
  clientStartInfoView_->setColumnCount(static_cast<int>(shown.size()));
  clientStartInfoView_->setHorizontalHeaderLabels(captions);
  clientStartInfoView_->resizeColumnsToContents();
  // Choosing a row in the table calls ClientStartInfoViewClick; the chosen index itself is not
  // used.
  new TRowChoice(clientStartInfoView_, [this](const QModelIndex&) { ClientStartInfoViewClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(clientStartInfoView_);
}

void TPellixClientStartStatsForm::ShowStartStats(QTableView* view,
                                                 const TClientStartStatsList& stats) {
  targetView_ = view;
  show();
  FillStartStats(stats);
}

void TPellixClientStartStatsForm::FillStartStats(const TClientStartStatsList& stats) {
  // Updates are off while the cells are set, and turned back on only after the columns are sized.
  clientStartInfoView_->setUpdatesEnabled(false);
  clientStartInfoView_->setRowCount(stats.Count());
  const std::vector<std::string> shown = FullStartStatsView();
  for (int row = 0; row < stats.Count(); ++row) {
    const TClientStartStatsListItem& item = stats.GetItem(row);
    for (size_t column = 0; column < shown.size(); ++column) {
      auto* cell = new QTableWidgetItem(platform::ToQString(Field(shown[column]).Text(item)));
      // Column 0 is ClientStartDateTime, so the Id, which has no column, rides along as data for
      // ClientStartInfoViewClick to read.
      if (column == 0) cell->setData(Qt::UserRole, item.Id);
      clientStartInfoView_->setItem(row, static_cast<int>(column), cell);
    }
  }
  clientStartInfoView_->resizeColumnsToContents();
  clientStartInfoView_->setUpdatesEnabled(true);
}

void TPellixClientStartStatsForm::ClientStartInfoViewClick() {
  const int row = clientStartInfoView_->currentRow();
  if (row < 0 || !targetView_) return;
  // Only a TStandardViewModel can map an Id to a row; with any other model the click does nothing.
  const auto* model = dynamic_cast<const TStandardViewModel*>(targetView_->model());
  const int target =
      model ? model->RowOfLine(clientStartInfoView_->item(row, 0)->data(Qt::UserRole).toInt()) : -1;
  if (target < 0) return;
  const QModelIndex index = targetView_->model()->index(target, 0);
  targetView_->setCurrentIndex(index);
  // scrollTo is virtual, so when the target is a TStandardView its override keeps the row's start
  // in view.
  targetView_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}
