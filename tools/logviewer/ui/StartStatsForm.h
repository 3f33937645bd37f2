#pragma once

// The Pellix-Client start statistics window: one row a client start of the loaded log, in its
// one view "Full"; a row chosen (by a click or a key) makes the line of that start current in the
// standard view.
//
// Thread: the window thread.

#include <QDialog>
#include <string>

#include "tools/logviewer/model/ClientStartStats.h"

class QTableView;
class QTableWidget;

// The window's fields: "Id" first, then the texts, the counters and the two date-times.
struct TStartStatsField {
  const char* Name;
  std::string (*Text)(const TClientStartStatsListItem& item);
};
std::span<const TStartStatsField> StartStatsFields();
// The fields of the view "Full" by name: every field but "Id", "ClientStartDateTime" first and
// "LastPOSIPConnectDateTime" last.
std::vector<std::string> FullStartStatsView();

class TPellixClientStartStatsForm : public QDialog {
 public:
  explicit TPellixClientStartStatsForm(QWidget* owner);

  // Shows the window over the statistics of `stats`; a click steers `view` (the standard view).
  void ShowStartStats(QTableView* view, const TClientStartStatsList& stats);
  // One row a start; every column as wide as its caption and texts need.
  void FillStartStats(const TClientStartStatsList& stats);
  // A row chosen (by a click or a key): the first row of the target view with the start's line
  // number becomes current; nothing when the view does not show it.
  void ClientStartInfoViewClick();

  QTableWidget* StatsView() const { return clientStartInfoView_; }

 private:
  QTableView* targetView_ = nullptr;
  QTableWidget* clientStartInfoView_;
};
