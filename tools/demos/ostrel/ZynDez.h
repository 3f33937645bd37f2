#pragma once

// CZynDez: the typed wrapper over the payment control's generic dispatch calls that the dialog
// program uses, one accessor a property or method, each going through the dispatch number.
// Thread: the thread that runs the control's event loop.

#include <memory>
#include <string>
#include <string_view>

#include "platform/paycontrol/EventPoster.h"
#include "platform/paycontrol/PayControl.h"
#include "platform/paycontrol/PayControlScreen.h"

class CZynDez {
 public:
  explicit CZynDez(std::unique_ptr<platform::PayControl> control);
  // The control of the class the settings name, its events delivered through `poster` and the
  // simulated control's windows shown on `screen`, both of which must outlive it. Throws
  // platform::PayControlError when the class cannot be created.
  static std::unique_ptr<CZynDez> Create(platform::EventPoster& poster,
                                         platform::PayControlScreen* screen);

  std::string GetResponseText();
  std::string GetResponseCode();
  std::string GetReceipt();
  bool GetSuccess();
  void SetTxnType(std::string_view type);
  void SetTxnRef(std::string_view reference);
  void SetReceiptAutoPrint(bool autoPrint);
  // A currency value given as its raw count of ten-thousandths (10000 is 1.00).
  void SetAmtCash(int64_t count);
  void SetAmtPurchase(int64_t count);

  void DoControlPanel();
  void DoGetLastReceipt();
  void DoLogon();
  void DoTransaction();
  void DoDisplaySettlement();

  // Attaches the handler of one event; an empty handler detaches.
  void SetEventHandler(platform::PayEvent event, platform::PayControl::EventHandler handler);

 private:
  platform::PayValue GetProperty(platform::DispId id);
  void SetProperty(platform::DispId id, platform::PayValue value);
  void InvokeMethod(platform::DispId id);

  std::unique_ptr<platform::PayControl> control_;
};
