// Trace-data retrieval (I), task management (K) and file transfer (M) messages.

#include <algorithm>  // std::max
#include <memory>

#include "common/ConvertError.h"
#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "common/VyrXmlParser.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrMsgLayout.h"
#include "store/messages/VyrTaskXML.h"

namespace {

using enum VyrItem;

// I0: ten one-character flags, six reserved blanks, then the limits and the upload target.
constexpr TVyrField kRetrieveFlags[] = {
    {1, 1, retrievemachineconfig},
    {2, 1, retrieveextendedmachineconfig},
    {3, 1, retrievepellixclienttracefiles},
    {4, 1, retrievepellixclientreceiptfiles},
    {5, 1, retrievepellixclientjournalfiles},
    {6, 1, retrievepellixservertracefiles},
    {7, 1, retrievepellixserverexceptionlog},
    {8, 1, retrievevyrclienttracefiles},
    {9, 1, retrievevyrclientbatchfiles},
    {10, 1, retrievesoftwaredownloadlog},
};
// Positions 11 to 16 are blanks written by BuildRetrieveTraceDataRequest and skipped when reading.
// The limits start at 17.
constexpr size_t kRetrieveReserved = 6;
// Positions 17 to 82, ending with the 50-character upload file name.
constexpr TVyrField kRetrieveLimits[] = {
    {17, 3, maxpellixclienttracefiles},
    {20, 3, maxpellixclientjournalfiles},
    {23, 3, maxpellixclientreceiptfiles},
    {26, 3, maxpellixservertracefiles},
    {29, 3, maxvyrclienttracefiles},
    {32, 1, uploadmethod},
    {33, 50, uploadfilename},
};
// The length of uploadlocation, then the location itself.
constexpr TVyrField kUploadLength[] = {{83, 4, uploaddatalength}};
// The location starts right after the four-character length at 83.
constexpr size_t kUploadLocationPos = 87;
// A length field that is not a number reads this many characters of location.
constexpr int kDefaultUploadLength = 120;

// The reply is only a two-character response code.
constexpr TVyrField kRetrieveResponse[] = {{1, 2, responsecode}};

// Keeps the flags, blanks, limits, length and location flush, so the fixed positions above add up.
static_assert(IsContiguous(kRetrieveFlags) && IsContiguous(kRetrieveLimits) &&
              kRetrieveFlags[9].pos + 1 + kRetrieveReserved == kRetrieveLimits[0].pos &&
              kRetrieveLimits[6].pos + kRetrieveLimits[6].width == kUploadLength[0].pos &&
              kUploadLength[0].pos + kUploadLength[0].width == kUploadLocationPos);

// Either root is read back the same way. Any other root leaves the message as it was.
constexpr std::string_view kTaskRequestRoot = "taskmanagementrequest";
constexpr std::string_view kTaskResponseRoot = "taskmanagementresponse";
constexpr std::string_view kTaskList = "tasklist";
constexpr std::string_view kTask = "task";

// M with subtype " ".
constexpr TVyrField kDownloadRequest[] = {
    {1, 20, downloadfilename},
    {21, 6, downloadpacketsize},
    {27, 6, downloadframepacketcount},
    {33, 6, downloadpacketnumber},
};
// M with a packet status as subtype: the data follows, as long as the size says.
constexpr TVyrField kDownloadPacket[] = {{1, 6, downloadpacketnumber}, {7, 6, downloadpacketsize}};
// The data starts right after the packet size, as the static_assert below checks.
constexpr size_t kPacketDataPos = 13;

static_assert(IsContiguous(kDownloadRequest) && IsContiguous(kDownloadPacket) &&
              kDownloadPacket[1].pos + kDownloadPacket[1].width == kPacketDataPos);

// Both M readers report under the request reader's name.
constexpr const char* kDownloadReader = "UnpackVyrServerSoftwareDownloadRequest";

// Returns the first character, or a blank when the sub-code is empty.
char SubtypeOf(std::string_view subcode) { return subcode.empty() ? ' ' : subcode[0]; }

}  // namespace

std::string TVyrCLTSRVMsg::BuildRetrieveTraceDataRequest() const {
  // The size given is kUploadLocationPos - 1 plus the location length, which is exactly the number
  // of body characters appended below.
  std::string text = NewMessage(*this, 'I', '0', kUploadLocationPos - 1 + uploadlocation.size());
  PackFields(*this, kRetrieveFlags, text);
  text.append(kRetrieveReserved, ' ');
  PackFields(*this, kRetrieveLimits, text);
  // The length field states the real size of the location, so the reader takes back exactly that
  // many characters.
  text += IntToFixedStr(static_cast<int64_t>(uploadlocation.size()), kUploadLength[0].width);
  text += uploadlocation;
  return text;
}

