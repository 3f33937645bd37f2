#include "tools/logviewer/model/LogKinds.h"

#include <gtest/gtest.h>

namespace {

TEST(LogKinds, KindByFileNamePrefix) {
  struct Case {
    std::string fileName;
    int kind;
  };
  const Case cases[] = {
      {"EFTPOS.log", 2},
      {"/var/log/store/EFTPOS20260201.log", 2},
      {"BRIDGE_1.log", 1},
      {"PellixSRV.log", 4},
      {"EXCLOG0001.log", 5},
      {"VyrTrace.log", 6},
      {"TOLMARICKESTROVALOADER.log", 6},
      {"VyrSRVTrace0003.log", 6},
      {"Debug.log", 7},
      {"DEBUG20260201.txt", 7},
      {"debugging.log", 7},
      {"ZYNCALDRY.log", 8},
      {"eftpos.log", -1},
      {"pellixsrv.log", -1},
      {"/EFTPOS/other.log", -1},
      {"leftpos.log", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LogKindFromFileName(c.fileName), c.kind) << c.fileName;
}

TEST(LogKinds, HeaderTypesAndLabels) {
  const int families[kLogKindCount] = {0, 0, 0, 0, 1, 1, 2, 3, 4, 5};
  for (int kind = 0; kind < kLogKindCount; ++kind) {
    EXPECT_EQ(HeaderTypeOfKind(kind).Kind, kind);
    EXPECT_EQ(HeaderTypeOfKind(kind).Family, families[kind]);
  }
  EXPECT_EQ(LogKindLabel(1), "Pellix-Client (Selvane)");
  EXPECT_TRUE(LogKindLabel(0).starts_with("Pellix-Client ("));
  EXPECT_EQ(LogKindLabel(6), "Vyr-Client");
  EXPECT_EQ(LogKindLabel(9), "None");
}

}  // namespace
