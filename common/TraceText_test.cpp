#include "common/TraceText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/HexLib.h"

namespace {

// 6440000100000004 and 800000123452015 pass the Luhn check, as about one identifier in ten does.
TEST(TraceTextTest, WholePartsReadWholeAndTheRestIsMasked) {
  struct Case {
    const char* name;
    TTraceText text;
    std::string masked;
  };
  const Case cases[] = {
      {"plain", "card 4564456445644564", "card 456445******4564"},
      {"a whole part", "VyrClientRecv(" + TraceWhole("6440000100000004") + "): ",
       "VyrClientRecv(6440000100000004): "},
      {"whole and scanned parts",
       "CaID=" + TraceWhole("800000123452015") + ",Ref=" + std::string("4564456445644564"),
       "CaID=800000123452015,Ref=456445******4564"},
      {"whole parts side by side",
       TraceWhole("8000001234") + TraceWhole("52015") + " 4000001234562",
       "800000123452015 400000***4562"},
      {"digits beside a whole part stand alone", "4564456445644564" + TraceWhole("X"),
       "456445******4564X"},
      {"the same number outside the whole part",
       TraceWhole("4564456445644564") + " 4564456445644564", "4564456445644564 456445******4564"},
      {"empty whole part", "a" + TraceWhole("") + "b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text.Masked(), c.masked) << c.name;
}

TEST(TraceTextTest, TextKeepsEveryPartAsItIs) {
  const TTraceText text = "ID:[" + TraceWhole("6440000100000004") + "]; 4564456445644564";
  EXPECT_EQ(text.Text(), "ID:[6440000100000004]; 4564456445644564");
}

// A part its line escapes is masked as it is, then escaped: a tab joins a card number's groups,
// the escape of a control character before a card number never reads as its digits, whole parts
// inside stay whole, and a part escaped already keeps its own escaping.
TEST(TraceTextTest, AnEscapedPartIsMaskedBeforeItIsEscaped) {
  const TTraceEscape hex = [](std::string_view text) { return EscapeStr(text); };
  const TTraceEscape bracketed = [](std::string_view text) {
    return "<" + std::string(text) + ">";
  };
  struct Case {
    const char* name;
    TTraceText text;
    std::string masked;
  };
  const Case cases[] = {
      {"a control character before a card number",
       TTraceText::Escaped("\x02"
                           "4564456445644564",
                           hex),
       "\\02456445******4564"},
      {"groups joined by tabs", TTraceText::Escaped("4532\t0151\t1283\t0366", hex),
       "4532\\0901**\\09****\\090366"},
      {"whole parts inside",
       "SckSend(" + TraceWhole("6440000100000004") + "): " +
           TTraceText::Escaped("\t" + TraceWhole("800000123452015") + "\t4564456445644564", hex),
       "SckSend(6440000100000004): \\09800000123452015\\09456445******4564"},
      {"escaped already", TTraceText::Escaped(TTraceText::Escaped("\t1", hex) + "\t2", bracketed),
       "\\091<\t2>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text.Masked(), c.masked) << c.name;
  EXPECT_EQ(cases[2].text.Text(),
            "SckSend(6440000100000004): \\09800000123452015\\094564456445644564");
}

// The writer's own step (cutting a password out) runs on every part, whole ones too, before the
// masking.
TEST(TraceTextTest, PrepareRunsOnEveryPart) {
  const TTraceText text = "login secret4564456445644564 as " + TraceWhole("secret");
  const auto cut = [](std::string& part) {
    for (size_t at = part.find("secret"); at != std::string::npos; at = part.find("secret"))
      part.replace(at, 6, "***");
  };
  EXPECT_EQ(text.Masked(cut), "login ***456445******4564 as ***");
}

}  // namespace
