#include "platform/com/control_host.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/ole.h"
#include "platform/com/runtime.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace rv::com {
namespace {

constexpr char kHostClass[] = "RvControlHost";

// What a host window owns; the pointer sits in the window's extra bytes.
struct HostedControl {
  ComPtr<IUnknown> object;
  ComPtr<IDispatch> dispatch;
  ComPtr<IOleObject> ole;
  bool uninitialize = false;  // the CoInitialize this control made on its thread
};

HostedControl* DataOf(HWND hwnd) { return reinterpret_cast<HostedControl*>(GetWindowLongPtr(hwnd, 0)); }

bool IsHostWindow(HWND hwnd) {
  char name[sizeof kHostClass + 1] = {};
  return hwnd != nullptr && IsWindow(hwnd) && GetClassName(hwnd, name, sizeof name) > 0 &&
         std::strcmp(name, kHostClass) == 0;
}

void TellExtent(IOleObject* ole, HWND hwnd) {
  RECT rc{};
  if (ole == nullptr || !GetClientRect(hwnd, &rc)) return;
  SIZEL size{PixelsToHimetric(rc.right - rc.left), PixelsToHimetric(rc.bottom - rc.top)};
  if (size.cx > 0 && size.cy > 0) ole->SetExtent(DVASPECT_CONTENT, &size);
}

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (HostedControl* data = DataOf(hwnd)) TellExtent(data->ole.Get(), hwnd);
      break;
    case WM_NCDESTROY:
      if (HostedControl* data = DataOf(hwnd)) {
        SetWindowLongPtr(hwnd, 0, 0);  // no caller finds the object any more
        const bool uninitialize = data->uninitialize;
        delete data;  // releases the object (its last reference unless someone kept one)
        if (uninitialize) CoUninitialize();
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterHostClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &HostProc;
    wc.cbWndExtra = static_cast<int>(sizeof(void*));
    wc.lpszClassName = kHostClass;
    RegisterClass(&wc);
  });
}

HWND Factory(HWND dialog, const rv::res::DialogItem& item, const RECT& pixels, HINSTANCE) {
  std::optional<GUID> clsid = ParseGuid(item.windowClass);
  if (!clsid) return nullptr;
  return CreateHostedControl(dialog, *clsid, pixels, static_cast<WORD>(item.id), item.style);
}

}  // namespace

void EnableControlContainer() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterHostClass();
    rv::dialog::SetControlFactory(&Factory);
  });
}

IDispatch* HostedControlDispatch(HWND controlWindow) {
  if (!IsHostWindow(controlWindow)) return nullptr;
  HostedControl* data = DataOf(controlWindow);
  return data != nullptr ? data->dispatch.Get() : nullptr;
}

HWND CreateHostedControl(HWND parent, REFCLSID clsid, const RECT& rect, int id, DWORD style, HRESULT* result) {
  HRESULT ignored = S_OK;
  HRESULT& hr = result != nullptr ? *result : ignored;
  RegisterHostClass();

  // CoCreateInstance needs COM on this thread; the control keeps it until its window goes.
  const HRESULT init = CoInitialize(nullptr);
  auto data = std::make_unique<HostedControl>();
  data->uninitialize = SUCCEEDED(init);
  auto fail = [&](HRESULT why) -> HWND {
    hr = why;
    const bool uninitialize = data->uninitialize;
    data.reset();
    if (uninitialize) CoUninitialize();
    return nullptr;
  };

  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, data->object.PutVoid());
  if (FAILED(hr)) return fail(hr);
  // Controls are called through their dispatch interface; one without it cannot be hosted.
  hr = data->object.As(IID_IDispatch, &data->dispatch);
  if (FAILED(hr)) return fail(hr);
  data->object.As(IID_IOleObject, &data->ole);

  DWORD misc = 0;
  if (data->ole) data->ole->GetMiscStatus(DVASPECT_CONTENT, &misc);
  if (misc & OLEMISC_INVISIBLEATRUNTIME) style &= ~WS_VISIBLE;

  HWND hwnd = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kHostClass, "", (style | WS_CHILD) & ~WS_POPUP, rect.left,
                             rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                             reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(static_cast<WORD>(id))), nullptr,
                             nullptr);
  if (hwnd == nullptr) return fail(E_FAIL);
  HostedControl* kept = data.release();
  SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(kept));
  TellExtent(kept->ole.Get(), hwnd);
  hr = S_OK;
  return hwnd;
}

// ---- events -------------------------------------------------------------------------------------

// What a connection shares with the object that receives its events. A receiver may outlive
// its EventSink (a source may hold it a little longer, or be firing when the sink goes), so
// the two meet here and the sink closes the link before it lets go.
struct EventLink {
  std::mutex mutex;
  std::condition_variable idle;
  EventSink::Handler handler;
  IID eventsIid{};
  bool closed = false;
  std::vector<std::thread::id> delivering;  // one entry per call in flight
};

class EventSink::Receiver final : public Object<IDispatch> {
 public:
  explicit Receiver(std::shared_ptr<EventLink> link) : link_(std::move(link)) {}

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (result != nullptr) VariantInit(result);
    const std::thread::id self = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> lock(link_->mutex);
      if (link_->closed) return S_OK;  // the event came after Unadvise began: dropped
      link_->delivering.push_back(self);
    }
    DISPPARAMS none{};
    try {
      link_->handler(id, params != nullptr ? *params : none);
    } catch (...) {
      // A handler's failure is its own; the source's other sinks still get the event.
    }
    std::lock_guard<std::mutex> lock(link_->mutex);
    auto& d = link_->delivering;
    d.erase(std::find(d.begin(), d.end(), self));
    link_->idle.notify_all();
    return S_OK;
  }

 protected:
  void* FindInterface(REFIID iid) override {
    if (IsEqualIID(iid, link_->eventsIid)) return static_cast<IDispatch*>(this);
    return Object<IDispatch>::FindInterface(iid);
  }

 private:
  std::shared_ptr<EventLink> link_;
};

EventSink::~EventSink() { Unadvise(); }

bool EventSink::Advise(IUnknown* source, const IID& eventsIid, Handler onEvent) {
  Unadvise();
  if (source == nullptr || !onEvent) return false;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) || !container)
    return false;
  ComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(eventsIid, point.Put())) || !point) return false;

  auto link = std::make_shared<EventLink>();
  link->handler = std::move(onEvent);
  link->eventsIid = eventsIid;
  ComPtr<Receiver> receiver = MakeObject<Receiver>(link);
  DWORD cookie = 0;
  if (FAILED(point->Advise(receiver->Identity(), &cookie))) {
    link->closed = true;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  link_ = std::move(link);
  point_ = point;
  cookie_ = cookie;
  return true;
}

void EventSink::Unadvise() {
  std::shared_ptr<EventLink> link;
  ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    link = std::move(link_);
    point = std::move(point_);
    cookie = std::exchange(cookie_, 0);
  }
  if (!link) return;
  {
    // Closed first: an event that arrives from now on is dropped. Then wait for the calls in
    // flight, except one of this thread (a handler that disconnects its own sink).
    std::unique_lock<std::mutex> lock(link->mutex);
    link->closed = true;
    const std::thread::id self = std::this_thread::get_id();
    link->idle.wait(lock, [&] {
      return std::all_of(link->delivering.begin(), link->delivering.end(),
                         [&](std::thread::id t) { return t == self; });
    });
  }
  if (point) point->Unadvise(cookie);
}

bool EventSink::IsConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_ != nullptr;
}

}  // namespace rv::com
