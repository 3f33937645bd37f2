#pragma once

// The filter editor ("Debug Filter"): the modules of the log on the left, the functions of the
// selected module with their ticks on the right. Changes are stored in the list at once. The
// functions follow the module however it is selected, by click or by key; a tick goes to the
// module whose functions are shown.
//
// Thread: the window thread. Owns the filter list for the life of the main window.

#include <QDialog>
#include <optional>
#include <string>

#include "platform/dialogs/Dialogs.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/ui/DebugFilterLists.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;

class TDebugFilter2 : public QDialog {
 public:
  explicit TDebugFilter2(QWidget* owner);

  // Lists the log's modules and functions (all ticks cleared) and shows the window modally
  // through `dialogs`; true when it was closed with "Close and Apply".
  bool EditFilter(TDebugFileList& fileList, platform::Dialogs& dialogs);
  void FillModuleList();
  // The selected module's functions, ticked as they are (0), all ticked (1) or none (2).
  void FillFunctionList(int mode);
  bool LinePasses(const TDebugFileListItemBase* item) const;

  TDebugFilterModuleList Modules;
  QListWidget* ModuleList() const { return lboModules_; }
  QListWidget* FunctionList() const { return lboFunctions_; }
  QCheckBox* SelectAllBox() const { return chkSelectAllFunctions_; }

 private:
  TDebugFilterModule* SelectedModule();
  void LboFunctionsChanged(QListWidgetItem* item);

  QListWidget* lboModules_;
  QListWidget* lboFunctions_;
  QCheckBox* chkSelectAllFunctions_;
  // Set while the window fills its lists itself: their changes are not the user's.
  bool filling_ = false;
  // The module whose functions the list shows; by name, as the list of modules may be rebuilt.
  std::optional<std::string> shownModule_;
};
