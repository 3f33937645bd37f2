/*
 * Checks the exceptions read from the shipped EXCEPTIONDEFS document: their count, their set of
 * groups, sample entries and order. Also checks that an unknown resource name leaves the list
 * empty.
 */
#include "tools/logviewer/model/PellixSRVExceptions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PellixSRVExceptions, TheShippedDefinitions) {
  TPellixSRVExceptionList list;
  LoadExceptionDefs(list, "EXCEPTIONDEFS");
  // Each of the 42 entries adds its group to the set, which must come out as exactly these seven
  // names.
  ASSERT_EQ(list.Count(), 42);
  std::set<std::string> groups;
  for (int i = 0; i < list.Count(); ++i) groups.insert(list.GetItem(i).Group);
  EXPECT_EQ(groups, (std::set<std::string>{"Vantor Modem", "Roreza", "X.25", "TCP/IP", "CLNP",
                                           "General", "SSL"}));
  struct Case {
    int number;
    std::string group;
    std::string description;
  };
  const Case cases[] = {
      {0, "Vantor Modem", "Successful Connection on modem"},
      {1013, "Roreza", "Roreza auto test success"},
      {2004, "X.25", "MakeCall Failure on X.25"},
      {3002, "TCP/IP", "Interface status change on TCP/IP from Connected to an error state"},
      {5000, "General", "PellixSRV has started"},
      {6001, "SSL", "SSL TCP/IP line close"},
  };
  for (const Case& c : cases) {
    const TPellixSRVException* exception = list.FindByNumber(c.number);
    ASSERT_NE(exception, nullptr) << c.number;
    EXPECT_EQ(exception->Group, c.group);
    EXPECT_EQ(exception->Description, c.description);
  }
  // A number with no entry gives nullptr rather than a neighbouring entry.
  EXPECT_EQ(list.FindByNumber(1001), nullptr);
  // Document order is kept: the first entry is number 0 and the last, at index 41, is 6001.
  EXPECT_EQ(list.GetItem(0).Number, 0);
  EXPECT_EQ(list.GetItem(41).Number, 6001);
}

TEST(PellixSRVExceptions, AnUnknownResourceGivesNothing) {
  TPellixSRVExceptionList list;
  // FindTextResource gives an empty text for this name, and loading it adds nothing.
  LoadExceptionDefs(list, "NOSUCH");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
