/*
 * Pins down what Signal does when handlers are added, cleared or destroyed while a firing is
 * running. Each test connects lambdas that record their calls in local variables, fires once or
 * more, and compares the record and often the length of signal.connections. Clearing connected
 * only marks an entry, which stays in the list until a later compaction, while disconnectAll
 * empties the list at once.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/signal.h"

namespace orvane {
namespace {

TEST(Signal, CallsInConnectionOrderWithTheSameArguments) {
    Signal signal;
    std::vector<std::string> calls;
    signal.connect([&](const ValueList& args) { calls.push_back("a" + std::get<std::string>(args.at(0))); });
    signal.connect([&](const ValueList& args) { calls.push_back("b" + std::get<std::string>(args.at(0))); });
    signal.fire({Value{std::string("x")}});
    EXPECT_EQ(calls, (std::vector<std::string>{"ax", "bx"}));
}

TEST(Signal, HandlerConnectedDuringFiringRunsFromTheNextFiring) {
    Signal signal;
    int inner = 0, outer = 0;
    signal.connect([&](const ValueList&) {
        // The counter lets only the first call connect, so the second firing runs exactly one
        // inner handler. Without it, that firing would connect yet another.
        if (outer++ == 0) signal.connect([&](const ValueList&) { ++inner; });
    });
    signal.fire({});
    EXPECT_EQ(inner, 0);
    signal.fire({});
    EXPECT_EQ(inner, 1);
}

TEST(Signal, DisconnectingALaterHandlerSkipsItInTheSameFiring) {
    Signal signal;
    std::string calls;
    // Declared before the handlers because the first one captures it by reference, and assigned
    // only when the third connects. It must be set before the first fire, since handler A
    // dereferences it.
    ConnectionPtr c;
    signal.connect([&](const ValueList&) {
        calls += 'A';
        c->connected = false;
    });
    signal.connect([&](const ValueList&) { calls += 'B'; });
    c = signal.connect([&](const ValueList&) { calls += 'C'; });
    signal.fire({});
    signal.fire({});
    EXPECT_EQ(calls, "ABAB");
    // The cleared entry for C has left the list by now, while A and B remain.
    EXPECT_EQ(signal.connections.size(), 2u);
}

TEST(Signal, HandlerDisconnectingItselfFinishesAndIsNotCalledAgain) {
    Signal signal;
    int calls = 0;
    bool finished = false;
    ConnectionPtr self;
    self = signal.connect([&](const ValueList&) {
        ++calls;
        // The capture by reference lets the handler see the pointer that connect returns after the
        // lambda is built. The flag set after this call shows that the handler still runs to its
        // end.
        self->disconnect();
        finished = true;
    });
    signal.fire({});
    signal.fire({});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(finished);
}

TEST(Signal, DisconnectAllInsideAHandlerStopsTheFiring) {
    Signal signal;
    std::string calls;
    signal.connect([&](const ValueList&) {
        calls += 'A';
        // Only the first call finds a length of 1. N is connected during that firing and so waits
        // for the next, where it is the sole handler left: "A", then "AN".
        if (calls.size() == 1) {
            signal.disconnectAll();
            EXPECT_TRUE(signal.connections.empty());
            signal.connect([&](const ValueList&) { calls += 'N'; });
        }
    });
    signal.connect([&](const ValueList&) { calls += 'B'; });
    signal.fire({});
    EXPECT_EQ(calls, "A");
    signal.fire({});
    EXPECT_EQ(calls, "AN");
}

// A connect compacts only once the list has doubled since the last compaction (and holds at least
// 16), so that many connections do not cost quadratic time; a fire always compacts.
TEST(Signal, ClearedConnectionLeavesAtTheNextFireOrOnceTheListDoubledAndStaysValid) {
    for (bool viaFire : {false, true}) {
        Signal signal;
        ConnectionPtr held = signal.connect([](const ValueList&) {});
        held->connected = false;
        EXPECT_EQ(signal.connections.size(), 1u);  // compaction is deferred
        if (viaFire) {
            signal.fire({});
            EXPECT_TRUE(signal.connections.empty());
        } else {
            for (int i = 0; i < 15; ++i) signal.connect([](const ValueList&) {});
            EXPECT_EQ(signal.connections.size(), 16u);
            // The list holds the cleared entry and 15 live ones. This connect drops the cleared
            // one and adds its own: 16 - 1 + 1 = 16.
            signal.connect([](const ValueList&) {});
            EXPECT_EQ(signal.connections.size(), 16u);
            EXPECT_NE(signal.connections[0], held);
        }
        EXPECT_FALSE(held->connected);
    }
}

TEST(Signal, NestedFiringRunsToTheEndFirst) {
    Signal signal;
    std::string calls;
    int depth = 0;
    signal.connect([&](const ValueList&) {
        calls += 'A';
        // Only the outermost call fires again, which stops endless recursion. The order is outer
        // A, nested A and B, then outer B.
        if (depth++ == 0) signal.fire({});
    });
    signal.connect([&](const ValueList&) { calls += 'B'; });
    signal.fire({});
    EXPECT_EQ(calls, "AABB");
}

TEST(Signal, ThrowingHandlerStopsTheFiringAndKeepsTheList) {
    Signal signal;
    int after = 0;
    signal.connect([](const ValueList&) { throw std::runtime_error("boom"); });
    signal.connect([&](const ValueList&) { ++after; });
    EXPECT_THROW(signal.fire({}), std::runtime_error);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(signal.connections.size(), 2u);
}

TEST(Signal, DestroyingTheSignalDisconnectsHolders) {
    ConnectionPtr held;
    {
        Signal signal;
        held = signal.connect([](const ValueList&) {});
    }
    EXPECT_FALSE(held->connected);
}

// A handler may destroy what owns the signal (a script destroying the part whose event it
// handles): the firing finishes without touching the signal, and the handlers after it, whose
// connections the destruction cleared, are not called. Few handlers and many are copied apart.
TEST(Signal, AHandlerDestroyingTheSignalEndsTheFiringSafely) {
    for (const int handlers : {2, 4, 5, 9}) {
        SCOPED_TRACE(handlers);
        auto signal = std::make_unique<Signal>();
        std::string calls;
        signal->connect([&](const ValueList&) {
            calls += 'D';
            // Destroys the Signal while its own fire is still on the stack.
            signal.reset();
        });
        // Starts at 1 because the destroying handler is already connected, so the total equals
        // handlers.
        for (int i = 1; i < handlers; ++i) signal->connect([&](const ValueList&) { calls += 'x'; });
        Signal* firing = signal.get();
        firing->fire({});
        EXPECT_EQ(calls, "D");
        EXPECT_EQ(signal, nullptr);
    }
}

}  // namespace
}  // namespace orvane
