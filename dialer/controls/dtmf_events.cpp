#include "dialer/controls/dtmf_events.h"

#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"

namespace {

// The control passes the key text as its only argument, by reference; a plain string is taken
// too. Anything else gives an empty text.
std::string NumberOf(const DISPPARAMS& params) {
  if (params.cArgs < 1 || params.rgvarg == nullptr) return {};
  const VARIANT& arg = params.rgvarg[params.cArgs - 1];  // the first (only) argument
  if (arg.vt == (VT_BSTR | VT_BYREF)) return arg.pbstrVal != nullptr ? rv::com::FromBstr(*arg.pbstrVal) : "";
  if (arg.vt == VT_BSTR) return rv::com::FromBstr(arg.bstrVal);
  return {};
}

}  // namespace

bool CDtmfEventSink::Connect(CRODEZerozAdader& control, IDtmfEvents* handler) {
  Disconnect();
  if (handler == nullptr || control.GetDispatch() == nullptr) return false;
  return m_sink.Advise(control.GetDispatch(), tonesift::DIID__DRODEZerozAdaderEvents,
                       [handler](DISPID id, const DISPPARAMS& params) {
                         switch (id) {
                           case tonesift::eventidDetected: handler->OnDetected(NumberOf(params)); break;
                           case tonesift::eventidCallCommand: handler->OnCallCommand(NumberOf(params)); break;
                           case tonesift::eventidEndCallCommand: handler->OnEndCallCommand(); break;
                           case tonesift::eventidAcceptCall: handler->OnAcceptCall(); break;
                           case tonesift::eventidRejectCall: handler->OnRejectCall(); break;
                           default: break;  // line events: not the dialer's
                         }
                       });
}

void CDtmfEventSink::Disconnect() { m_sink.Unadvise(); }
