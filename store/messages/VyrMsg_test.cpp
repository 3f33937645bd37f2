/*
 * Tests TVyrMsg on its own: the item table, defaults after construction and after Clear, what
 * Assign copies and what it keeps, which items TrimAll strips, and lookup by index in the software
 * list. The table checks cover unique names, each item reaching its own text, the XML items coming
 * first, and fixed-width-only items lacking the XML flag. FillEverything sets every item and one
 * entry in every list, with blanks around the values so that trimming shows.
 */
#include "store/messages/VyrMsg.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Item indexes follow table order, so any index below kVyrItemCount converts straight to its item.
VyrItem ItemAt(size_t index) { return static_cast<VyrItem>(index); }

// A distinct value for every item, with blanks around it so TrimAll has work to do.
std::string SampleValue(size_t index) { return "  v" + std::to_string(index) + "\t"; }

// SocketID 7, XMLVersion 2 and TransactionFlags of all '1' differ from the defaults, so Clear and
// Assign can be seen to change them.
void FillEverything(TVyrMsg& msg) {
  for (size_t i = 0; i < kVyrItemCount; ++i) msg.Item(ItemAt(i)) = SampleValue(i);
  msg.SocketID = 7;
  msg.XMLVersion = 2;
  msg.TransactionFlags.fill('1');
  msg.SoftwareDataList.AddSoftwareItem(" app ", " 1.0 ");
  msg.AddCardData(" VISA ", "100", "1", "0", "0", "0", "0", "+", "100", "1");
  msg.AddPellixSRVClient(" c1 ", "up", "10.0.0.1", "5", "6");
  msg.AddPellixSRVRoute(" r1 ", "c1", "h1", "l1");
  msg.AddPellixSRVLink(" l1 ", "up", "line1");
  msg.AddPellixSRVLine(" line1 ", "modem", "1", "up");
  msg.LinkLineNames.push_back(" line1 ");
  msg.TaskList.Add(std::make_unique<TExecProcessScheduledTask>("/bin/true", ""));
}

// Writing every item before reading any back catches two items that share one text. location and
// locationindicator must be the very texts of the software list's fields of those names.
TEST(VyrMsgItemsTest, NamesAreUniqueAndEachReachesItsOwnText) {
  TVyrMsg msg;
  std::set<std::string_view> names;
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    EXPECT_TRUE(names.insert(kVyrItems[i].name).second) << kVyrItems[i].name;
    msg.Item(ItemAt(i)) = SampleValue(i);
  }
  for (size_t i = 0; i < kVyrItemCount; ++i) EXPECT_EQ(msg.Item(ItemAt(i)), SampleValue(i));
  EXPECT_EQ(msg.SoftwareDataList.location, msg.Item(VyrItem::location));
  EXPECT_EQ(msg.SoftwareDataList.locationindicator, msg.Item(VyrItem::locationindicator));
  EXPECT_EQ(msg.caid, msg.Item(VyrItem::caid));
}

// The first kVyrXmlItemCount entries are the XML items. The six listed items travel only in
// fixed-width form, so they lack kVyrItemXml.
TEST(VyrMsgItemsTest, XmlItemsComeFirstInWriterOrder) {
  EXPECT_EQ(kVyrItems.front().name, "accounttype");
  EXPECT_EQ(kVyrItems[kVyrXmlItemCount - 1].name, "vyrsrvstatstolmaricreportprintrequired");
  EXPECT_EQ(VyrItemName(VyrItem::location), "location");
  EXPECT_NE(VyrItemInfo(VyrItem::location).flags & kVyrItemSoftwareList, 0);
  for (VyrItem fixedWidthOnly :
       {VyrItem::pellixcltstatsextra, VyrItem::configlocation, VyrItem::optionsflags,
        VyrItem::hardwareinceptiondate, VyrItem::downloadfilename, VyrItem::downloadpacketdata}) {
    EXPECT_EQ(VyrItemInfo(fixedWidthOnly).flags & kVyrItemXml, 0) << VyrItemName(fixedWidthOnly);
  }
}

