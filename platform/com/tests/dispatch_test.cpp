// IDispatch as a type-library description drives it: names, DISPIDs, argument order and
// types, property get and put, by-reference arguments and exceptions.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/test_util.h"

using rv::com::CallResult;
using rv::com::ComPtr;
using rv::com::Variant;
using rv::comtest::Show;
using namespace rv::comtest;

namespace {

// The fixture reaches the object only through IDispatch, so every call goes through the dispatch
// path.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    auto lib = std::make_shared<const rv::com::TypeLibDesc>(AccumulatorLibrary());
    ComPtr<Accumulator> a = rv::com::MakeObject<Accumulator>(lib);
    a.As(IID_IDispatch, &object_);
  }

  // Widens each name to UTF-16 and pre-fills every slot with 12345, so a slot the call never wrote
  // would stand out.
  HRESULT Names(std::vector<const char*> names, std::vector<DISPID>* ids, REFIID riid = IID_NULL) {
    std::vector<std::u16string> wide;
    for (const char* n : names) wide.push_back(rv::com::Widen(n));
    std::vector<LPOLESTR> ptrs;
    for (auto& w : wide) ptrs.push_back(w.data());
    ids->assign(names.size(), 12345);
    return object_->GetIDsOfNames(riid, ptrs.data(), static_cast<UINT>(ptrs.size()), 0, ids->data());
  }

  ComPtr<IDispatch> object_;
};

}  // namespace

