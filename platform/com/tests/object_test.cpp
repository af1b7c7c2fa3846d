// IUnknown rules, class factories and the unload count of a module.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/test_util.h"

using rv::com::ComPtr;
using rv::com::MakeObject;
using rv::comtest::Accumulator;

namespace {
// One type library description shared by every Accumulator the tests make. The function-local
// static is built on the first call.
std::shared_ptr<const rv::com::TypeLibDesc> Lib() {
  static auto lib = std::make_shared<const rv::com::TypeLibDesc>(rv::comtest::AccumulatorLibrary());
  return lib;
}

// Creation function for the class table. It clears *ppv first, so every refusal leaves it null,
// and it refuses any outer object. The new object's own QueryInterface then decides whether the
// requested IID succeeds.
HRESULT CreateAccumulator(IUnknown* outer, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return MakeObject<Accumulator>(Lib())->QueryInterface(iid, ppv);
}

// Class table given to GetClassObject: one CLSID mapped to its creation function, with default
// registration data.
const rv::com::ServerClass kClasses[] = {{rv::comtest::kClsidAccumulator, &CreateAccumulator, {}}};
}  // namespace

TEST(Unknown, ReferenceCountingAndIdentity) {
  // The live object count is read before and after, so only this test's objects are measured.
  const LONG before = rv::com::ObjectCount().load();
  ComPtr<Accumulator> object = MakeObject<Accumulator>(Lib());
  EXPECT_EQ(rv::com::ObjectCount().load(), before + 1);
  // A fresh object holds one reference through object, so AddRef returns 2 and the matching
  // Release returns 1.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);

  // Every interface leads back to one IUnknown pointer.
  ComPtr<IDispatch> dispatch;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object.As(IID_IDispatch, &dispatch), S_OK);
  ASSERT_EQ(object.As(IID_IConnectionPointContainer, &container), S_OK);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(dispatch.As(IID_IUnknown, &a), S_OK);
  ASSERT_EQ(container.As(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
  // The dispatch interface's own IID answers too.
  ComPtr<IDispatch> byDiid;
  EXPECT_EQ(object.As(rv::comtest::kIidAccumulator, &byDiid), S_OK);

  // A refused interface leaves the out pointer null and the count alone.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

  object.Reset();
  dispatch.Reset();
  container.Reset();
  a.Reset();
  b.Reset();
  EXPECT_EQ(rv::com::ObjectCount().load(), before + 1) << "byDiid still holds it";
  byDiid.Reset();
  EXPECT_EQ(rv::com::ObjectCount().load(), before);
}

TEST(ClassFactory, CreatesRefusesAggregationAndCountsLocks) {
  // The module starts out unloadable, so every S_FALSE below comes from this test's factory,
  // object or lock.
  ASSERT_EQ(rv::com::CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(rv::com::GetClassObject(kClasses, rv::comtest::kClsidAccumulator, IID_IClassFactory,
                                    factory.PutVoid()),
            S_OK);
  EXPECT_EQ(rv::com::CanUnloadNow(), S_FALSE) << "a live factory keeps its module";

  void* p = reinterpret_cast<void*>(0x1);
  std::vector<std::string> log;
  ComPtr<rv::comtest::RecordingSink> outer = MakeObject<rv::comtest::RecordingSink>("outer", &log);
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  outer.Reset();

  ComPtr<IDispatch> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // Once the factory and the object are released, only the server lock keeps CanUnloadNow at
  // S_FALSE.
  factory.Reset();
  object.Reset();
  EXPECT_EQ(rv::com::CanUnloadNow(), S_FALSE) << "locked";
  // The lock belongs to the module, not to the factory object.
  ASSERT_EQ(rv::com::GetClassObject(kClasses, rv::comtest::kClsidAccumulator, IID_IClassFactory,
                                    factory.PutVoid()),
            S_OK);
  // Unlocking through a second factory balances the lock taken through the first. Once this
  // factory is also gone, nothing holds the module.
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_EQ(rv::com::CanUnloadNow(), S_OK);

  // A GUID that kClasses does not list, here an interface IID, is refused with
  // CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(rv::com::GetClassObject(kClasses, rv::comtest::kIidAccumulator, IID_IClassFactory, &p),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
}
