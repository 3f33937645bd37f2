/*
 * Lays text lines out on a print device, page by page. PrintLines first sets the font, computes
 * the rectangle from the margins and the device geometry, and wraps the lines, so a Stop can still
 * cancel before any job exists. It then starts the job and prints a fixed number of lines a page,
 * with an optional title line at the top or bottom and OnNextPage called before each page.
 * Wrapping binary-searches the longest prefix that fits, then backs off to the last break
 * character outside quotes. Margins keep millimetres or inches and are turned into inches only
 * when the rectangle is computed.
 */
#include "tools/logviewer/printing/UCLinePrinter.h"

#include <cmath>

#include "common/Utils.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr std::string_view kBreakChars = " \t-.";
// Lines wrapped between two looks at Stop.
constexpr size_t kLinesAWrapStep = 4096;

// Rounds to the nearest whole number, halves to the even neighbour.
int RoundEven(double value) { return static_cast<int>(std::lrint(value)); }

}  // namespace

// std::round takes halves away from zero: 10.006 gives 1000.6, which rounds to 1001, so 10.01.
double TUCLinePrinterMargins::TwoDecimals(double value) { return std::round(value * 100) / 100; }

void TUCLinePrinterMargins::SetMarginUnit(TUCLinePrinterUnit unit) {
  if (unit == unit_) return;
  // Going to mm multiplies by 25.4 and going to inches divides by it. Each result is rounded to
  // two decimals, so 15 mm becomes 0.59 in, and that converted back becomes 14.99 mm.
  const double factor = unit == TUCLinePrinterUnit::mm ? kMmPerInch : 1 / kMmPerInch;
  for (double* margin : {&top_, &left_, &bottom_, &right_}) *margin = TwoDecimals(*margin * factor);
  unit_ = unit;
}

double TUCLinePrinterMargins::InInches(double margin) const {
  // The margin is taken in the current unit.
  return unit_ == TUCLinePrinterUnit::mm ? margin / kMmPerInch : margin;
}

