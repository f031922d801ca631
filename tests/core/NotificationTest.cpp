/*
 * Checks how a commander passes messages to its listeners, how command status is settled, and how
 * the links between them are undone. A registration is recorded on both sides, so when a commander
 * or a listener goes away, even in the middle of a broadcast, its entry on the other side has to
 * go too. Command codes belong to the listener and outlast its registrations. Probe counts and
 * logs what it hears, runs a callback chosen by the test, and answers as told.
 */
#include "core/TCommander.h"
#include "core/TListener.h"
#include "core/ValueTypes.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A listener whose answers and side effects each test sets up.
class Probe : public TListener {
public:
    explicit Probe(TCommander* c = nullptr) : TListener(c) {}
    bool answer = false;
    int heard = 0;
    std::function<void()> onMessage;
    bool decides = false;
    bool enabledAnswer = false, checkedAnswer = false;
    std::vector<int>* log = nullptr;
    int id = 0;

    bool HandleMessage(TMessage* m) override
    {
        ++heard;
        lastSender = m->sender;
        if (log)
            log->push_back(id);
        // The callback may unregister or destroy other listeners, or even the commander. This
        // probe itself must survive it, because answer is read afterwards.
        if (onMessage)
            onMessage();
        return answer;
    }
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override
    {
        // Returning true means the question is settled. A probe that does not decide falls back to
        // the base class, so it behaves like an ordinary listener.
        if (!decides)
            return TListener::GetCommandStatus(code, enabled, checked);
        *enabled = enabledAnswer;
        *checked = checkedAnswer;
        return true;
    }
    TCommander* lastSender = nullptr;
};

constexpr TCommandCode kChIM = 'chIM';

} // namespace

TEST(Notification, CodesAreBigEndianCharacters)
{
    // The value of a multi-character literal is implementation-defined in C++, so the layout is
    // pinned here: 'c', 0x63, in the highest byte and 'M', 0x4D, in the lowest.
    EXPECT_EQ(kChIM, 0x6368494Du);
    EXPECT_EQ(TCommandCode('slct'), 0x736C6374u);
    EXPECT_EQ(TCommandCode(FourCC("slct")), TCommandCode('slct'));
}

TEST(Notification, BroadcastReachesEveryListenerAndRecordsHandled)
{
    TCommander c;
    std::vector<int> order;
    Probe a, b, d;
    a.id = 1; b.id = 2; d.id = 3;
    for (Probe* p : {&a, &b, &d}) {
        p->log = &order;
        c.AddListener(p);
    }
    TMessage m(kChIM);
    c.BroadcastMessage(m);
    EXPECT_FALSE(c.Handled());
    // The sender is filled in by the broadcast; the message was built without one.
    EXPECT_EQ(m.sender, &c);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    b.answer = true;
    c.BroadcastMessage(m);
    EXPECT_TRUE(c.Handled());
    EXPECT_EQ(d.heard, 2) << "listeners after a true answer are still called";

    b.answer = false;
    c.BroadcastMessage(m);
    EXPECT_FALSE(c.Handled()) << "each broadcast starts unhandled";
}

TEST(Notification, MessageCarriesPointerData)
{
    TCommander c;
    int payload = 42;
    int* seen = nullptr;
    struct Reader : TListener {
        int** out;
        bool HandleMessage(TMessage* m) override { *out = m->DataAs<int>(); return true; }
    } reader;
    reader.out = &seen;
    c.AddListener(&reader);
    TMessage m('dlte', &payload);
    c.BroadcastMessage(m);
    // Equal addresses show that the listener sees the caller's own variable, which therefore has
    // to outlive the broadcast.
    EXPECT_EQ(seen, &payload);
}

