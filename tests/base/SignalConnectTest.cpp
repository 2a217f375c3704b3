// The typed connection of C signals.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/GSignal.h"
#include "support/RecordingReporter.h"

namespace vistrel {
namespace {

// Describes a signal for Connect: the type that emits it, the handler's signature and the name.
// GCancellable's "cancelled" passes no arguments and returns nothing, so this one fits and the
// next two do not.
struct Cancelled {
  using Instance = GCancellable;
  using Handler = void();
  static constexpr const char* name = "cancelled";
};
struct CancelledWithAnArgumentTooMany {
  using Instance = GCancellable;
  using Handler = void(int);
  static constexpr const char* name = "cancelled";
};
struct CancelledReturningAValue {
  using Instance = GCancellable;
  using Handler = gboolean();
  static constexpr const char* name = "cancelled";
};
// Right signature but a name GCancellable does not have, so only the lookup by name can reject it.
struct NoSuchSignal {
  using Instance = GCancellable;
  using Handler = void();
  static constexpr const char* name = "no-such-signal";
};

// Each method matches the Handler of a description above, so the bad pairs still compile and have
// to be caught at run time.
struct Receiver {
  void OnCancelled() { ++calls; }
  void Throwing() { throw Error("handler failed"); }
  void WithInt(int) {}
  gboolean ReturningValue() { return TRUE; }
  int calls = 0;
};

TEST(SignalConnectTest, CallsTheMemberUntilTheConnectionGoes) {
  GObjectPtr<GCancellable> first(g_cancellable_new());
  GObjectPtr<GCancellable> second(g_cancellable_new());
  Receiver receiver;
  {
    // The connection is held by this object, and the end of the block disconnects the handler.
    SignalConnection connection =
        Connect<Cancelled, &Receiver::OnCancelled>(first.get(), &receiver);
    g_cancellable_cancel(first.get());
    EXPECT_EQ(receiver.calls, 1);
  }
  // Dropped: a later emission reaches nobody.
  g_cancellable_reset(first.get());
  // A cancellable emits only when it goes from not cancelled to cancelled. Without the reset this
  // second call would emit nothing and the check below would prove nothing.
  g_cancellable_cancel(first.get());
  EXPECT_EQ(receiver.calls, 1);
  {
    SignalConnection connection =
        Connect<Cancelled, &Receiver::OnCancelled>(second.get(), &receiver);
    // The object itself lives on, so this shows that the assignment disconnects and not only the
    // destructor.
    connection = SignalConnection();  // assigning disconnects the old handler
    g_cancellable_cancel(second.get());
    EXPECT_EQ(receiver.calls, 1);
  }
}

TEST(SignalConnectTest, MovedConnectionKeepsTheHandler) {
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  Receiver receiver;
  SignalConnection kept;
  {
    SignalConnection connection =
        Connect<Cancelled, &Receiver::OnCancelled>(cancellable.get(), &receiver);
    // The source of the move is destroyed right after this. It must have given up its handler, or
    // the one now held by kept would be disconnected with it.
    kept = std::move(connection);
  }
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(receiver.calls, 1);
}

TEST(SignalConnectTest, DescriptionsThatDoNotFitTheSignalAreRejected) {
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  Receiver receiver;
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. Connect must refuse here, as the C side would call the handler with arguments that
  // do not match.
  EXPECT_THROW(
      (Connect<CancelledWithAnArgumentTooMany, &Receiver::WithInt>(cancellable.get(), &receiver)),
      Error);
  EXPECT_THROW(
      (Connect<CancelledReturningAValue, &Receiver::ReturningValue>(cancellable.get(), &receiver)),
      Error);
  EXPECT_THROW((Connect<NoSuchSignal, &Receiver::OnCancelled>(cancellable.get(), &receiver)),
               Error);
}

TEST(SignalConnectTest, AHandlersExceptionEndsInTheGuard) {
  ::vistrel::testing::ReportCapture reports;
  auto reporter = reports.reporter();
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  Receiver receiver;
  SignalConnection connection =
      Connect<Cancelled, &Receiver::Throwing>(cancellable.get(), &receiver);
  // The signal is emitted from C code, which an exception must not unwind through. It ends before
  // that and reaches the reporter instead.
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(reporter->messages, std::vector<std::string>{"handler failed"});
}

TEST(SignalConnectTest, OutlivingTheInstanceTouchesNothingElse) {
  Receiver early, late;
  SignalConnection stale;
  {
    GObjectPtr<GCancellable> gone(g_cancellable_new());
    // The instance is released at the end of this block while stale still refers to the
    // connection.
    stale = Connect<Cancelled, &Receiver::OnCancelled>(gone.get(), &early);
  }
  // A new object may well live where the old one did.
  GObjectPtr<GCancellable> fresh(g_cancellable_new());
  SignalConnection current = Connect<Cancelled, &Receiver::OnCancelled>(fresh.get(), &late);
  // Must notice that its instance is gone. Going by the old address could hit the new object and
  // take away the handler of current.
  stale.disconnect();
  g_cancellable_cancel(fresh.get());
  // One call shows that the new connection survived, and early at 0 that the old one did not come
  // back.
  EXPECT_EQ(late.calls, 1);
  EXPECT_EQ(early.calls, 0);
}

}  // namespace
}  // namespace vistrel
