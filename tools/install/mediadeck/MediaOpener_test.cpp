/*
 * Tests MediaOpener on its own against a fixture medium. A recording shell serves as the desktop,
 * and its associations, refusal and endLater fields decide how it answers. Recording dialogs keep
 * every box. Each case sets up the shell or the medium, calls one method, and then checks what was
 * started, what was opened and which box was shown. The settings carry their own addresses, so the
 * PDF viewer box can be compared word for word.
 */
#include "tools/install/mediadeck/MediaOpener.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "testing/RecordingDialogs.h"
#include "testing/RecordingShell.h"
#include "tools/install/mediadeck/FixtureMedium.h"

namespace {

using platform::MessageIcon;
using testing_support::FixtureMedium;
using testing_support::RecordingDialogs;
using testing_support::RecordingShell;

class MediaOpenerTest : public ::testing::Test {
 protected:
  QString Path(const std::string& relative) const {
    return QString::fromStdString(medium_.File(relative));
  }
  // The one box shown, which must be an error box.
  QString OnlyError() const {
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    // Returning early after a failed count keeps the test from indexing an empty list.
    if (dialogs_.shown.empty()) return {};
    EXPECT_EQ(dialogs_.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs_.shown[0].caption, "Error");
    return dialogs_.shown[0].text;
  }

