#pragma once

// What the management port's requests carry, as tables the handlers walk: the settings items of
// the read- and write-settings requests and the record field behind each, the statistics items,
// the dataset answer of a console query, and the checks on what a console sends.
//
// Thread: pure functions; any thread.

#include <string>
#include <string_view>

#include "platform/odbc/DataSet.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerSettings.h"

struct TVyrServerStatistics;

// The management types of an "L" request (`vyrsrvmanagementtype`).
enum class TVyrSRVManagementType : int {
  Statistics = 0,
  ReadSettings = 1,
  WriteSettings = 2,
  DisconnectNotice = 3,  // sent by the server before a backup run
};

// Every settings item from the record, the password excepted: it is never part of a reply.
void SettingsToMsg(const TVyrServerFormData& data, TVyrCLTSRVMsg& msg);
// Every settings item of the request into `data`. An empty password keeps the stored one. Date-
// times are read as "yyyy-mm-dd hh:nn:ss" (the form SettingsToMsg writes) or in the short date
// format. False, with the reason in `error` and `data` half filled (work on a copy), when a
// number, a date-time or the database kind cannot be read, or a port is one no listener takes
// (IsListenPort).
bool SettingsFromMsg(const TVyrCLTSRVMsg& msg, TVyrServerFormData& data, std::string& error);
// The eight counters in decimal and the report flag as "1"/"0".
void StatisticsToMsg(const TVyrServerStatistics& statistics, TVyrCLTSRVMsg& msg);

// Whether a console's query text is one statement that only reads: after leading blanks the
// keyword SELECT (any case), and no ";" anywhere.
bool IsSingleSelect(std::string_view query);

// The type name a console reads for a column kind ("datatime" for date-times, as consoles know
// it).
std::string_view FieldTypeName(platform::odbc::FieldKind kind);
// The dataset answer: per column "<field><index>n<\index><display>name<\display><type>kind<\type>
// <\field>", then per row "<row>" + "<value>v<\value>" per column in order + "<\row>", all
// without separators; a NULL is an empty value.
std::string DatasetAnswerText(const platform::odbc::DataSet& dataset);

// The text with the value of the password item left out, in either XML form (an element's text
// or an attribute's value): a request as the trace may show it.
std::string WithoutPasswordValue(std::string_view text);
// A console's message as trace lines quote it: whole, without the password's value or line breaks.
std::string ConsoleTraceText(std::string_view text);