std::string_view FirstWrapPiece(std::string_view line, size_t maxChars) {
  char quote = '\0';
  size_t pieceEnd = 0;
  // Only the first maxChars characters are scanned, so the piece always fits what the caller
  // measured.
  for (size_t i = 0; i < line.size() && i < maxChars; ++i) {
    const char c = line[i];
    if (quote != '\0') {
      // Inside quotes only the matching closing mark counts. Break characters there are skipped,
      // and an unclosed quote hides every break after it.
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (i > 0 && kBreakChars.find(c) != std::string_view::npos) {
      pieceEnd = i + 1;
    }
  }
  return line.substr(0, pieceEnd);
}

void TUCLinePrinter::WrapLine(std::string_view line, int width,
                              std::vector<std::string_view>& out) const {
  // A line narrower than width goes out whole, an empty one included. With width 0 or less, low
  // stays 0, the piece comes back empty and the line goes out whole.
  while (device_.TextWidth(line) >= width) {
    // The longest start of the line narrower than the page: widths grow with the length.
    size_t low = 0;
    size_t high = line.size();
    while (low < high) {
      // Rounding mid up keeps the search moving when high is low + 1. With 10-pixel characters and
      // width 709 it ends at 70, since 70 characters measure 700 and 71 measure 710.
      const size_t mid = (low + high + 1) / 2;
      if (device_.TextWidth(line.substr(0, mid)) < width)
        low = mid;
      else
        high = mid - 1;
    }
    const std::string_view piece = FirstWrapPiece(line, low);
    if (piece.empty()) break;  // unbreakable: printed whole and clipped at the margin
    out.emplace_back(piece);
    line.remove_prefix(piece.size());
  }
  out.emplace_back(line);
}

std::vector<std::string_view> TUCLinePrinter::WrapLines(std::span<const std::string_view> lines,
                                                        int width) const {
  std::vector<std::string_view> work;
  work.reserve(lines.size());
  for (size_t done = 0; done < lines.size(); ++done) {
    if (done % kLinesAWrapStep == 0) {
      if (Stop.stop_requested()) break;
      if (OnWrap) OnWrap(*this, done, lines.size());
    }
    if (WordWrap)
      WrapLine(lines[done], width, work);
    else
      work.emplace_back(lines[done]);
  }
  return work;
}

TPrintRect TUCLinePrinter::GetPrintRect() const {
  const double dpiX = device_.PixelsPerInchX();
  const double dpiY = device_.PixelsPerInchY();
  const int offsetX = device_.PhysicalOffsetX();
  const int offsetY = device_.PhysicalOffsetY();
  TPrintRect rect;
  // Margins become device pixels, then coordinates of the printable area. With 0.59-inch sides,
  // 1-inch top and bottom, 100 dpi, a 827 by 1169 sheet and a 25-pixel offset, the rectangle is
  // 34, 75, 743, 1044.
  rect.Left = RoundEven(Margins.InInches(Margins.Left()) * dpiX) - offsetX;
  rect.Top = RoundEven(Margins.InInches(Margins.Top()) * dpiY) - offsetY;
  rect.Right =
      device_.PhysicalWidth() - RoundEven(Margins.InInches(Margins.Right()) * dpiX) - offsetX;
  rect.Bottom =
      device_.PhysicalHeight() - RoundEven(Margins.InInches(Margins.Bottom()) * dpiY) - offsetY;
  // Keeps the rectangle just inside the unprintable border and no larger than the printable area:
  // zero margins with a 700-pixel area give 26, 26, 725 and an unchanged 1044.
  if (rect.Left <= offsetX) rect.Left = offsetX + 1;
  if (rect.Top <= offsetY) rect.Top = offsetY + 1;
  if (device_.PrintableWidth() + rect.Left <= rect.Right)
    rect.Right = device_.PrintableWidth() + rect.Left - 1;
  if (device_.PrintableHeight() + rect.Top <= rect.Bottom)
    rect.Bottom = device_.PrintableHeight() + rect.Top - 1;
  return rect;
}

bool TUCLinePrinter::PrintText(std::string_view text) {
  Lines = SplitTextLines(text);
  return Print();
}

void TUCLinePrinter::PrintTitleLine(const TPrintRect& rect, int y, int page, int totalPages) {
  std::string title = PrintTitle;
  if (PrintPageNumbers)
    title += " (" + std::to_string(page) + "/" + std::to_string(totalPages) + ")";
  const int x = rect.Left + RoundEven((rect.Right - rect.Left - device_.TextWidth(title)) / 2.0);
  device_.TextOut(x, y, title, rect);
}

bool TUCLinePrinter::Print() {
  // Views into the strings of Lines, not copies of them.
  const std::vector<std::string_view> lines(Lines.begin(), Lines.end());
  return PrintLines(lines);
}

bool TUCLinePrinter::PrintLines(std::span<const std::string_view> lines) {
  if (lines.empty()) return true;
  // Measured and wrapped before the job starts, so that a stop meanwhile leaves no job behind.
  device_.SetFont(Font);
  // At least 1, so the page arithmetic below never divides by zero.
  const int lineHeight = std::max(device_.LineHeight(), 1);
  const TPrintRect rect = GetPrintRect();
  const std::vector<std::string_view> work = WrapLines(lines, rect.Right - rect.Left);
  // A stop during wrapping returns here, before BeginJob, so there is no job and no event.
  if (Stop.stop_requested()) return false;
  device_.BeginJob(PrintTitle);
  const bool titleOn = TitleOnPrintout != TPrintTitlePlacement::Nowhere;
  // A rectangle too small for its lines still prints one line a page.
  const int linesPerPage = std::max((rect.Bottom - rect.Top) / lineHeight - (titleOn ? 2 : 0), 1);
  const int totalPages = static_cast<int>((work.size() + linesPerPage - 1) / linesPerPage);

  if (OnStartPrint) OnStartPrint(*this);
  int page = 1;
  if (OnNextPage) OnNextPage(*this, page, totalPages);
  const auto startPage = [&] {
    if (TitleOnPrintout != TPrintTitlePlacement::TopOfPage) return rect.Top;
    PrintTitleLine(rect, rect.Top, page, totalPages);
    // Skips the title and the blank line below it.
    return rect.Top + 2 * lineHeight;
  };
  const auto endPage = [&] {
    if (TitleOnPrintout == TPrintTitlePlacement::BottomOfPage)
      PrintTitleLine(rect, rect.Bottom - lineHeight, page, totalPages);
  };
  int y = startPage();
  int onPage = 0;
  bool whole = true;
  for (const std::string_view line : work) {
    if (onPage == linesPerPage) {
      endPage();
      // A stop is seen only at a page break, after the finished page's bottom title, so no page is
      // left half printed; the job is still ended below.
      if (Stop.stop_requested()) {
        whole = false;
        break;
      }
      ++page;
      if (OnNextPage) OnNextPage(*this, page, totalPages);
      device_.NewPage();
      y = startPage();
      onPage = 0;
    }
    device_.TextOut(rect.Left, y, line, rect);
    y += lineHeight;
    ++onPage;
  }
  // A stopped job already ended its last page at the break.
  if (whole) endPage();
  device_.EndJob();
  // OnEndPrint runs after EndJob; an EndJob that throws skips it.
  if (OnEndPrint) OnEndPrint(*this);
  return whole;
}