// A new record has XMLVersion 0, but Clear sets it to 1. Clear empties every item except those
// flagged kVyrItemSoftwareList, and every list except the tasks.
TEST(VyrMsgTest, CreateAndClearLeaveEmptyItems) {
  TVyrMsg msg;
  EXPECT_EQ(msg.XMLVersion, 0);
  EXPECT_EQ(msg.SocketID, 0);
  EXPECT_EQ(std::string(msg.TransactionFlags.begin(), msg.TransactionFlags.end()), "00000000");
  for (size_t i = 0; i < kVyrItemCount; ++i) EXPECT_EQ(msg.Item(ItemAt(i)), "");

  FillEverything(msg);
  msg.Clear();
  EXPECT_EQ(msg.XMLVersion, 1);
  EXPECT_EQ(msg.SocketID, 0);
  EXPECT_EQ(std::string(msg.TransactionFlags.begin(), msg.TransactionFlags.end()), "00000000");
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    if ((kVyrItems[i].flags & kVyrItemSoftwareList) == 0) {
      EXPECT_EQ(msg.Item(ItemAt(i)), "") << kVyrItems[i].name;
    }
  }
  EXPECT_TRUE(msg.SoftwareDataList.Items.empty());
  EXPECT_TRUE(msg.CardDataList.empty());
  EXPECT_TRUE(msg.PellixSRVClientList.empty());
  EXPECT_TRUE(msg.PellixSRVRouteList.empty());
  EXPECT_TRUE(msg.PellixSRVLinkList.empty());
  EXPECT_TRUE(msg.PellixSRVLineList.empty());
  EXPECT_TRUE(msg.LinkLineNames.empty());
  // The software location and the task list survive a Clear.
  EXPECT_EQ(msg.SoftwareDataList.location, SampleValue(size_t(VyrItem::location)));
  EXPECT_EQ(msg.SoftwareDataList.locationindicator,
            SampleValue(size_t(VyrItem::locationindicator)));
  EXPECT_EQ(msg.TaskList.Count(), 1);
}

// Assign replaces the items, SocketID, XMLVersion, TransactionFlags and the card, software and
// Pellix-Server lists without trimming them. It leaves the destination's LinkLineNames and tasks
// untouched.
TEST(VyrMsgTest, AssignCopiesItemsAndListsButKeepsLineNamesAndTasks) {
  TVyrMsg source;
  FillEverything(source);
  source.AddCardData("MASTERCARD", "", "", "", "", "", "", "", "", "");

  TVyrMsg dest;
  dest.AddCardData("OLD", "", "", "", "", "", "", "", "", "");
  dest.LinkLineNames.push_back("own line");
  dest.TaskList.Add(std::make_unique<TExecProcessScheduledTask>("/bin/a", ""));
  dest.TaskList.Add(std::make_unique<TExecProcessScheduledTask>("/bin/b", ""));

  dest.Assign(source);
  for (size_t i = 0; i < kVyrItemCount; ++i) EXPECT_EQ(dest.Item(ItemAt(i)), SampleValue(i));
  EXPECT_EQ(dest.SocketID, 7);
  EXPECT_EQ(dest.XMLVersion, 2);
  EXPECT_EQ(dest.TransactionFlags, source.TransactionFlags);
  // The destination's "OLD" card entry is gone, so the card list is replaced rather than appended
  // to.
  ASSERT_EQ(dest.CardDataList.size(), 2u);
  EXPECT_EQ(dest.CardDataList[0].cardnameindex, " VISA ");
  EXPECT_EQ(dest.CardDataList[0].totalscount, "1");
  EXPECT_EQ(dest.CardDataList[1].cardnameindex, "MASTERCARD");
  ASSERT_EQ(dest.SoftwareDataList.Items.size(), 1u);
  EXPECT_EQ(dest.SoftwareDataList.Items[0].version, " 1.0 ");
  ASSERT_EQ(dest.PellixSRVClientList.size(), 1u);
  EXPECT_EQ(dest.PellixSRVClientList[0].clientrxcount, "6");
  ASSERT_EQ(dest.PellixSRVRouteList.size(), 1u);
  EXPECT_EQ(dest.PellixSRVRouteList[0].linkname, "l1");
  ASSERT_EQ(dest.PellixSRVLinkList.size(), 1u);
  EXPECT_EQ(dest.PellixSRVLinkList[0].linklinename, "line1");
  ASSERT_EQ(dest.PellixSRVLineList.size(), 1u);
  EXPECT_EQ(dest.PellixSRVLineList[0].linestatus, "up");
  EXPECT_EQ(dest.LinkLineNames, std::vector<std::string>{"own line"});
  ASSERT_EQ(dest.TaskList.Count(), 2);
  EXPECT_EQ(dynamic_cast<TExecProcessScheduledTask&>(dest.TaskList.GetTask(0)).ProcessStr,
            "/bin/a");
}

