// Connection points: advise, unadvise, cookies, event order, and sinks that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com/com.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/test_util.h"

using rv::com::ComPtr;
using rv::com::MakeObject;
using rv::comtest::RecordingSink;
using namespace rv::comtest;

namespace {

// Builds the object from the in-memory description rather than the server module, then takes its
// event point for every test.
class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    auto lib = std::make_shared<const rv::com::TypeLibDesc>(AccumulatorLibrary());
    object_ = MakeObject<Accumulator>(lib);
    ComPtr<IConnectionPointContainer> container;
    object_.As(IID_IConnectionPointContainer, &container);
    EXPECT_EQ(container->FindConnectionPoint(kIidAccumulatorEvents, point_.Put()), S_OK);
  }

  // The local sink reference goes away on return, so from then on only the connection keeps the
  // sink alive.
  DWORD Advise(const char* name, RecordingSink::Mode mode = RecordingSink::Mode::kOk) {
    ComPtr<RecordingSink> sink = MakeObject<RecordingSink>(name, &log_, mode);
    DWORD cookie = 0;
    EXPECT_EQ(point_->Advise(sink->Identity(), &cookie), S_OK);
    return cookie;
  }

  // Each Ping fires Pinged(text) and then Counted(pings so far).
  void Ping(const char* text) {
    EXPECT_EQ(rv::com::CallMember(object_.Get(), kPing, {text}).hr, S_OK);
  }

  std::vector<std::string> log_;
  ComPtr<Accumulator> object_;
  ComPtr<IConnectionPoint> point_;
};

}  // namespace

TEST_F(ConnectionTest, EveryEventReachesEverySinkInAdviseOrder) {
  DWORD a = Advise("A");
  DWORD b = Advise("B");
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  Ping("hi");
  // Each log entry is sink name, DISPID, then the arguments. Every sink gets one event before the
  // next event is fired.
  EXPECT_EQ(log_, (std::vector<std::string>{"A 1 hi", "B 1 hi", "A 2 I4:1", "B 2 I4:1"}));

  log_.clear();
  EXPECT_EQ(point_->Unadvise(a), S_OK);
  Ping("again");
  // The count is 2 because pings_ carries over from the first Ping.
  EXPECT_EQ(log_, (std::vector<std::string>{"B 1 again", "B 2 I4:2"}));
  // A cookie already unadvised, and the never-issued 0, are both refused.
  EXPECT_EQ(point_->Unadvise(a), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point_->Unadvise(0), CONNECT_E_NOCONNECTION);

  // A cookie is not given out again.
  DWORD c = Advise("C");
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
}

TEST_F(ConnectionTest, AFailingSinkDoesNotStopTheOthers) {
  Advise("fails", RecordingSink::Mode::kFail);
  Advise("throws", RecordingSink::Mode::kThrow);
  Advise("fine");
  Ping("x");
  // A sink that returns failure or throws is still logged, and the sinks after it still get the
  // event.
  EXPECT_EQ(log_, (std::vector<std::string>{"fails 1 x", "throws 1 x", "fine 1 x", "fails 2 I4:1",
                                            "throws 2 I4:1", "fine 2 I4:1"}));
}

TEST_F(ConnectionTest, SinksMayRewriteByReferenceText) {
  Advise("first", RecordingSink::Mode::kRewrite);
  Advise("second");
  Ping("original");
  // The second sink sees what the first left there; the control frees the final string.
  EXPECT_EQ(log_[1], "second 1 rewritten by first");
}

TEST_F(ConnectionTest, AdviseKeepsTheSinkAndRefusesStrangers) {
  std::vector<std::string> log;
  ComPtr<RecordingSink> sink = MakeObject<RecordingSink>("kept", &log);
  DWORD cookie = 0;
  ASSERT_EQ(point_->Advise(sink->Identity(), &cookie), S_OK);
  // Three references: the test's, the connection's, and the one this AddRef just took. After
  // Unadvise the connection's is gone, leaving 2.
  EXPECT_EQ(sink->AddRef(), 3u) << "the connection holds a reference";
  sink->Release();
  ASSERT_EQ(point_->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink->AddRef(), 2u);
  sink->Release();

  // An object without the event interface (nor IDispatch) cannot connect.
  ComPtr<IClassFactory> stranger = MakeObject<rv::com::ClassFactory>(nullptr);
  // Preset to a non-zero value to show that a refused Advise zeroes the cookie.
  cookie = 77;
  EXPECT_EQ(point_->Advise(stranger.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point_->Advise(nullptr, &cookie), E_POINTER);

  IID iid{};
  EXPECT_EQ(point_->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, kIidAccumulatorEvents));
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point_->GetConnectionPointContainer(back.Put()), S_OK);
  ComPtr<IUnknown> a, b;
  back.As(IID_IUnknown, &a);
  object_.As(IID_IUnknown, &b);
  EXPECT_EQ(a.Get(), b.Get());

  // A non-null placeholder, so the test can see that the failed lookup clears it.
  IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(0x1);
  EXPECT_EQ(back->FindConnectionPoint(kIidAccumulator, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ConnectionTest, ThePointKeepsItsObjectAlive) {
  const LONG before = rv::com::ObjectCount().load();
  object_.Reset();
  // The point holds a reference to its object, so dropping the test's reference destroys nothing.
  EXPECT_EQ(rv::com::ObjectCount().load(), before) << "still alive through the point";
  Advise("late");
  point_.Reset();  // drops the object, and the sink with it
  EXPECT_EQ(rv::com::ObjectCount().load(), before - 1);
}

// Events fired on one thread while another advises and unadvises (run under TSan).
TEST_F(ConnectionTest, AdviseWhileFiringOnAnotherThread) {
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::vector<std::string> quietLog;  // written only by the firing thread
  // Casts to the concrete ConnectionPoint so FireEvent can be called directly, and adds up the
  // sinks it reports reaching.
  std::thread firing([&] {
    auto* point = static_cast<rv::com::ConnectionPoint*>(point_.Get());
    while (!stop.load()) {
      std::vector<rv::com::Variant> args{rv::com::Variant(1)};
      delivered += point->FireEvent(kCounted, args);
      // Cleared by the same thread the sinks write from, so the log never grows without bound.
      quietLog.clear();
    }
  });
  // Each round connects and disconnects while the other thread keeps firing.
  for (int i = 0; i < 200; ++i) {
    ComPtr<RecordingSink> sink = MakeObject<RecordingSink>("t", &quietLog);
    DWORD cookie = 0;
    ASSERT_EQ(point_->Advise(sink->Identity(), &cookie), S_OK);
    std::this_thread::yield();
    ASSERT_EQ(point_->Unadvise(cookie), S_OK);
  }
  stop = true;
  firing.join();
  SUCCEED() << delivered.load() << " events delivered";
}
