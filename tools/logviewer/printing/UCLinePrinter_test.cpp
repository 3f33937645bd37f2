/*
 * Tests the line printer against the recording device, whose fixed geometry and 10-pixel
 * characters make every position exact. The tests cover the print rectangle, pagination, title
 * lines, word wrapping, line splitting, empty input and stops. The fixture sets 1-inch margins at
 * top and bottom; with the default 15 mm sides, now 0.59 in, they give the rectangle 34, 75, 743,
 * 1044. The fixture also records the printer's events in order.
 */
#include "tools/logviewer/printing/UCLinePrinter.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "tools/logviewer/printing/RecordingPrintDevice.h"

namespace {

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

class LinePrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    // One-inch margins top and bottom leave 969 pixels: 60 lines of 16.
    printer_.Margins.SetMarginUnit(TUCLinePrinterUnit::Inch);
    printer_.Margins.SetTop(1);
    printer_.Margins.SetBottom(1);
    printer_.OnNextPage = [this](TUCLinePrinter&, int page, int total) {
      events_.push_back("page " + std::to_string(page) + "/" + std::to_string(total));
    };
    printer_.OnStartPrint = [this](TUCLinePrinter&) { events_.push_back("start"); };
    printer_.OnEndPrint = [this](TUCLinePrinter&) { events_.push_back("end"); };
  }

  TRecordingPrintDevice device_;
  TUCLinePrinter printer_{device_};
  std::vector<std::string> events_;
};

TEST_F(LinePrinterTest, PrintRectFromMarginsAndDevice) {
  // Left is 59 - 25, top is 100 - 25, right is 827 - 59 - 25 and bottom is 1169 - 100 - 25.
  EXPECT_EQ(printer_.GetPrintRect(), (TPrintRect{34, 75, 743, 1044}));
  // Margins inside the unprintable border are moved to its edge.
  printer_.Margins.SetLeft(0);
  printer_.Margins.SetTop(0);
  printer_.Margins.SetRight(0);
  device_.AreaWidth = 700;
  // Left and top, at -25, move to 26. The right edge, 802, is held to 26 + 700 - 1 by the
  // 700-pixel area. The bottom stays as it was.
  EXPECT_EQ(printer_.GetPrintRect(), (TPrintRect{26, 26, 725, 1044}));
}

TEST_F(LinePrinterTest, PagesOfSixtyLines) {
  printer_.Lines = Numbered(120);
  // With no title placement, the title only names the job; no title line is printed, so all 120
  // texts are lines.
  printer_.PrintTitle = "Job";
  printer_.Print();
  EXPECT_EQ(events_, (std::vector<std::string>{"start", "page 1/2", "page 2/2", "end"}));
  EXPECT_EQ(device_.JobTitles, std::vector<std::string>{"Job"});
  EXPECT_EQ(device_.Pages, 2);
  EXPECT_EQ(device_.JobsEnded, 1);
  ASSERT_EQ(device_.Texts.size(), 120u);
  EXPECT_EQ(device_.Texts[0].Y, 75);
  EXPECT_EQ(device_.Texts[59].Y, 75 + 59 * 16);
  EXPECT_EQ(device_.Texts[60].Page, 2);
  // The 61st line opens page 2, back at the rectangle's top.
  EXPECT_EQ(device_.Texts[60].Y, 75);
  EXPECT_EQ(device_.Texts[60].Text, "line 61");
  EXPECT_EQ(device_.Texts[60].X, 34);
}

TEST_F(LinePrinterTest, TitlesWithPageNumbers) {
  printer_.Lines = Numbered(150);  // 58 lines a page beside the title
  printer_.PrintTitle = "Report";
  printer_.PrintPageNumbers = true;
  printer_.TitleOnPrintout = TPrintTitlePlacement::TopOfPage;
  printer_.Print();
  std::vector<std::string> titles;
  for (const auto& text : device_.Texts) {
    if (!text.Text.starts_with("Report")) continue;
    titles.push_back(text.Text);
    EXPECT_EQ(text.Y, 75);
    // Centred: (709 - 120) / 2 = 294.5, rounded to the even 294.
    EXPECT_EQ(text.X, 34 + 294);
  }
  // 150 lines at 58 a page make three pages, and each title shows its page number and the total.
  EXPECT_EQ(titles, (std::vector<std::string>{"Report (1/3)", "Report (2/3)", "Report (3/3)"}));
  // Each page's title is printed before its lines, so the first line is the second text, two lines
  // lower.
  EXPECT_EQ(device_.Texts[1].Text, "line 1");
  EXPECT_EQ(device_.Texts[1].Y, 75 + 2 * 16);

  device_.Texts.clear();
  printer_.TitleOnPrintout = TPrintTitlePlacement::BottomOfPage;
  printer_.Lines = Numbered(2);
  printer_.Print();
  ASSERT_EQ(device_.Texts.size(), 3u);
  EXPECT_EQ(device_.Texts[2].Text, "Report (1/1)");
  // A bottom title is printed after the page's lines, on the rectangle's last line.
  EXPECT_EQ(device_.Texts[2].Y, 1044 - 16);
}