TEST(Notification, ListenersChangingDuringARound)
{
    TCommander c;
    Probe first, second, late;
    c.AddListener(&first);
    c.AddListener(&second);
    // One listener leaves and another joins while the round is under way, so the set of listeners
    // changes beneath the loop that calls them.
    first.onMessage = [&] {
        first.StopListening();
        c.AddListener(&late);
    };
    TMessage m(kChIM);
    c.BroadcastMessage(m);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 1) << "leaving does not stop the round";
    EXPECT_EQ(late.heard, 0) << "a listener added during a round hears the next one";

    first.onMessage = nullptr;
    c.BroadcastMessage(m);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 2);
    EXPECT_EQ(late.heard, 1);
}

TEST(Notification, ListenerDestroyedDuringARoundIsSkipped)
{
    TCommander c;
    Probe killer;
    auto victim = std::make_unique<Probe>();
    Probe after;
    c.AddListener(&killer);
    c.AddListener(victim.get());
    c.AddListener(&after);
    // The victim stands between the other two, so it is still waiting for its turn when it is
    // destroyed, and the round has to carry on to the one after it.
    killer.onMessage = [&] { victim.reset(); };
    TMessage m(kChIM);
    c.BroadcastMessage(m); // would call into freed memory otherwise (ASan)
    EXPECT_EQ(after.heard, 1);
    EXPECT_EQ(c.Listeners().size(), 2);
}

TEST(Notification, CommanderDestroyedByItsListenerEndsTheRound)
{
    auto c = std::make_unique<TCommander>();
    Probe closer, other;
    c->AddListener(&closer);
    c->AddListener(&other);
    closer.answer = true;
    // This destroys the commander while its own BroadcastMessage is still running, so that method
    // may not touch its members once the listener returns. The true answer matters: there is no
    // longer an object to record it in.
    closer.onMessage = [&] { c.reset(); };
    TMessage m(kChIM);
    c->BroadcastMessage(m);
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(closer.Commanders().isEmpty());
    EXPECT_TRUE(other.Commanders().isEmpty());
}

