#pragma once

// What the log viewer's standard view shows, for tests that check its filter. Test support only.

#include <string>
#include <vector>

#include "tools/logviewer/model/DebugFileListItem.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"

namespace testing_support {

// The Module and Function texts ("Module/Function") of the standard view's rows, in order. The
// GUI thread.
inline std::vector<std::string> StandardViewRows(const TDebugViewer& viewer) {
  std::vector<std::string> rows;
  const TStandardViewModel* model = viewer.Views()->StandardModel();
  for (int row = 0; row < model->rowCount(); ++row)
    rows.push_back(std::string(GetModuleName(*model->ItemAt(row))) + "/" +
                   GetKindName(*model->ItemAt(row)));
  return rows;
}

}  // namespace testing_support
