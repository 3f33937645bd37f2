/*
 * Tests the launcher window as a whole against a fixture medium, with the desktop shell and the
 * message boxes replaced by recorders, so each start, open and box can be checked after the
 * clicks. A test first changes the medium or the settings store, then calls Open, which reads the
 * settings, builds the opener and shows the window. The window's constructor runs the start steps,
 * so any change made after Open comes too late. Widgets are found by their form names, and several
 * tests save a screenshot of each page they reach.
 */
#include "tools/install/mediadeck/MediaDeckWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>
#include <memory>

#include "common/UtilsRegistry.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/QtTestApp.h"
#include "testing/RecordingDialogs.h"
#include "testing/RecordingShell.h"
#include "testing/Screenshots.h"
#include "testing/TempFolder.h"
#include "tools/install/mediadeck/FixtureMedium.h"

namespace {

using testing_support::FixtureMedium;
using testing_support::RecordingDialogs;
using testing_support::RecordingShell;
using testing_support::SaveScreenshot;
using testing_support::TempFolder;

class MediaDeckWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::QtTestApp();
    // Points the settings store at this test's own temporary folder, so that WriteRegString in a
    // test and ReadMediaDeckSettings in Open both use it.
    setenv("QUILLANE_REGISTRY_DIR", store_.Path().c_str(), 1);
  }
  void TearDown() override {
    // The window is destroyed first, while the opener it refers to and the store variable still
    // exist.
    window_.reset();
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  MediaDeckWindow& Open() {
    // Settings are read here and not in SetUp, so a value a test writes to the store before Open
    // is picked up. The opener keeps a reference to settings_, so the member must live as long as
    // the opener.
    settings_ = ReadMediaDeckSettings();
    opener_ = std::make_unique<MediaOpener>(QString::fromStdString(medium_.Root()), shell_,
                                            dialogs_, settings_);
    // The constructor loads "qrg.dat", the title and the rich texts, so the medium must already be
    // in its final state.
    window_ = std::make_unique<MediaDeckWindow>(*opener_);
    window_->show();
    return *window_;
  }
  template <typename Widget = QPushButton>
  Widget& Find(const char* name) {
    auto* widget = window_->findChild<Widget*>(name);
    // Throwing makes a missing widget fail the test instead of dereferencing null.
    if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
    return *widget;
  }
  QString Path(const std::string& relative) const {
    return QString::fromStdString(medium_.File(relative));
  }

  TempFolder store_{"mediadeck-store"};
  FixtureMedium medium_;
  RecordingShell shell_;
  RecordingDialogs dialogs_;
  MediaDeckSettings settings_;
  std::unique_ptr<MediaOpener> opener_;
  std::unique_ptr<MediaDeckWindow> window_;
};

TEST_F(MediaDeckWindowTest, ButtonsSwitchThePagesAndTheScreenshotsAreSaved) {
  MediaDeckWindow& window = Open();
  EXPECT_EQ(window.windowTitle(), "Release CD");
  EXPECT_EQ(window.CurrentPage(), MediaPage::Introduction);
  SaveScreenshot(window, "mediadeck", "introduction");
  struct Step {
    const char* button;
    MediaPage page;
    const char* screenshot;
  };
  // GeneralInfo and InstallHelper are pages 3 and 5 in the form's numbering, not 2 and 3.
  const Step steps[] = {
      {"BtnViewReleaseNotes", MediaPage::ReleaseNotes, "release-notes"},
      {"BtnViewGeneralInfo", MediaPage::GeneralInfo, "general-info"},
      {"BtnStartInstall", MediaPage::InstallHelper, "install-guide-1"},
  };
  for (const auto& step : steps) {
    Find(step.button).click();
    EXPECT_EQ(window.CurrentPage(), step.page) << step.button;
    SaveScreenshot(window, "mediadeck", step.screenshot);
  }
}

TEST_F(MediaDeckWindowTest, StartPageShowsItsPicture) {
  Open();
  const QLabel& picture = Find<QLabel>("ImgIntroduction");
  EXPECT_TRUE(picture.isVisible());
  EXPECT_FALSE(picture.pixmap().isNull());
  EXPECT_EQ(picture.parentWidget()->objectName(), "Introduction");
  // A label at least as tall as its pixmap shows the whole picture, with nothing cut off.
  EXPECT_GE(picture.height(), picture.pixmap().height());
}