TEST_F(DispatchTest, NamesToDispidsIgnoreCase) {
  std::vector<DISPID> ids;
  EXPECT_EQ(Names({"aDD"}, &ids), S_OK);
  EXPECT_EQ(ids, std::vector<DISPID>{kAdd});
  // Parameter names get their positions.
  EXPECT_EQ(Names({"Scale", "OFFSET", "factor"}, &ids), S_OK);
  // After the member name, each name maps to its parameter's zero-based position: factor is 0 and
  // offset is 1.
  EXPECT_EQ(ids, (std::vector<DISPID>{kScale, 1, 0}));
  // An unknown parameter name fails the call, but the other slots are filled.
  EXPECT_EQ(Names({"Scale", "bogus", "factor"}, &ids), DISP_E_UNKNOWNNAME);
  // The unknown slot gets DISPID_UNKNOWN, and the known slots around it are still filled.
  EXPECT_EQ(ids, (std::vector<DISPID>{kScale, DISPID_UNKNOWN, 0}));
  EXPECT_EQ(Names({"Subtract"}, &ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids, std::vector<DISPID>{DISPID_UNKNOWN});
  // Any riid other than IID_NULL is refused.
  EXPECT_EQ(Names({"Add"}, &ids, IID_IDispatch), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(rv::com::GetDispID(object_.Get(), "total"), kTotal);
}

TEST_F(DispatchTest, InvokeRules) {
  BSTR left = rv::com::ToBstr("left");
  BSTR right = rv::com::ToBstr("right");
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;  // in declaration order
    HRESULT hr;
    std::string result;  // when it succeeded
    UINT argErr = 0;     // when the arguments were refused
  } cases[] = {
      {"method", kAdd, DISPATCH_METHOD, {5}, S_OK, "I4:5"},
      {"method as VB calls it", kAdd, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {1}, S_OK, "I4:6"},
      {"text converted to the declared type", kAdd, DISPATCH_METHOD, {"4"}, S_OK, "I4:10"},
      {"text that is no number", kAdd, DISPATCH_METHOD, {"four"}, DISP_E_TYPEMISMATCH, "", 0},
      {"too few arguments", kAdd, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, ""},
      {"too many arguments", kAdd, DISPATCH_METHOD, {1, 2}, DISP_E_BADPARAMCOUNT, ""},
      {"unknown DISPID", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ""},
      {"put on a method", kAdd, DISPATCH_PROPERTYPUT, {1}, DISP_E_MEMBERNOTFOUND, ""},
      {"property get", kTotal, DISPATCH_PROPERTYGET, {}, S_OK, "I4:10"},
      {"property called as a method", kTotal, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ""},
      {"put without the named argument", kTotal, DISPATCH_PROPERTYPUT, {3}, DISP_E_PARAMNOTOPTIONAL, ""},
      {"optional argument left out", kScale, DISPATCH_METHOD, {2.0}, S_OK, "R8:20"},
      {"optional argument given", kScale, DISPATCH_METHOD, {2.0, SHORT{3}}, S_OK, "R8:23"},
      // rgvarg is reversed: the last argument is rgvarg[0].
      {"overflow in the last argument", kScale, DISPATCH_METHOD, {2.0, 70000}, DISP_E_OVERFLOW, "", 0},
      {"mismatch in the first of four", kDescribe, DISPATCH_METHOD, {"x", 1.5f, true, Variant()},
       DISP_E_TYPEMISMATCH, "", 3},
      {"arguments arrive in declaration order", kDescribe, DISPATCH_METHOD,
       {SHORT{7}, 2.5f, true, static_cast<IDispatch*>(nullptr)}, S_OK, "BSTR:7 2.50 true nothing"},
      {"by value where a reference is declared", kSwap, DISPATCH_METHOD, {"a", Variant::ByRef(VT_BSTR, &right)},
       DISP_E_TYPEMISMATCH, "", 1},
      {"reference of the wrong type", kSwap, DISPATCH_METHOD,
       {Variant::ByRef(VT_BSTR, &left), Variant::ByRef(VT_I4, &left)}, DISP_E_TYPEMISMATCH, "", 0},
      {"by reference", kSwap, DISPATCH_METHOD,
       {Variant::ByRef(VT_BSTR, &left), Variant::ByRef(VT_BSTR, &right)}, S_OK, "EMPTY"},
  };
  // The cases share one object, so totals carry over from case to case: Add 5, then 1, then "4"
  // leaves 10. Scale then gives 10*2 = 20, or 23 with offset 3.
  for (Case& c : cases) {
    CallResult r = rv::com::Invoke(object_.Get(), c.id, c.flags, c.args);
    EXPECT_EQ(r.hr, c.hr) << c.what;
    if (SUCCEEDED(r.hr)) {
      EXPECT_EQ(Show(r.value), c.result) << c.what;
    } else if (c.hr == DISP_E_TYPEMISMATCH || c.hr == DISP_E_OVERFLOW) {
      // argErr counts from the end of the argument list. 70000 as Scale's last argument is slot 0,
      // and "x" as the first of Describe's four is slot 3.
      EXPECT_EQ(r.argErr, c.argErr) << c.what;
    }
  }
  // The by-reference call changed the caller's strings.
  EXPECT_EQ(rv::com::FromBstr(left), "right");
  EXPECT_EQ(rv::com::FromBstr(right), "left");
  SysFreeString(left);
  SysFreeString(right);
}

TEST_F(DispatchTest, PropertiesGetAndPut) {
  EXPECT_EQ(rv::com::PutProperty(object_.Get(), kTotal, 42).hr, S_OK);
  EXPECT_EQ(Show(rv::com::GetProperty(object_.Get(), kTotal).value), "I4:42");
  // The value is converted to the property's type.
  EXPECT_EQ(rv::com::PutProperty(object_.Get(), kFlag, "True").hr, S_OK);
  // "True" converts to VARIANT_TRUE, which shows as -1.
  EXPECT_EQ(Show(rv::com::GetProperty(object_.Get(), kFlag).value), "BOOL:-1");
  EXPECT_EQ(rv::com::PutProperty(object_.Get(), kTotal, "lots").hr, DISP_E_TYPEMISMATCH);
  // A put that fails conversion leaves the property at 42.
  EXPECT_EQ(Show(rv::com::GetProperty(object_.Get(), kTotal).value), "I4:42");
  // Named arguments may come in any order.
  Variant args[2] = {Variant(SHORT{1}), Variant(2.0)};  // offset, factor
  DISPID named[2] = {1, 0};
  DISPPARAMS dp{args, named, 2, 2};
  Variant result;
  ASSERT_EQ(object_->Invoke(kScale, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(Show(result), "R8:85");
  // 7 is no parameter position of Scale. argErr points at slot 1, where that name sits.
  DISPID wrong[2] = {1, 7};
  dp.rgdispidNamedArgs = wrong;
  UINT argErr = 99;
  EXPECT_EQ(object_->Invoke(kScale, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, &argErr),
            DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 1u);
  // A property put needs no result slot; riid must be IID_NULL.
  Variant value(7);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams{&value, &put, 1, 1};
  // The put value must carry the name DISPID_PROPERTYPUT. Without it the call fails with
  // DISP_E_PARAMNOTOPTIONAL, as the cases show.
  EXPECT_EQ(object_->Invoke(kTotal, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(object_->Invoke(kTotal, IID_IDispatch, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, FailuresComeBackAsExceptions) {
  CallResult r = rv::com::CallMember(object_.Get(), kFail, {"the line is dead"});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.excep.scode, kFailCode);
  EXPECT_EQ(r.Description(), "the line is dead");
  // The source is the library name and the interface name joined by a dot.
  EXPECT_EQ(rv::com::FromBstr(r.excep.bstrSource), "RingvaleTestLib._DAccumulator");

  // The standard refusal of a read-only property of a control.
  r = rv::com::PutProperty(object_.Get(), kName, "other");
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.excep.scode, CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(Show(rv::com::GetProperty(object_.Get(), kName).value), "BSTR:Accumulator");

  // Without an EXCEPINFO the result is the same.
  Variant msg("x");
  DISPPARAMS dp{&msg, nullptr, 1, 0};
  EXPECT_EQ(object_->Invoke(kFail, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
}