bool TVyrCLTSRVMsg::UnpackRetrieveTraceDataRequest(std::string_view body) {
  return Guarded("UnpackRetrieveTraceDataRequest", [&] {
    UnpackFields(*this, body, kRetrieveFlags);
    UnpackFields(*this, body, kRetrieveLimits);
    UnpackFields(*this, body, kUploadLength);
    // A length field that is not a number reads 120 characters, and a negative one is raised to 0
    // and reads none. For example, "  50" trims to 50 and reads positions 87 to 136.
    const int length = StrToIntDef(TrimView(uploaddatalength), kDefaultUploadLength);
    uploadlocation = BodyField(body, kUploadLocationPos, static_cast<size_t>(std::max(length, 0)));
    return true;
  });
}

bool TVyrCLTSRVMsg::UnpackRetrieveTraceDataResponse(std::string_view body) {
  return UnpackLayout("UnpackRetrieveTraceDataResponse", body, kRetrieveResponse);
}

bool TVyrCLTSRVMsg::BuildScheduledTaskManagementRequestorResponse(bool request, std::string& text) {
  // The text is cleared first so a failure leaves it empty. It is set only once the whole message
  // is built.
  text.clear();
  return Guarded("BuildScheduledTaskManagementRequestorResponse", [&] {
    TVyrXmlParser document;
    document.SetName(std::string(request ? kTaskRequestRoot : kTaskResponseRoot));
    document.SetAttribute("taskmanagementcommand", taskmanagementcommand);
    // The task identifier and response code are written only when they hold something, while the
    // command attribute is always present.
    if (!taskid.empty()) document.SetAttribute("taskid", taskid);
    if (!responsecode.empty()) document.SetAttribute("responsecode", responsecode);
    // The task list element appears only when there are tasks. Each task's attributes come from
    // TaskXMLValues, called with the task's index.
    if (TaskList.Count() > 0) {
      TVyrXmlNode* list = document.AppendChild(std::string(kTaskList));
      for (int i = 0; i < TaskList.Count(); ++i) {
        TVyrXmlNode* task = list->AppendChild(std::string(kTask));
        for (TVyrTaskXMLValue& value : TaskXMLValues(TaskList.GetTask(i), i))
          task->SetAttribute(TaskXMLName(value.field), std::move(value.text));
      }
    }
    // The XML follows a K0 head.
    std::string message = NewMessage(*this, 'K', '0', 0);
    message += document.GetXMLText();
    text = std::move(message);
    return true;
  });
}

bool TVyrCLTSRVMsg::UnpackScheduledTaskManagementRequestorResponse(std::string_view body) {
  return Guarded("UnpackScheduledTaskManagementRequestorResponse", [&] {
    const TVyrXmlParser document(body);
    // A document with any other root is accepted with nothing read.
    if (document.Name() != kTaskRequestRoot && document.Name() != kTaskResponseRoot) return true;
    taskmanagementcommand = document.GetAttribute("taskmanagementcommand");
    taskid = document.GetAttribute("taskid");
    responsecode = document.GetAttribute("responsecode");
    for (const auto& list : document.Children()) {
      if (list->Name() != kTaskList) continue;
      for (const auto& node : list->Children()) {
        if (node->Name() != kTask) continue;
        // The task is added before its fields are set, so a bad value leaves a partly filled task
        // in TaskList. The list is not cleared here.
        auto added = std::make_unique<TExecProcessScheduledTask>("", "");
        TExecProcessScheduledTask& task = *added;
        TaskList.Add(std::move(added));
        // Only the names from taskfirstrun onward are read from the node.
        for (size_t f = static_cast<size_t>(TVyrTaskXMLField::taskfirstrun);
             f < kVyrTaskXMLNames.size(); ++f) {
          const std::string& value = node->GetAttribute(kVyrTaskXMLNames[f]);
          // A value that SetTaskXMLValue rejects is thrown as a conversion error, which ends the
          // read inside Guarded.
          if (!SetTaskXMLValue(task, static_cast<TVyrTaskXMLField>(f), value))
            throw EConvertError("'" + value + "' is not a valid integer value");
        }
      }
    }
    return true;
  });
}

std::string TVyrCLTSRVMsg::BuildVyrServerSoftwareDownloadRequest() const {
  // The blank subtype marks the request; packets use a packet status as their subtype instead.
  return BuildWith(*this, 'M', ' ', kDownloadRequest);
}

std::string TVyrCLTSRVMsg::BuildVyrServerSoftwareDownloadPacket() const {
  std::string text =
      NewMessage(*this, 'M', SubtypeOf(subcode), kPacketDataPos - 1 + downloadpacketdata.size());
  PackFields(*this, kDownloadPacket, text);
  text += downloadpacketdata;
  return text;
}

bool TVyrCLTSRVMsg::UnpackVyrServerSoftwareDownloadRequest(std::string_view body) {
  return UnpackLayout(kDownloadReader, body, kDownloadRequest);
}

bool TVyrCLTSRVMsg::UnpackVyrServerSoftwareDownloadPacket(std::string_view body) {
  return Guarded(kDownloadReader, [&] {
    UnpackFields(*this, body, kDownloadPacket);
    // A size of zero or below leaves downloadpacketdata as it was.
    const int size = CountOf(downloadpacketsize);
    if (size > 0) downloadpacketdata = BodyField(body, kPacketDataPos, static_cast<size_t>(size));
    return true;
  });
}
