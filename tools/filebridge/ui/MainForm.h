#pragma once

// The settings window, hidden at start and opened from the tray: the settings of the file
// interface on two pages, applied to the running program and saved by "Apply". It owns the tray
// icon with its "Open Form" and "Shutdown" menu.

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/dialogs/Dialogs.h"
#include "tools/filebridge/Settings.h"
#include "tools/filebridge/ui/RadioGroup.h"
#include "tools/filebridge/ui/SystemTray.h"

class QLabel;

// Thread: the GUI thread. Settings and dialogs must outlive it.
class TMainForm final : public QWidget {
 public:
  struct Actions {
    // Reads the settings again into the running program (LoadSettings).
    std::function<void()> reload;
    // Ends the program ("Exit", "Shutdown").
    std::function<void()> shutdown;
  };

  TMainForm(TFileBridgeSettings& settings, platform::Dialogs& dialogs, Actions actions,
            const std::string& version);

  // Reloads the settings and shows them; "Apply" is disabled afterwards.
  void LoadSettings();
  // Shows the settings' values in the controls.
  void ShowSettings();
  // Checks every edit, then copies the controls into the settings and saves them. False, with
  // the conversion message shown and nothing changed, when an edit does not hold its number.
  bool BtnApplyClick();
  // Asks whether to apply pending changes, then hides the window.
  void BtnHideClick();
  void BtnSetColorClick();
  // "Exit", and the tray menu's "Shutdown": asks, and on Yes ends the program.
  void BtnExitClick();
  // The tray's double click and "Open Form": reload, then hide the window when it is shown, else
  // show it (also when minimised) and bring it to the front.
  void OpenForm();

  TSystemTray& Tray() { return tray_; }
  QMenu& PopupMenu() { return popupMenu_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* SettingsPage();
  QWidget* BackgroundPage();
  QCheckBox* Check(const char* name, const char* caption);
  QLineEdit* Edit(const char* name, const char* text);
  QLabel* Label(const char* name, const char* caption);
  void OnControlChange();
  void UpdateReceiptTimeout();
  // The backdrop controls' enabled states from the mode, "Use Image" and the image format.
  void UpdateBackdropControls();

  TFileBridgeSettings& settings_;
  platform::Dialogs& dialogs_;
  Actions actions_;
  TSystemTray tray_;
  QMenu popupMenu_;
  QPushButton* btnApply_ = nullptr;
};
