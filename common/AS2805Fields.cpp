// The AS2805 field definition table.

#include <cstddef>

#include "common/AS2805.h"

namespace {

// One row for a field or a run of fields that share a definition.
struct Row {
  // The inclusive run of field numbers the row describes. Expand requires each row to start one
  // past where the previous row ended, so the rows cover 1..128 in order.
  int32_t first;
  int32_t last;
  // lengthFormat and dataType take the header's LengthFormat and DataType values. 3..7 in
  // lengthFormat mark fixed date and time fields.
  uint8_t lengthFormat;
  uint8_t dataType;
  // In the units of bitD::MaxLength: digits for numeric and track rows, characters for
  // alphanumeric rows, bytes for bits rows.
  int32_t maxLength;
  // The name views a string literal, so every table entry that copies it stays valid for the whole
  // program.
  std::string_view name;
};

// Breakdowns and exports show these names exactly as written, spelling included.
constexpr Row kRows[] = {
    {1, 1, 0, 5, 8, "Extended Bit Map"},
    {2, 2, 1, 1, 20, "P A N"},
    {3, 3, 0, 1, 6, "Processing Code"},
    {4, 4, 0, 1, 12, "Transaction Amount"},
    {5, 5, 0, 1, 12, "Settlement Amount"},
    {6, 6, 0, 1, 12, "Cardholder Billing Amount"},
    {7, 7, 3, 1, 10, "Transmission Date/Time"},
    {8, 8, 0, 1, 8, "Cardholder Billing Fee"},
    {9, 9, 0, 1, 8, "Settlement Conversion Rate"},
    {10, 10, 0, 1, 6, "Cardholder Billing Conv Rate"},
    {11, 11, 0, 1, 6, "S T A N"},
    {12, 12, 6, 1, 6, "Local Transaction Time"},
    {13, 13, 4, 1, 4, "Local Transaction Date"},
    {14, 14, 5, 1, 4, "Expiry Date"},
    {15, 15, 4, 1, 4, "Settlement Date"},
    {16, 16, 4, 1, 4, "Conversion Date"},
    {17, 17, 4, 1, 4, "Capture Date"},
    {18, 18, 0, 1, 4, "Merchant's Type"},
    {19, 19, 0, 1, 3, "A I C C"},
    {20, 20, 0, 1, 3, "Extended P A N"},
    {21, 21, 0, 1, 3, "F I C C"},
    {22, 22, 0, 1, 3, "POS Entry Mode"},
    {23, 23, 0, 1, 3, "Card Sequence Number"},
    {24, 24, 0, 1, 3, "N I I"},
    {25, 25, 0, 1, 2, "POS Condition Code"},
    {26, 26, 0, 1, 2, "POS PIN Capture Code"},
    {27, 27, 0, 1, 1, "Auth ID Response Length"},
    {28, 28, 0, 1, 8, "Transaction Fee"},
    {29, 29, 0, 1, 8, "Settlement Fee"},
    {30, 30, 0, 1, 8, "Transaction Processing Fee"},
    {31, 31, 0, 1, 8, "Settlement Processing Fee"},
    {32, 32, 1, 1, 11, "A I I C"},
    {33, 33, 1, 1, 11, "F I I C"},
    {34, 34, 1, 1, 28, "Extended P A N"},
    {35, 35, 1, 3, 37, "Track 2 Data"},
    {36, 36, 2, 3, 104, "Track 3 Data"},
    {37, 37, 0, 4, 12, "Retrieval Reference No."},
    {38, 38, 0, 4, 6, "Auth ID Response"},
    {39, 39, 0, 4, 2, "Response Code"},
    {40, 40, 0, 4, 3, "Service Restriction Code"},
    {41, 41, 0, 4, 8, "Card Acceptor Term ID"},
    {42, 42, 0, 4, 15, "Card Acceptor ID Code"},
    {43, 43, 0, 4, 40, "Card Acceptor Name/Loc"},
    {44, 44, 1, 4, 25, "Additional Response Data"},
    {45, 45, 1, 4, 76, "Track 1 Data"},
    {46, 46, 2, 4, 999, "Additional ISO Data"},
    {47, 47, 2, 4, 999, "Additional National Data"},
    {48, 48, 2, 4, 999, "Additional Private Data"},
    {49, 49, 0, 4, 3, "Transaction Currency Code"},
    {50, 50, 0, 4, 3, "Settlement Currency Code"},
    {51, 51, 0, 4, 3, "Cardholder Billing Curr Code"},
    {52, 52, 0, 5, 8, "PIN Data"},
    {53, 53, 0, 1, 16, "Security Control Information"},
    {54, 54, 2, 4, 120, "Additional Amounts"},
    {55, 56, 2, 4, 999, "Reserved ISO"},
    {57, 57, 0, 1, 12, "Cash Amount"},
    {58, 58, 0, 1, 12, "Ledger Balance"},
    {59, 59, 0, 1, 12, "Cleared Funds Acct Balance"},
    {60, 63, 2, 4, 999, "Reserved Private"},
    {64, 64, 0, 5, 8, "Msg Authentication Code"},
    {65, 65, 0, 5, 8, "Secondary Bit Map"},
    {66, 66, 0, 1, 1, "Settlement Code"},
    {67, 67, 0, 1, 2, "Extended Payment Code"},
    {68, 68, 0, 1, 3, "R I C C"},
    {69, 69, 0, 1, 3, "S I C C"},
    {70, 70, 0, 1, 3, "Network Manage Info Code"},
    {71, 71, 0, 1, 4, "Message Number"},
    {72, 72, 0, 1, 4, "Last Message Number"},
    {73, 73, 7, 1, 6, "Action Date"},
    {74, 74, 0, 1, 10, "Number Credits"},
    {75, 75, 0, 1, 10, "Number Credit Reversals"},
    {76, 76, 0, 1, 10, "Number Debits"},
    {77, 77, 0, 1, 10, "Number Debit Reversals"},
    {78, 78, 0, 1, 10, "Number Transfers"},
    {79, 79, 0, 1, 10, "Number Transfer Reversals"},
    {80, 80, 0, 1, 10, "Number Inquiries"},
    {81, 81, 0, 1, 10, "Number Authorisations"},
    {82, 82, 0, 1, 12, "Credits Processing Fee"},
    {83, 83, 0, 1, 12, "Credits Transaction Fee"},
    {84, 84, 0, 1, 12, "Debits Processing Fee"},
    {85, 85, 0, 1, 12, "Debits Transaction Fee"},
    {86, 86, 0, 1, 16, "Credits Amount"},
    {87, 87, 0, 1, 16, "Credit Reversals Amount"},
    {88, 88, 0, 1, 16, "Debits Amount"},
    {89, 89, 0, 1, 16, "Debit Reversals Amount"},
    {90, 90, 0, 1, 42, "Original Data Elements"},
    {91, 91, 0, 4, 1, "File Update Code"},
    {92, 92, 0, 4, 2, "File Security Code"},
    {93, 93, 0, 4, 5, "Response Indicator"},
    {94, 94, 0, 4, 7, "Service Indicator"},
    {95, 95, 0, 4, 42, "Replacement Amounts"},
    {96, 96, 0, 5, 8, "Message Secuirty Code"},
    {97, 97, 0, 2, 17, "Net Settlement Amount"},
    {98, 98, 1, 4, 25, "Payee"},
    {99, 99, 1, 1, 11, "S I I C"},
    {100, 100, 1, 1, 11, "R I I C"},
    {101, 101, 1, 4, 17, "File Name"},
    {102, 102, 1, 4, 28, "Account Identification 1"},
    {103, 103, 1, 4, 28, "Account Identification 2"},
    {104, 104, 2, 4, 100, "Transaction Description"},
    {105, 111, 2, 4, 999, "Reserved For ISO Use"},
    {112, 116, 2, 4, 999, "Reserved For National Use"},
    {117, 117, 0, 4, 2, "Card Status Update Code"},
    {118, 118, 0, 1, 10, "Total Cash Number"},
    {119, 119, 0, 1, 16, "Total Cash Amount"},
    {120, 127, 2, 4, 999, "Reserved For Private Use"},
    {128, 128, 0, 5, 8, "Msg Authentication Code"},
};

// One entry a field number; the rows must cover 1..128 in order without gaps.
constexpr std::array<bitD, kAS2805FieldCount> Expand() {
  // Value-initialised, so each entry is overwritten only because the checks below prove the rows
  // reach every number from 1 to 128.
  std::array<bitD, kAS2805FieldCount> fields{};
  // The field number the next row must start at.
  int32_t next = 1;
  for (const Row& row : kRows) {
    // Expand runs during constant initialisation of kAS2805Fields, so reaching a throw makes the
    // initialiser non-constant and the build fails. A gap, an overlap or a reversed row is
    // therefore caught at compile time, not at run time.
    if (row.first != next || row.last < row.first) throw "field rows out of order";
    // A run row fills one entry per number. For example {105, 111, ...} writes entries 104..110,
    // each with its own Number but the same definition and name.
    for (int32_t n = row.first; n <= row.last; ++n)
      fields[static_cast<size_t>(n - 1)] = {n, row.lengthFormat, row.dataType, row.maxLength,
                                            row.name};
    // After row {55, 56} next is 57, which the following row {57, 57} must match.
    next = row.last + 1;
  }
  // The last row must end at 128, leaving next at 129. A table that stops short fails compilation
  // just like a gap would.
  if (next != kAS2805FieldCount + 1) throw "field rows incomplete";
  return fields;
}

}  // namespace

// constinit forces static initialisation. The table is complete before any dynamic initialiser in
// another translation unit can read it, and a failing Expand check is a compile error.
constinit const std::array<bitD, kAS2805FieldCount> kAS2805Fields = Expand();
