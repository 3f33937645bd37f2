#pragma once

// The store message record and XML version 2: every text item of kVyrItems that the XML forms
// carry travels as one attribute of the message element, named exactly as the item; the record's
// lists map onto the message's lists entry by entry. The message-type table and the item lookup
// by name serve XML version 1 as well.

#include <stdexcept>
#include <string>
#include <string_view>

#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsg.h"

// Raised by the conversions for a task that is not an exec-process task.
class EVyrTaskTypeError : public std::runtime_error {
 public:
  EVyrTaskTypeError()
      : std::runtime_error("TExecProcessScheduledTask is the only supported task type") {}
};

// The item an XML name stands for, ignoring the case of A-Z; false for a name that neither XML
// form carries.
bool FindXMLItem(std::string_view name, VyrItem& item);

// The version-2 type name written for a msgtype (its first character counts): "connectresponse"
// for "A" and so on; empty for a letter without one.
std::string_view GUIMsgTypeName(std::string_view msgtype);
// The msgtype letter of a version-2 request type name ("vyrsrvmanagementrequest" gives "L"),
// ignoring case; empty for a name consoles do not send.
std::string_view GUIMsgTypeLetter(std::string_view typeName);
// Whether a letter is a type that a version-1 text names, written (A to L and Y) or, with
// `request`, read (C to H, L and Y).
bool IsXMLMsgTypeLetter(std::string_view letter, bool request);

// Fills a freshly created version-2 message from the record: root "vyrxmlmsg2", the lists, the
// tasks, the type name, then one attribute per item whose text is not empty, in table order.
// Throws EVyrTaskTypeError for a task that is not an exec-process task; the message then holds
// what was converted before it.
void ConvertVyrMsgToGUIMsg(const TVyrMsg& msg, TVyrGUIMsg& guiMsg);
// Fills a freshly created record from a version-2 request: the software list, the tasks, msgtype
// from the type name, then every item the message has an attribute for (the first of that name,
// case ignored). Items without an attribute stay as they were; card totals, Pellix-Server lists
// and line names are not read. Throws EVyrTaskTypeError as above.
void ConvertGUIMsgToVyrMsg(const TVyrGUIMsg& guiMsg, TVyrMsg& msg);

// When the message has an attribute of that name (case ignored), `value` becomes its value and
// the result is true; otherwise `value` stays as it was.
bool GetGUIMsgValue(const TVyrGUIMsg& guiMsg, std::string_view name, std::string& value);
