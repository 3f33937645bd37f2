/*
 * A dialog that searches a standard-view table's rows for a text and lists one summary line per
 * row found; choosing a line makes its row current in that table. BtnSearchClick adds the text to
 * the history, then RunSearch snapshots the model's rows as text. It runs SearchReportView on a
 * worker while the windows keep painting and the meter follows its progress, then hands the
 * results to TSearchResultsModel. Each result's Name holds its view row, which
 * LboSearchResultsClick reads back to move searchView_.
 */
#include "tools/logviewer/ui/SearchForm.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/StrUtils.h"
#include "common/UtilsVista.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/model/SearchReportView.h"
#include "tools/logviewer/ui/BackgroundLoad.h"
#include "tools/logviewer/ui/RecentNames.h"
#include "tools/logviewer/ui/RowChoice.h"
#include "tools/logviewer/ui/StandardViewModel.h"

// The last search's results, one line each, read only as they are painted, so that a search
// with a million hits lists them at once.
class TSearchResultsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void SetResults(std::unique_ptr<TNameValueList> results) {
    // The reset tells the list view to drop its rows before the old results are freed.
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
  }
  // The row of the searched view that result line `line` names; -1 outside the lines.
  int ViewRow(int line) const {
    if (line < 0 || line >= rowCount()) return -1;
    // A Name that is not a number gives row 0.
    return StrToIntDef(results_->GetItem(line).Name, 0);
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // With no results the count is 0, so data and ViewRow never reach a null results_.
    return parent.isValid() || !results_ ? 0 : results_->Count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.row() >= rowCount()) return {};
    return platform::ToQString(results_->GetItem(index.row()).Value);
  }

 private:
  std::unique_ptr<TNameValueList> results_;
};

TRVSearch::TRVSearch(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      cboSearchString_(new QComboBox(this)),
      results_(new TSearchResultsModel(this)),
      lboSearchResults_(new QListView(this)),
      meter_(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Search"));
  resize(826, 589);
  cboSearchString_->setObjectName(QStringLiteral("CboSearchString"));
  cboSearchString_->setEditable(true);
  // The history is kept by AddSearchHistory, so the box must not add entries itself.
  cboSearchString_->setInsertPolicy(QComboBox::NoInsert);
  cboSearchString_->setMaxVisibleItems(24);
  cboSearchString_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  lboSearchResults_->setObjectName(QStringLiteral("LboSearchResults"));
  lboSearchResults_->setModel(results_);
  // The view then assumes every line has the same height instead of measuring each one, which
  // matters with a million results.
  lboSearchResults_->setUniformItemSizes(true);
  lboSearchResults_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  lboSearchResults_->setFont(courier);
  auto* btnSearch = new QPushButton(QStringLiteral("Search"), this);
  // Enter in the search box presses it, as the window's default button: the box's own Enter
  // must not search as well.
  btnSearch->setDefault(true);
  connect(btnSearch, &QPushButton::clicked, this, &TRVSearch::BtnSearchClick);
  // Key moves and double-clicks both go to LboSearchResultsClick, which ignores the index passed
  // and reads the list's current index.
  new TRowChoice(lboSearchResults_, [this](const QModelIndex&) { LboSearchResultsClick(); });
  connect(lboSearchResults_, &QListView::doubleClicked, this, &TRVSearch::LboSearchResultsClick);

  auto* panelBottomGlass = new QWidget(this);
  panelBottomGlass->setObjectName(QStringLiteral("PanelBottomGlass"));
  panelBottomGlass->setFixedHeight(24);
  meter_->setRange(0, 100);
  meter_->hide();
  auto* bottom = new QHBoxLayout(panelBottomGlass);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(meter_);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Search:"), this));
  top->addWidget(cboSearchString_, 1);
  top->addWidget(btnSearch);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lboSearchResults_, 1);
  layout->addWidget(panelBottomGlass);
  SetVistaFont(this);
}

TRVSearch::~TRVSearch() = default;

void TRVSearch::ShowSearch(QTableView* view) {
  // A null view leaves the window as it was, including the previously searched view.
  if (!view) return;
  searchView_ = view;
  show();
  raise();
  cboSearchString_->setFocus();
}

void TRVSearch::ShowSearchFor(QTableView* view, const std::string& text) {
  ShowSearch(view);
  cboSearchString_->setEditText(platform::ToQString(text));
  BtnSearchClick();
}

void TRVSearch::BtnSearchClick() {
  const std::string text = platform::FromQString(cboSearchString_->currentText());
  AddSearchHistory(text);
  cboSearchString_->setEditText(platform::ToQString(text));
  RunSearch(text);
}

void TRVSearch::AddSearchHistory(const std::string& text) {
  AddRecentName(history_, text);
  // Clearing and refilling the box would otherwise emit its change signals and lose the edit text;
  // the shown text is saved and put back.
  const QSignalBlocker blocker(cboSearchString_);
  const QString shown = cboSearchString_->currentText();
  cboSearchString_->clear();
  for (const std::string& entry : history_) cboSearchString_->addItem(platform::ToQString(entry));
  cboSearchString_->setEditText(shown);
}

void TRVSearch::RunSearch(const std::string& text) {
  // Cleared first, so a search that ends early or is stopped lists nothing rather than the
  // previous results.
  results_->SetResults(nullptr);
  // Only a TStandardViewModel's rows can be read; any other model lists nothing.
  const auto* model =
      searchView_ ? dynamic_cast<const TStandardViewModel*>(searchView_->model()) : nullptr;
  if (!model) return;
  // The rows stay as they are meanwhile: the user's input waits until the search has ended.
  const TStandardRowsText rows(*model);
  meter_->setValue(0);
  meter_->show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The meter and the cursor go with the search, also when it fails.
  struct TEndSearch {
    QProgressBar& meter;
    ~TEndSearch() {
      QApplication::restoreOverrideCursor();
      meter.hide();
    }
  } endSearch{*meter_};
  std::unique_ptr<TNameValueList> results;
  const bool whole = RunLoadWhilePainting([&](std::stop_token stop) {
    TSearchRun run;
    run.Threads = SearchThreadCount(rows.RowCount());
    run.Stop = std::move(stop);
    // Told on this worker thread; the meter moves on the window thread.
    run.OnProgress = [this](int percent) {
      // The functor is queued to this dialog's thread, since the callback runs on the worker.
      QMetaObject::invokeMethod(this, [this, percent] { meter_->setValue(percent); });
    };
    results = SearchReportView(text, rows, run);
  });
  // When the run did not finish, its partial results are dropped.
  if (whole) results_->SetResults(std::move(results));
}

void TRVSearch::LboSearchResultsClick() {
  // With no current index the row is -1, so ViewRow returns -1 and nothing moves.
  const int row = results_->ViewRow(lboSearchResults_->currentIndex().row());
  if (row < 0 || !searchView_) return;
  searchView_->setCurrentIndex(searchView_->model()->index(row, 0));
  // Centring keeps the found row in view, away from the edges.
  searchView_->scrollTo(searchView_->currentIndex(), QAbstractItemView::PositionAtCenter);
}