TEST_F(MediaDeckWindowTest, InstallGuideStepsWithBackAndNext) {
  MediaDeckWindow& window = Open();
  QPushButton& back = Find("BtnBack01");
  QPushButton& next = Find("BtnNext01");
  Find("BtnStartInstall").click();
  EXPECT_FALSE(back.isEnabled());
  // Three clicks on Next reach guide pages 1, 2 and 3. Next turns off only on page 3, the last
  // page, and Back stays on from page 1 onwards.
  for (int page = 1; page <= 3; ++page) {
    next.click();
    EXPECT_EQ(window.InstallGuidePage(), page);
    EXPECT_TRUE(back.isEnabled());
    EXPECT_EQ(next.isEnabled(), page != 3);
    SaveScreenshot(window, "mediadeck", QString("install-guide-%1").arg(page + 1));
  }
  // From page 3, Back returns to page 2 and turns Next on again.
  back.click();
  EXPECT_EQ(window.InstallGuidePage(), 2);
  EXPECT_TRUE(next.isEnabled());
  // Start Install goes back to the guide's first page.
  Find("BtnViewReleaseNotes").click();
  Find("BtnStartInstall").click();
  EXPECT_EQ(window.InstallGuidePage(), 0);
  EXPECT_FALSE(back.isEnabled());
}

TEST_F(MediaDeckWindowTest, TitleAndRichTextsComeFromTheMedium) {
  Open();
  EXPECT_EQ(Find<QLabel>("LblTitle").text(), platform::ToQString(testing_support::kFixtureTitle));
  const QTextDocument& notes = *Find<QTextEdit>("RxRichEdit3").document();
  // The é in the expected text comes from the RTF on the medium, so the reader must decode the
  // file's escapes.
  EXPECT_EQ(notes.toPlainText(), QString::fromUtf8("Release 7 fixes the caf\u00e9 lane."));
  // The first character of the first block must keep the bold format from the RTF.
  EXPECT_TRUE(notes.begin().begin().fragment().charFormat().font().bold());
  EXPECT_EQ(Find<QTextEdit>("RxRichEdit1").toPlainText(), "General information.");
  // When every start step succeeds, no box is shown.
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MediaDeckWindowTest, MissingOrBrokenTextsLeaveTheirPagesAsDesigned) {
  medium_.Remove("release_notes.rtf");
  // The group is never closed and the text ends on the \'e9 escape. The reader still yields
  // "unclosed é" for this text, while the missing release notes leave their edit empty.
  medium_.Write("general_info.rtf", "{\\rtf1 {\\b unclosed \\'e9");
  Open();
  EXPECT_EQ(Find<QLabel>("LblTitle").text(), platform::ToQString(testing_support::kFixtureTitle));
  EXPECT_TRUE(Find<QTextEdit>("RxRichEdit3").toPlainText().isEmpty());
  EXPECT_EQ(Find<QTextEdit>("RxRichEdit1").toPlainText(), QString::fromUtf8("unclosed \u00e9"));
}

TEST_F(MediaDeckWindowTest, NineLinksFromTheGuideList) {
  MediaDeckWindow& window = Open();
  for (int n = 1; n <= 9; ++n) {
    // Label names use two digits, so n = 1 gives "LblOpenQFG01".
    const QLabel& link = Find<QLabel>(QString("LblOpenQFG%1").arg(n, 2, 10, QChar('0')).toLatin1());
    EXPECT_EQ(link.isHidden(), n == 3) << n;
    if (n != 3) {
      EXPECT_TRUE(link.text().contains(QString(">Guide %1<").arg(n))) << link.text().toStdString();
      EXPECT_EQ(window.QuickRefFile(n), "guide" + std::to_string(n) + ".pdf");
    }
  }
  EXPECT_EQ(window.QuickRefFile(3), "");
  EXPECT_EQ(window.QuickRefFile(10), "");  // lines 10 to 12 have no link
  // The form has no label for a tenth link at all.
  EXPECT_EQ(window.findChild<QLabel*>("LblOpenQFG10"), nullptr);
}

// Its caption shows; it opens nothing, with the message of a guide that is not there.
TEST_F(MediaDeckWindowTest, AGuideLineWithoutAFileNameStillShowsItsCaption) {
  // The only line has a caption but nothing after the colon, and it ends with CRLF.
  medium_.Write("qrg.dat", "Coming soon:\r\n");
  Open();
  QLabel& link = Find<QLabel>("LblOpenQFG01");
  EXPECT_FALSE(link.isHidden());
  EXPECT_TRUE(link.text().contains(">Coming soon<")) << link.text().toStdString();
  // Emitting linkActivated directly stands in for a click on the link.
  emit link.linkActivated("guide");
  EXPECT_TRUE(shell_.opened.empty());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  // With an empty name, the box names the guides folder followed by a slash and nothing after it.
  EXPECT_EQ(dialogs_.shown[0].text,
            "Cannot find file: \n\n" + Path("DOCUMENTS/quick reference guides") + "/");
}

TEST_F(MediaDeckWindowTest, LinkOpensItsGuideFromTheGuidesFolder) {
  // An existing program is registered for ".pdf", so the guide goes to the desktop instead of the
  // medium's viewer.
  shell_.associations[".pdf"] = "/bin/sh";
  Open();
  emit Find<QLabel>("LblOpenQFG01").linkActivated("guide");
  ASSERT_EQ(shell_.opened.size(), 1u);
  // "qrg.dat" names guide1.pdf, but the URL carries GUIDE1.PDF as the file is spelled on the
  // medium.
  EXPECT_EQ(shell_.opened[0],
            QUrl::fromLocalFile(Path("DOCUMENTS/quick reference guides/GUIDE1.PDF")));
  emit Find<QLabel>("LblOpenQFG02").linkActivated("guide");
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  // guide2.pdf is not on the medium, so the box names it as "qrg.dat" wrote it.
  EXPECT_EQ(dialogs_.shown[0].text,
            "Cannot find file: \n\n" + Path("DOCUMENTS/quick reference guides/guide2.pdf"));
}