TEST(Notification, CommandStatusFirstDeciderWins)
{
    TCommander c;
    Probe undecided, first, second;
    first.decides = second.decides = true;
    first.enabledAnswer = true;
    first.checkedAnswer = false;
    second.enabledAnswer = false;
    second.checkedAnswer = true;
    c.AddListener(&undecided);
    c.AddListener(&first);
    c.AddListener(&second);
    // The flags start out opposite to the expected values, so a pass proves that they were
    // written. The undecided listener comes first and must not end the search.
    bool enabled = false, checked = true;
    EXPECT_TRUE(c.GetCommandStatus('copy', &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);

    TCommander empty;
    EXPECT_FALSE(empty.GetCommandStatus('copy', &enabled, &checked));
}

TEST(Notification, BaseListenerCommandStatus)
{
    TListener l;
    l.AddCommandCode('zoom');
    bool enabled = false, checked = false;
    // For a code it listens to, the base class switches enabled on yet still returns false. The
    // return value alone therefore does not tell whether the flags were changed.
    EXPECT_FALSE(l.GetCommandStatus('zoom', &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);

    enabled = true;
    checked = false;
    // A listener's own address, narrowed to the width of a command code, is treated as a code as
    // well. It gets a definite answer: disabled and checked.
    const auto self = TCommandCode(reinterpret_cast<std::uintptr_t>(&l));
    EXPECT_TRUE(l.GetCommandStatus(self, &enabled, &checked));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(checked);

    enabled = false;
    checked = true;
    EXPECT_FALSE(l.GetCommandStatus('none', &enabled, &checked));
    EXPECT_FALSE(enabled) << "flags not decided are left alone";
    EXPECT_TRUE(checked);

    TMessage m('zoom');
    enabled = false;
    EXPECT_FALSE(l.GetMessageCommandStatus(&m, &enabled, &checked));
    EXPECT_TRUE(enabled);

    // Starting from true shows that DoCommand writes false itself.
    bool handled = true;
    l.DoCommand('zoom', &handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(l.HandleMessage(&m));
}

TEST(Notification, CodeRoutingQueries)
{
    TCommander c;
    Probe a, b;
    c.AddListener(&a);
    c.AddListenerForCode(&b, 'slct');
    c.AddListenerForCode(&a, 'slct'); // already registered: only the code is added
    EXPECT_EQ(c.Listeners().size(), 2);
    // The search follows the order of registration, not the order in which codes were added: b had
    // the code first, but a was registered before it.
    EXPECT_EQ(c.FindListenerFor('slct'), &a);
    EXPECT_TRUE(c.HasListenerFor('slct'));
    EXPECT_FALSE(c.HasListenerFor('dlte'));
    EXPECT_EQ(c.FindListenerFor('dlte'), nullptr);

    // Marking records whether a listener for the code exists, and a code without one resets the
    // earlier result to false.
    c.MarkListenedCode('slct');
    EXPECT_TRUE(c.Handled());
    EXPECT_EQ(a.heard + b.heard, 0) << "marking calls no listener";
    c.MarkListenedCode('dlte');
    EXPECT_FALSE(c.Handled());

    // Codes are kept with repetition, so each addition needs its own removal. The last removal
    // below finds nothing left and has to be harmless.
    a.AddCommandCode('sRow');
    a.AddCommandCode('sRow');
    a.RemoveCode('sRow');
    EXPECT_TRUE(a.ListensTo('sRow')) << "a code added twice and removed once stays";
    a.RemoveCode('sRow');
    a.RemoveCode('sRow');
    EXPECT_FALSE(a.ListensTo('sRow'));
}

TEST(Notification, RegistrationIsSymmetricAndUnique)
{
    TCommander c;
    // The constructor already registers the probe, so the two calls that follow are repeats and
    // must not add entries on either side.
    auto l = std::make_unique<Probe>(&c);
    c.AddListener(l.get());
    c.AddListener(l.get());
    EXPECT_EQ(c.Listeners().size(), 1);
    EXPECT_EQ(l->Commanders().size(), 1);
    EXPECT_EQ(l->Commanders().first(), &c);
    l.reset();
    EXPECT_TRUE(c.Listeners().isEmpty());
}

TEST(Notification, DestructionInEitherOrder)
{
    {   // commander first
        auto c1 = std::make_unique<TCommander>();
        TCommander c2;
        Probe l;
        c1->AddListenerForCode(&l, kChIM);
        c2.AddListener(&l);
        // Only the link to c1 may go. The listener stays registered with c2 and must still hear
        // it.
        c1.reset();
        ASSERT_EQ(l.Commanders().size(), 1);
        EXPECT_EQ(l.Commanders().first(), &c2);
        EXPECT_TRUE(l.ListensTo(kChIM)) << "codes survive the commander";
        TMessage m(kChIM);
        c2.BroadcastMessage(m);
        EXPECT_EQ(l.heard, 1);
    }
    {   // listener first
        TCommander c;
        auto a = std::make_unique<Probe>(&c);
        Probe b(&c);
        // The destroyed listener was first in line, so a leftover entry would be called before b.
        a.reset();
        ASSERT_EQ(c.Listeners().size(), 1);
        EXPECT_EQ(c.Listeners().first(), &b);
        TMessage m(kChIM);
        c.BroadcastMessage(m);
        EXPECT_EQ(b.heard, 1);
    }
}

TEST(Notification, StopListeningKeepsCodesForReRegistration)
{
    TCommander c1, c2;
    Probe l;
    c1.AddListenerForCode(&l, kChIM);
    c2.AddListener(&l);
    l.StopListening();
    EXPECT_TRUE(c1.Listeners().isEmpty());
    EXPECT_TRUE(c2.Listeners().isEmpty());
    EXPECT_TRUE(l.Commanders().isEmpty());
    // A plain AddListener is enough to restore routing by code, because the listener kept its
    // codes while it had no commander.
    c1.AddListener(&l);
    EXPECT_EQ(c1.FindListenerFor(kChIM), &l);
}
