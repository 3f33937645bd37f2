#pragma once

// The search window over the standard view: a search box with its history of twelve texts, and
// the rows holding the text, one summary line each; a line chosen (by a click or a key) makes its
// row current. A search reads the rows on worker threads while the windows stay painted, its
// progress on a meter in the window's bottom strip.
//
// Thread: the window thread. Shown and hidden by the main window; lives as long as it does.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "common/QuilLists.h"

class QComboBox;
class QListView;
class QProgressBar;
class QTableView;
class TSearchResultsModel;

class TRVSearch : public QDialog {
 public:
  explicit TRVSearch(QWidget* owner);
  ~TRVSearch() override;

  // Shows the window over `view` (nothing without one), the focus in the search box. The view
  // shows the standard view's rows (TStandardViewModel).
  void ShowSearch(QTableView* view);
  // The same, then a search for `text`.
  void ShowSearchFor(QTableView* view, const std::string& text);
  // "Search": the box's text joins the history and is searched for.
  void BtnSearchClick();
  // Lists the rows holding the text; returns once they are listed. Should the program quit
  // meanwhile, the search stops and lists nothing.
  void RunSearch(const std::string& text);
  void AddSearchHistory(const std::string& text);
  // A result line chosen (clicked, double-clicked or moved to by a key): its row of the searched
  // view becomes current.
  void LboSearchResultsClick();

  QComboBox* SearchBox() const { return cboSearchString_; }
  QListView* Results() const { return lboSearchResults_; }
  // The meter of a search under way; hidden otherwise.
  QProgressBar* Meter() const { return meter_; }
  const std::vector<std::string>& History() const { return history_; }

 private:
  QTableView* searchView_ = nullptr;
  std::vector<std::string> history_;
  QComboBox* cboSearchString_;
  TSearchResultsModel* results_;
  QListView* lboSearchResults_;
  QProgressBar* meter_;
};