  FixtureMedium medium_;
  RecordingShell shell_;
  RecordingDialogs dialogs_;
  // The last two addresses are the download links that appear in the PDF viewer box.
  MediaDeckSettings settings_{"https://home.example/", "https://blog.example/",
                              "https://social.example/", "https://adobe.example/get",
                              "https://foxit.example/get"};
  // Declared after the members it refers to, so they are built before the opener.
  MediaOpener opener_{QString::fromStdString(medium_.Root()), shell_, dialogs_, settings_};
};

TEST_F(MediaOpenerTest, ProgramIsStartedInItsOwnFolderWithItsArguments) {
  const QString setup = Path("Software/Installer/Kestrova Setup.exe");
  // "a b" must reach the program as one argument, with no quoting.
  EXPECT_TRUE(opener_.OpenMediaFile(setup, {"/silent", "a b"}, true));
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].program, setup);
  EXPECT_EQ(shell_.started[0].arguments, QStringList({"/silent", "a b"}));
  EXPECT_EQ(shell_.started[0].workingFolder, Path("Software/Installer"));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MediaOpenerTest, DocumentWithAProgramForItsTypeIsOpenedByTheDesktop) {
  shell_.associations[".pdf"] = "/bin/sh";  // any program that exists
  const QString guide = Path("DOCUMENTS/quick reference guides/GUIDE1.PDF");
  EXPECT_TRUE(opener_.OpenMediaFile(guide, {}, true));
  ASSERT_EQ(shell_.opened.size(), 1u);
  EXPECT_EQ(shell_.opened[0], QUrl::fromLocalFile(guide));
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(MediaOpenerTest, MissingFileGivesTheCannotFindBox) {
  const QString missing = Path("Software/Installer/Other Setup.exe");
  // The quiet call adds no second box.
  EXPECT_FALSE(opener_.OpenMediaFile(missing, {}, true));
  EXPECT_EQ(OnlyError(), "Cannot find file: \n\n" + missing);
  EXPECT_FALSE(opener_.OpenMediaFile(missing, {}, false));
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(MediaOpenerTest, DocumentWithoutAProgramForItsTypeGivesTheAssociationBox) {
  shell_.associations[".doc"] = "/no/such/word-processor";  // registered but gone
  const QString document = Path("DOCUMENTS/quick reference guides/guide2.doc");
  EXPECT_FALSE(opener_.OpenMediaFile(document, {}, true));
  EXPECT_EQ(OnlyError(), "Unable to find application association for " + document);
  EXPECT_FALSE(opener_.OpenMediaFile(document, {}, false));
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(shell_.opened.empty());
}

// With no ".pdf" association, the guide is started in the medium's FoxitReader with "-NoRegister".
// The call still returns false, and no box is shown.
TEST_F(MediaOpenerTest, PdfWithoutAProgramOpensInTheMediumsViewer) {
  const QString guide = Path("DOCUMENTS/quick reference guides/GUIDE1.PDF");
  EXPECT_FALSE(opener_.OpenMediaFile(guide, {}, true));
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].program, Path("Software/PDFViewer/FoxitReader.exe"));
  EXPECT_EQ(shell_.started[0].arguments, QStringList({"-NoRegister", guide}));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MediaOpenerTest, PdfWithoutAnyViewerNamesTwoToInstall) {
  // With the medium's viewer gone as well, only the install box is left.
  medium_.Remove("Software/PDFViewer/FoxitReader.exe");
  EXPECT_FALSE(
      opener_.OpenMediaFile(Path("DOCUMENTS/quick reference guides/GUIDE1.PDF"), {}, true));
  EXPECT_EQ(OnlyError(),
            "You need to install a PDF Viewer to open this file.\n\n"
            "Adobe Acrobat Reader (30MB) https://adobe.example/get\n"
            "Foxit PDF Viewer (1.5MB) https://foxit.example/get");
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(MediaOpenerTest, StartThatFailsGivesTheFileAndTheReason) {
  // The shell's Start fails and hands this text back as the reason.
  shell_.refusal = "execv: Exec format error";
  const QString setup = Path("Software/vyrsrvlite/VYRSRVLITESETUP.EXE");
  EXPECT_FALSE(opener_.OpenMediaFile(setup, {}, true));
  EXPECT_EQ(OnlyError(), "Cannot open file: \n\n" + setup + "\n\nexecv: Exec format error");
}

TEST_F(MediaOpenerTest, GuideNamesThatLeaveTheirFolderAreNotOpened) {
  shell_.associations[".pdf"] = "/bin/sh";
  // A parent escape, an absolute Unix path and a drive path are each rejected before any file
  // lookup.
  for (const char* name : {"..\\..\\qrg.dat", "/etc/passwd", "C:\\guide1.pdf"}) {
    dialogs_.shown.clear();
    EXPECT_FALSE(opener_.OpenQuickRefGuide(name));
    EXPECT_TRUE(OnlyError().startsWith("Cannot find file: \n\n")) << name;
  }
  // The lower-case name still reaches GUIDE1.PDF on the medium.
  EXPECT_TRUE(opener_.OpenQuickRefGuide("guide1.pdf"));
  ASSERT_EQ(shell_.opened.size(), 1u);
  EXPECT_EQ(shell_.opened[0],
            QUrl::fromLocalFile(Path("DOCUMENTS/quick reference guides/GUIDE1.PDF")));
}

TEST_F(MediaOpenerTest, FoldersAndAddressesGoToTheDesktop) {
  EXPECT_TRUE(opener_.OpenMediaFolder("Documents\\Quick Reference Guides"));
  // An empty path opens the medium's root.
  EXPECT_TRUE(opener_.OpenMediaFolder(""));
  opener_.OpenAddress("https://home.example/");
  ASSERT_EQ(shell_.opened.size(), 3u);
  EXPECT_EQ(shell_.opened[0], QUrl::fromLocalFile(Path("DOCUMENTS/quick reference guides")));
  EXPECT_EQ(shell_.opened[1], QUrl::fromLocalFile(QString::fromStdString(medium_.Root())));
  EXPECT_EQ(shell_.opened[2], QUrl("https://home.example/"));

  // The medium has no "Drivers" folder.
  EXPECT_FALSE(opener_.OpenMediaFolder("Drivers"));
  EXPECT_EQ(OnlyError(), "Cannot find file: \n\n" + Path("Drivers"));
  // The refusal also applies to desktop opens, and the box says "Cannot open file" even for a web
  // address.
  shell_.refusal = "no handler";
  dialogs_.shown.clear();
  opener_.OpenAddress("https://home.example/");
  EXPECT_EQ(OnlyError(), "Cannot open file: \n\nhttps://home.example/\n\nno handler");
}

// The desktop's opener may fail well after the click (no file manager, no browser): its box comes
// then, naming what did not open.
TEST_F(MediaOpenerTest, AFailureTheDesktopReportsLaterIsShown) {
  // With endLater, the shell keeps each open's callback in openEnds instead of calling it, so both
  // calls return true with no box.
  shell_.endLater = true;
  shell_.associations[".pdf"] = "/bin/sh";
  const QString guide = Path("DOCUMENTS/quick reference guides/GUIDE1.PDF");
  EXPECT_TRUE(opener_.OpenQuickRefGuide("guide1.pdf"));
  EXPECT_TRUE(opener_.OpenMediaFolder(""));
  EXPECT_TRUE(dialogs_.shown.empty());
  ASSERT_EQ(shell_.openEnds.size(), 2u);
  // An empty failure text means success, so no box is shown.
  shell_.openEnds[0]("");
  EXPECT_TRUE(dialogs_.shown.empty());
  // The second callback belongs to the root folder, so the box names the root.
  shell_.openEnds[1]("The desktop has no program to open it with.");
  EXPECT_EQ(OnlyError(), "Cannot open file: \n\n" + QString::fromStdString(medium_.Root()) +
                             "\n\nThe desktop has no program to open it with.");
  EXPECT_EQ(shell_.opened[0], QUrl::fromLocalFile(guide));
}

}  // namespace