TEST_F(LinePrinterTest, WordWrapAtBreakCharacters) {
  // 709 pixels hold 70 characters.
  const std::string words = std::string(60, 'a') + " " + std::string(30, 'b') + "-" +
                            std::string(30, 'c') + "." + std::string(10, 'd');
  const std::string unbreakable(200, 'x');
  const std::string quoted = std::string(50, 'q') + " \"" + std::string(40, 'r') + " s\" t";
  printer_.Lines = {words, unbreakable, quoted};
  // The first line is cut after its 61st character, the space, and its rest after the 62nd, the
  // ".". The x's have no break and stay whole. The break before "s" falls inside quotes and is
  // skipped, so the 46-character quoted rest fits.
  printer_.Print();
  std::vector<std::string> printed;
  for (const auto& text : device_.Texts) printed.push_back(text.Text);
  EXPECT_EQ(printed, (std::vector<std::string>{
                         std::string(60, 'a') + " ",
                         std::string(30, 'b') + "-" + std::string(30, 'c') + ".",
                         std::string(10, 'd'),
                         unbreakable,  // clipped at the margin
                         std::string(50, 'q') + " ",
                         "\"" + std::string(40, 'r') + " s\" t",
                     }));
  // The unbreakable line keeps the rectangle as its clip, so the device cuts it at the right
  // margin.
  EXPECT_EQ(device_.Texts[3].Clip, (TPrintRect{34, 75, 743, 1044}));

  device_.Texts.clear();
  printer_.WordWrap = false;
  printer_.Print();
  // Unwrapped, each line is one text, however wide.
  EXPECT_EQ(device_.Texts.size(), 3u);
}

TEST_F(LinePrinterTest, PrintTextCutsAtLineBreaks) {
  // CR LF, LF and a lone CR each end a line, and the final break leaves no empty line behind.
  printer_.PrintText("one\r\ntwo\nthree\rfour\r\n");
  std::vector<std::string> printed;
  for (const auto& text : device_.Texts) printed.push_back(text.Text);
  EXPECT_EQ(printed, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(LinePrinterTest, NothingToPrintStartsNoJob) {
  printer_.Print();
  printer_.PrintText("");
  // An empty Lines and an empty text both return before any event or job.
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(device_.JobTitles.empty());
}

TEST_F(LinePrinterTest, RectangleTooSmallForALinePrintsOneLineAPage) {
  // 969 / 5000 is 0 lines, 2 fewer with the title, held to 1 a page: three lines take three pages.
  device_.FontLineHeight = 5000;
  printer_.TitleOnPrintout = TPrintTitlePlacement::TopOfPage;
  printer_.Lines = Numbered(3);
  printer_.Print();
  EXPECT_EQ(events_,
            (std::vector<std::string>{"start", "page 1/3", "page 2/3", "page 3/3", "end"}));
  EXPECT_EQ(device_.Pages, 3);
}

TEST_F(LinePrinterTest, AStopEndsTheJobAtThePageBreak) {
  std::stop_source stop;
  printer_.Stop = stop.get_token();
  printer_.OnNextPage = [&](TUCLinePrinter&, int page, int total) {
    events_.push_back("page " + std::to_string(page) + "/" + std::to_string(total));
    // 200 lines at 60 a page make 4 pages; the stop requested on page 2 is seen at the break after
    // it.
    if (page == 2) stop.request_stop();
  };
  printer_.Lines = Numbered(200);
  EXPECT_FALSE(printer_.Print());
  // Pages 1 and 2 whole, then the job ends.
  EXPECT_EQ(events_, (std::vector<std::string>{"start", "page 1/4", "page 2/4", "end"}));
  // Pages 1 and 2 hold 120 lines, and the job still ends once.
  EXPECT_EQ(device_.Texts.size(), 120u);
  EXPECT_EQ(device_.JobsEnded, 1);

  // Stopped while the lines are wrapped: no job at all.
  events_.clear();
  std::stop_source early;
  printer_.Stop = early.get_token();
  printer_.Lines = Numbered(10'000);
  printer_.OnWrap = [&](const TUCLinePrinter&, size_t done, size_t lines) {
    EXPECT_EQ(lines, 10'000u);
    // Called at 0 and 4096; the stop requested at 4096 ends the wrapping at 8192.
    if (done > 0) early.request_stop();
  };
  EXPECT_FALSE(printer_.Print());
  EXPECT_TRUE(events_.empty());
  // The one title is the first job's; the stopped run added none.
  EXPECT_EQ(device_.JobTitles.size(), 1u);

  std::stop_source unused;
  printer_.Stop = unused.get_token();
  // A token whose source never requests a stop lets the job run whole.
  EXPECT_TRUE(printer_.Print());
}

TEST(LinePrinterMargins, UnitConversionAndTwoDecimals) {
  TUCLinePrinterMargins margins;
  EXPECT_EQ(margins.Left(), 15);
  EXPECT_EQ(margins.MarginUnit(), TUCLinePrinterUnit::mm);
  margins.SetTop(25.4);
  margins.SetLeft(10.006);
  EXPECT_DOUBLE_EQ(margins.Left(), 10.01);
  margins.SetMarginUnit(TUCLinePrinterUnit::Inch);
  // 25.4 mm is exactly 1.00 in. 10.01 mm gives 0.394, kept as 0.39, and the untouched 15 mm bottom
  // becomes 0.59.
  EXPECT_DOUBLE_EQ(margins.Top(), 1.00);
  EXPECT_DOUBLE_EQ(margins.Left(), 0.39);
  EXPECT_DOUBLE_EQ(margins.Bottom(), 0.59);
  margins.SetMarginUnit(TUCLinePrinterUnit::Inch);
  // Setting the unit it already has leaves the values as they are.
  EXPECT_DOUBLE_EQ(margins.Top(), 1.00);
  margins.SetMarginUnit(TUCLinePrinterUnit::mm);
  // 1.00 in back to mm gives 25.4 again.
  EXPECT_DOUBLE_EQ(margins.Top(), 25.4);
  EXPECT_DOUBLE_EQ(margins.InInches(25.4), 1.0);
}

}  // namespace