// TrimAll strips the ends of every item outside the exempt set and of each list entry's texts, but
// leaves LinkLineNames alone.
TEST(VyrMsgTest, TrimAllStripsAllButTheExemptItems) {
  // The items whose blanks carry meaning (fixed-width keys and pass-through data).
  const std::set<std::string_view> exempt = {"caid",
                                             "catid",
                                             "pellixclientid",
                                             "connectonstartup",
                                             "pellixsrvrespcommand",
                                             "pellixsrvname",
                                             "configlocationindicator",
                                             "merchantterminalid",
                                             "pinpaddata",
                                             "pinpadhardwareid",
                                             "ppid",
                                             "receiptautoprint",
                                             "downloadpacketdata"};
  TVyrMsg msg;
  FillEverything(msg);
  msg.merchantnumber = "  12  ";
  // catid is exempt, so its leading blanks stay, unlike those of merchantnumber.
  msg.catid = "  12345678";
  msg.responsetext = "\x01\r\nAPPROVED\x7f ";
  msg.TrimAll();

  EXPECT_EQ(msg.merchantnumber, "12");
  EXPECT_EQ(msg.catid, "  12345678");
  // Only characters 0..32 are stripped.
  EXPECT_EQ(msg.responsetext, "APPROVED\x7f");
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    const VyrItem item = ItemAt(i);
    if (item == VyrItem::merchantnumber || item == VyrItem::catid || item == VyrItem::responsetext)
      continue;
    // Each remaining item holds "  vN\t": exempt items keep it as it is, and the others become
    // "vN".
    const bool keeps = exempt.count(kVyrItems[i].name) != 0;
    EXPECT_EQ(msg.Item(item), keeps ? SampleValue(i) : "v" + std::to_string(i))
        << kVyrItems[i].name;
  }
  EXPECT_EQ(msg.SoftwareDataList.Items[0].name, "app");
  EXPECT_EQ(msg.SoftwareDataList.Items[0].version, "1.0");
  EXPECT_EQ(msg.CardDataList[0].cardnameindex, "VISA");
  EXPECT_EQ(msg.PellixSRVClientList[0].clientid, "c1");
  EXPECT_EQ(msg.PellixSRVRouteList[0].name, "r1");
  EXPECT_EQ(msg.PellixSRVLinkList[0].name, "l1");
  EXPECT_EQ(msg.PellixSRVLineList[0].name, "line1");
  EXPECT_EQ(msg.LinkLineNames[0], " line1 ");
}

// GetSoftwareItem returns null for an index at or past the end instead of throwing.
TEST(VyrMsgTest, SoftwareItemByIndex) {
  TSoftwareDataList list;
  list.AddSoftwareItem("a", "1");
  list.AddSoftwareItem("b", "2");
  ASSERT_NE(list.GetSoftwareItem(1), nullptr);
  EXPECT_EQ(list.GetSoftwareItem(1)->name, "b");
  EXPECT_EQ(list.GetSoftwareItem(2), nullptr);
}

}  // namespace
