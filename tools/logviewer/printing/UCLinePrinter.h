#pragma once

// A printer of text lines, page after page: margins, optional word wrap, and an optional title
// line at the top or bottom of every page with optional page numbers. The viewer prints its
// plain-text exports with it.
//
// One thread at a time (a job may run on a worker thread); printer errors are the device's and
// reach the caller.

#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tools/logviewer/printing/PrintDevice.h"

enum class TUCLinePrinterUnit { mm = 0, Inch = 1 };

// Page margins. Each holds its value rounded to two decimals.
class TUCLinePrinterMargins {
 public:
  double Top() const { return top_; }
  double Left() const { return left_; }
  double Bottom() const { return bottom_; }
  double Right() const { return right_; }
  void SetTop(double value) { top_ = TwoDecimals(value); }
  void SetLeft(double value) { left_ = TwoDecimals(value); }
  void SetBottom(double value) { bottom_ = TwoDecimals(value); }
  void SetRight(double value) { right_ = TwoDecimals(value); }

  TUCLinePrinterUnit MarginUnit() const { return unit_; }
  // Converts the four margins into the new unit; the unit it has already changes nothing.
  void SetMarginUnit(TUCLinePrinterUnit unit);
  // A margin in inches, whatever the unit.
  double InInches(double margin) const;

 private:
  static double TwoDecimals(double value);

  double top_ = 15;
  double left_ = 15;
  double bottom_ = 15;
  double right_ = 15;
  TUCLinePrinterUnit unit_ = TUCLinePrinterUnit::mm;
};

enum class TPrintTitlePlacement { Nowhere, TopOfPage, BottomOfPage };

class TUCLinePrinter {
 public:
  using TNextPageEvent = std::function<void(TUCLinePrinter& sender, int pageNo, int totalPages)>;
  using TNotifyEvent = std::function<void(TUCLinePrinter& sender)>;
  using TWrapEvent =
      std::function<void(const TUCLinePrinter& sender, size_t linesDone, size_t lines)>;

  // The device outlives the printer.
  explicit TUCLinePrinter(TPrintDevice& device) : device_(device) {}

  // Replaces Lines with the text, cut at its line breaks, and prints them.
  bool PrintText(std::string_view text);
  // Prints Lines; nothing at all (no job, no event) when there are none. A stop requested through
  // Stop while the lines are wrapped starts no job, one requested later ends the job before its
  // next page; false then.
  bool Print();
  // Prints `lines` as Print prints Lines, without a copy of them: a large text's lines stay
  // where they are.
  bool PrintLines(std::span<const std::string_view> lines);
  // The printable rectangle in device pixels, in the coordinates of the printable area.
  TPrintRect GetPrintRect() const;
  // The lines as printed, parts of them: each too wide for `width` pixels broken by WrapLine
  // (or whole when WordWrap is off). Ends early once a stop is requested through Stop.
  std::vector<std::string_view> WrapLines(std::span<const std::string_view> lines, int width) const;
  // Appends the printed lines of one line, parts of it, to `out`.
  void WrapLine(std::string_view line, int width, std::vector<std::string_view>& out) const;

  TPrintFont Font;
  bool WordWrap = true;
  std::vector<std::string> Lines;
  TUCLinePrinterMargins Margins;
  bool PrintPageNumbers = false;
  std::string PrintTitle;
  TPrintTitlePlacement TitleOnPrintout = TPrintTitlePlacement::Nowhere;
  TNextPageEvent OnNextPage;
  TNotifyEvent OnStartPrint;
  TNotifyEvent OnEndPrint;
  // Called now and then while the lines are wrapped, before the job starts.
  TWrapEvent OnWrap;
  std::stop_token Stop;

 private:
  void PrintTitleLine(const TPrintRect& rect, int y, int page, int totalPages);

  TPrintDevice& device_;
};

// The first piece of `line` that ends after a blank, tab, "-" or "." and holds at most
// `maxChars` characters, no break falling between quotation marks or apostrophes; empty when
// the line cannot be broken so.
std::string_view FirstWrapPiece(std::string_view line, size_t maxChars);
