/*
 * Fills the exception list from an embedded XML document and looks entries up by number.
 */
#include "tools/logviewer/model/PellixSRVExceptions.h"

#include "common/StrUtils.h"
#include "common/VyrXmlParser.h"
#include "tools/logviewer/model/TextResources.h"

const TPellixSRVException* TPellixSRVExceptionList::FindByNumber(int number) const {
  // Scans in document order, so among duplicate numbers the earliest entry wins.
  for (const TPellixSRVException& exception : items_)
    if (exception.Number == number) return &exception;
  return nullptr;
}

void LoadExceptionDefs(TPellixSRVExceptionList& list, std::string_view resourceName) {
  const TVyrXmlParser document(FindTextResource(resourceName));
  for (const auto& node : document.Children()) {
    const std::vector<TVyrXmlAttribute>& attributes = node->Attributes();
    auto attribute = [&](size_t index) {
      return index < attributes.size() ? attributes[index].Value : std::string();
    };
    // The braces follow the struct's order Number, Description, Group, hence attribute 2 before
    // attribute 1; an absent attribute gives an empty text, and an absent or non-numeric number
    // gives -1.
    list.Add({StrToIntDef(attribute(0), -1), attribute(2), attribute(1)});
  }
}
