#include "common/TraceText.h"

#include <gtest/gtest.h>

#include <string>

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