TEST_F(MediaDeckWindowTest, MissingGuideListIsReportedAndTheStartStepsSkipped) {
  // Without the list, the box is shown and the remaining start steps are skipped. The title keeps
  // the form's text, the notes stay empty and the links stay hidden.
  medium_.Remove("qrg.dat");
  Open();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text,
            "Cannot open file \"" + Path("qrg.dat") + "\". No such file or directory");
  EXPECT_EQ(Find<QLabel>("LblTitle").text(), "Kestrova");
  EXPECT_TRUE(Find<QTextEdit>("RxRichEdit3").toPlainText().isEmpty());
  EXPECT_TRUE(Find<QLabel>("LblOpenQFG01").isHidden());
}

TEST_F(MediaDeckWindowTest, ButtonsStartTheSetupsAndOpenTheFoldersAndPages) {
  // The home page goes into the store before Open, so ReadMediaDeckSettings picks it up.
  ASSERT_TRUE(WriteRegString(platform::Hive::LocalMachine, kMediaDeckSettingsKey, "HomePage",
                             "https://kestrova.example/"));
  Open();
  // Both Kestrova buttons start the same setup program.
  for (const char* name : {"BtnInstallKestrova", "BtnInstallKestrova2", "BtnInstallVyrServer"}) {
    Find(name).click();
  }
  ASSERT_EQ(shell_.started.size(), 3u);
  EXPECT_EQ(shell_.started[0].program, Path("Software/Installer/Kestrova Setup.exe"));
  EXPECT_EQ(shell_.started[1].program, Path("Software/Installer/Kestrova Setup.exe"));
  EXPECT_EQ(shell_.started[2].program, Path("Software/vyrsrvlite/VYRSRVLITESETUP.EXE"));
  EXPECT_TRUE(shell_.started[2].arguments.isEmpty());

  // Each click opens one target, and `expected` lists the targets in click order.
  for (const char* name : {"BtnViewQuickStartGuides", "BtnViewOtherDocco", "BtnBrowseReleaseCD",
                           "BtnWebHome0", "BtnWebMicroblog0", "BtnWebSocial3"}) {
    Find(name).click();
  }
  const std::vector<QUrl> expected = {
      QUrl::fromLocalFile(Path("DOCUMENTS/quick reference guides")),
      QUrl::fromLocalFile(Path("DOCUMENTS")),
      QUrl::fromLocalFile(QString::fromStdString(medium_.Root())),
      QUrl("https://kestrova.example/"),
      QUrl(settings_.microblogPage),
      QUrl(settings_.socialPage),
  };
  EXPECT_EQ(shell_.opened, expected);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MediaDeckWindowTest, MissingSetupGivesTheCannotFindBox) {
  medium_.Remove("Software/vyrsrvlite/VYRSRVLITESETUP.EXE");
  Open();
  Find("BtnInstallVyrServer").click();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text,
            "Cannot find file: \n\n" + Path("Software/vyrsrvlite/VyrSRVLiteSetup.exe"));
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(MediaDeckWindowTest, ButtonsAndLabelsTakeTheNewerFontOneSizeLarger) {
  // The form's size is read before the window exists, because the window raises the font one step
  // above it.
  const double designed = QApplication::font().pointSizeF();
  Open();
  const QFont font = Find("BtnStartInstall").font();
  EXPECT_EQ(font.family(), "Segoe UI");
  EXPECT_DOUBLE_EQ(font.pointSizeF(), designed + 1);
  // Hiding and showing the window again must not enlarge the font a second time.
  window_->hide();
  window_->show();
  EXPECT_DOUBLE_EQ(Find("BtnStartInstall").font().pointSizeF(), designed + 1);
}

TEST_F(MediaDeckWindowTest, EveryCaptionFitsFromTheFirstPicture) {
  MediaDeckWindow& window = Open();
  const auto expectFits = [&](const char* page) {
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
      // Buttons of the pages not shown are skipped.
      if (!button->isVisible()) continue;
      EXPECT_GE(button->width(), button->sizeHint().width())
          << page << ": " << button->objectName().toStdString();
    }
  };
  expectFits("introduction");
  const QLabel& title = Find<QLabel>("LblTitle");
  // The title label must be tall enough to hold every wrapped line at its width.
  EXPECT_GE(title.height(), title.heightForWidth(title.width())) << "every line of the title";
  Find("BtnStartInstall").click();
  expectFits("install guide");
}

}  // namespace
