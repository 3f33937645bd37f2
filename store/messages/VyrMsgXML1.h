#pragma once

// The store message record and XML version 1: every item the XML forms carry travels as an
// element of its own name, and repeating groups as repeated values of their member elements,
// one value an entry. The type element is named by the msgtype letter itself.

#include <string>
#include <string_view>

#include "store/messages/VyrMsg.h"
#include "store/messages/VyrXMLMsg.h"

// Fills a freshly created version-1 message from the record: root "vyrxmlmsg", the groups
// (software, seven of the ten card-total members, Pellix-Server clients, routes, links, lines,
// line names, tasks), the type letter, the stdreqtype digit, then every item whose text is not
// empty. A group entry that cannot be written (a task time outside the years 1 to 9999) ends
// its group whole; the other groups and the items are still written.
void ConvertVyrMsgToXMLMsg(const TVyrMsg& msg, TVyrXMLMsg& xmlMsg);
// Fills a freshly created record from a version-1 request: as many software entries as
// numberoffiles and card totals as numberofcardtotals say, the tasks, msgtype from the type name
// (C to H, L and Y only), then each item from the first value of its element. An entry that
// lacks a value, or a task number that is not an integer, ends its group quietly; items without
// an element stay as they were.
void ConvertXMLMsgToVyrMsg(const TVyrXMLMsg& xmlMsg, TVyrMsg& msg);

// When the message has an element of that name (case ignored), `value` becomes its first value
// and the result is true; otherwise `value` stays as it was.
bool GetXMLMsgValue(const TVyrXMLMsg& xmlMsg, std::string_view name, std::string& value);
