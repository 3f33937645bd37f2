#include "store/messages/VyrMsgLayout.h"

#include "common/UtilsTypeConversion.h"

namespace {

constexpr size_t kClientIdWidth = 16;

}  // namespace

void AppendPadded(std::string& out, std::string_view value, size_t width) {
  if (value.size() >= width) {
    out.append(value.substr(0, width));
  } else {
    out.append(value);
    out.append(width - value.size(), ' ');
  }
}

void AppendFrame(std::string& out, const TVyrMsg& msg, char type, char subtype) {
  AppendPadded(out, msg.vyrclientid, kClientIdWidth);
  out += type;
  out += subtype;
}

void PackFields(const TVyrMsg& msg, std::span<const TVyrField> fields, std::string& out) {
  for (const TVyrField& field : fields) {
    const std::string& value = msg.Item(field.item);
    if (field.fit == TVyrFieldFit::kZeroRight)
      out += JustifyStr(value, field.width, kJustifyRight, '0');
    else
      AppendPadded(out, value, field.width);
  }
}

void UnpackFields(TVyrMsg& msg, std::string_view body, std::span<const TVyrField> fields) {
  for (const TVyrField& field : fields)
    msg.Item(field.item) = BodyField(body, field.pos, field.width);
}
