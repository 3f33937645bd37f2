#pragma once

// The launcher's one window ("Release CD"): the release notes and general information, the
// quick-reference-guide links, the four-step install guide, and the buttons that start the
// setup programs and open the medium's folders and the maker's pages. The pages are switched
// only by the buttons. Widgets carry the form's names as object names.
// Thread: the GUI thread only.

#include <QWidget>
#include <array>
#include <string>

#include "tools/install/mediadeck/MediaOpener.h"
#include "tools/install/mediadeck/ReleaseMedium.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;

// The pages of the main page area, in the form's numbering.
enum class MediaPage { Introduction = 0, ReleaseNotes = 1, GeneralInfo = 3, InstallHelper = 5 };

class MediaDeckWindow : public QWidget {
 public:
  // Gives the buttons and labels their font, then runs the start steps: the guide links from
  // "qrg.dat", then the title and the two rich texts. The opener must outlive the window.
  explicit MediaDeckWindow(MediaOpener& opener, QWidget* parent = nullptr);

  MediaPage CurrentPage() const;
  int InstallGuidePage() const;
  // The file of link n (1..13); empty when the link was not filled.
  const std::string& QuickRefFile(int n) const { return QuickRefFiles[n - 1]; }

 private:
  void BuildLeftPanel(QWidget* panel);
  void BuildBottomPanel(QWidget* panel);
  QWidget* BuildIntroductionPage();
  QWidget* BuildRichTextPage(const QString& heading, const char* editName);
  QWidget* BuildInstallHelperPage();
  QWidget* BuildWebButtons(const QString& suffix);
  QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption);

  void ShowPage(MediaPage page);
  void ShowInstallGuidePage(int page);
  // False when "qrg.dat" cannot be read (the error box is shown then).
  bool LoadQuickRefGuides();
  void LoadReleaseTexts();
  void OpenQuickRefLink(const QString& labelName);
  void SetControlFonts(const QString& fontName, int sizeStep);

  MediaOpener& opener_;
  QStackedWidget* OvcNotebook1 = nullptr;
  QStackedWidget* OvcNotebookSetupHelper = nullptr;
  QLabel* LblTitle = nullptr;
  QTextEdit* RxRichEdit1 = nullptr;
  QTextEdit* RxRichEdit3 = nullptr;
  QPushButton* BtnBack01 = nullptr;
  QPushButton* BtnNext01 = nullptr;
  std::array<QLabel*, kQuickRefLinks> quickRefLabels_{};
  std::array<std::string, kQuickRefFiles> QuickRefFiles;
};
