// The VISA event and lock operations of the built library, within one process:
// which event types each resource class takes and what each call answers, and
// how exclusive and shared locks are granted, nested, refused and released.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "driver/protocol.h"
#include "sim_test_support.h"
#include "visa/visa.h"

namespace {

using SimEvents = SimTest;
using SimLocks = SimTest;

// Takes each type through the same steps from a fresh session: disabled, enabled, enabled again,
// waited for in vain, discarded. The loop leaves the types enabled on purpose, as the checks after
// it on VI_ALL_ENABLED_EVENTS depend on that.
TEST_F(SimEvents, AnInstrumentSessionTakesItsEventTypesAndNeverRaisesOne) {
  ViSession rm = openRm();
  ViSession vi = openInstr(rm, "VXI0::24::INSTR");
  const ViEventType instrTypes[] = {VI_EVENT_IO_COMPLETION, VI_EVENT_TRIG, VI_EVENT_SERVICE_REQ,
                                    VI_EVENT_VXI_SIGP, VI_EVENT_VXI_VME_INTR, VI_EVENT_EXCEPTION};
  for (ViEventType t : instrTypes) {
    SCOPED_TRACE(std::to_string(t));
    // Nothing is enabled yet. Disabling is then still a success, with a status that says so, while
    // waiting is an error.
    EXPECT_EQ(viDisableEvent(vi, t, VI_QUEUE), VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(viWaitOnEvent(vi, t, 0, nullptr, nullptr), VI_ERROR_NENABLED);
    EXPECT_EQ(viEnableEvent(vi, t, VI_QUEUE, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(viEnableEvent(vi, t, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
    // Set to 1 so that the zeros checked after the timeout must have been written by the call.
    ViEventType got = 1;
    ViEvent context = 1;
    EXPECT_EQ(viWaitOnEvent(vi, t, 5, &got, &context), VI_ERROR_TMO);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(context, static_cast<ViEvent>(VI_NULL));
    EXPECT_EQ(viDiscardEvents(vi, t, VI_QUEUE), VI_SUCCESS_QUEUE_EMPTY);
  }
  // Times out because the six types are still enabled; the same call at the end of the test, after
  // disabling, answers VI_ERROR_NENABLED instead.
  EXPECT_EQ(viWaitOnEvent(vi, VI_ALL_ENABLED_EVENTS, 0, nullptr, nullptr), VI_ERROR_TMO);
  // What PyVISA's close does: every type, every mechanism.
  EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS);
  // The repeat finds nothing left to disable, which proves that the call before it reached the
  // types enabled in the loop.
  EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_EVENT_DIS);
  EXPECT_EQ(viDiscardEvents(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_QUEUE_EMPTY);
  EXPECT_EQ(viWaitOnEvent(vi, VI_ALL_ENABLED_EVENTS, 0, nullptr, nullptr), VI_ERROR_NENABLED);
}

// Each row holds a call and its expected answer. The sessions are shared by the rows, so what one
// row enables stays enabled for those below it.
TEST_F(SimEvents, WrongTypesMechanismsAndObjectsAreRefused) {
  ViSession rm = openRm();
  ViSession instr = openInstr(rm, "VXI0::24::INSTR");
  ViSession backplane = openInstr(rm, "VXI0::0::BACKPLANE");
  struct Case {
    const char* what;
    ViStatus got, expected;
  };
  // The calls run here, while the array is being filled, and in the order written, as a braced
  // list guarantees. The loop below only compares the stored answers.
  const Case cases[] = {
      {"a backplane event on an instrument",
       viEnableEvent(instr, VI_EVENT_VXI_VME_SYSRESET, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT},
      {"an instrument event on a backplane",
       viEnableEvent(backplane, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT},
      {"a backplane event on a backplane",
       viEnableEvent(backplane, VI_EVENT_VXI_VME_SYSFAIL, VI_QUEUE, VI_NULL), VI_SUCCESS},
      {"all enabled events for enabling",
       viEnableEvent(instr, VI_ALL_ENABLED_EVENTS, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT},
      {"an unknown type", viDisableEvent(instr, 0x3FFF2FFF, VI_QUEUE), VI_ERROR_INV_EVENT},
      {"no mechanism", viEnableEvent(instr, VI_EVENT_TRIG, 0, VI_NULL), VI_ERROR_INV_MECH},
      {"both handler kinds",
       viEnableEvent(instr, VI_EVENT_TRIG, VI_HNDLR | VI_SUSPEND_HNDLR, VI_NULL),
       VI_ERROR_INV_MECH},
      {"a handler, none installed", viEnableEvent(instr, VI_EVENT_TRIG, VI_HNDLR, VI_NULL),
       VI_ERROR_HNDLR_NINSTALLED},
      {"an unknown mechanism bit", viDiscardEvents(instr, VI_EVENT_TRIG, 8), VI_ERROR_INV_MECH},
      {"a resource manager", viEnableEvent(rm, VI_EVENT_TRIG, VI_QUEUE, VI_NULL),
       VI_ERROR_NSUP_OPER},
      {"no object", viDisableEvent(0x7777, VI_EVENT_TRIG, VI_QUEUE), VI_ERROR_INV_OBJECT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Reads the ORVEX-2's firmware register: the simplest access a lock governs.
ViStatus touch(ViSession vi) {
  // The value read is dropped; callers look only at the status, which tells whether the lock let
  // the access through.
  ViUInt16 v = 0;
  return viIn16(vi, VI_A16_SPACE, orvex::REG_FIRMWARE, &v);
}

// Two sessions on one resource: the owner locks and the other tries. Locks are counted, so two
// viLock calls need two viUnlock calls before the other session gets in.
TEST_F(SimLocks, AnExclusiveLockNestsAndKeepsOtherSessionsOffForTheirTimeOut) {
  ViSession rm = openRm();
  ViSession owner = openInstr(rm, "VXI0::24::INSTR");
  ViSession other = openInstr(rm, "VXI0::24::INSTR");
  // Register accesses wait this many milliseconds for a lock, so each refused touch(other) below
  // costs about 20 ms. viLock does not use it, having a timeout argument of its own.
  ASSERT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, 20), VI_SUCCESS);
  ViUInt32 timeout = 0;
  ASSERT_EQ(viGetAttribute(other, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
  EXPECT_EQ(timeout, 20u);

  EXPECT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
  // 9 is overwritten if the call works. The state is asked through the session that holds no lock,
  // since it describes the resource.
  ViAccessMode state = 9;
  ASSERT_EQ(viGetAttribute(other, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
  EXPECT_EQ(touch(owner), VI_SUCCESS);
  EXPECT_EQ(touch(other), VI_ERROR_RSRC_LOCKED);
  char text[VI_FIND_BUFLEN] = "";
  // The text must go beyond the general meaning of the status and name the resource and how it is
  // locked.
  ASSERT_EQ(viStatusDesc(other, VI_ERROR_RSRC_LOCKED, text), VI_SUCCESS);
  EXPECT_NE(std::string(text).find("(VXI0::24::INSTR is locked exclusively by another session"),
            std::string::npos)
      << text;
  EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
  char key[VI_FIND_BUFLEN] = "";
  EXPECT_EQ(viLock(other, VI_SHARED_LOCK, 0, nullptr, key), VI_ERROR_RSRC_LOCKED);

  // Each lock needs its unlock.
  EXPECT_EQ(viUnlock(owner), VI_SUCCESS_NESTED_EXCLUSIVE);
  // One of the two locks is still held, as the nested status of the unlock above says, so nothing
  // has changed for the other session.
  EXPECT_EQ(touch(other), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viUnlock(owner), VI_SUCCESS);
  EXPECT_EQ(touch(other), VI_SUCCESS);
  // The count is already at zero; one unlock too many is an error and not a silent success.
  EXPECT_EQ(viUnlock(owner), VI_ERROR_SESN_NLOCKED);

  // Closing a session lets go of its locks; so does closing its manager.
  EXPECT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viClose(owner), VI_SUCCESS);
  EXPECT_EQ(touch(other), VI_SUCCESS);
  // A second manager is needed here: closing the first would also close the session called other,
  // which has to live on to see the lock go.
  ViSession rm2 = openRm();
  ViSession third = openInstr(rm2, "VXI0::24::INSTR");
  EXPECT_EQ(viLock(third, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(touch(other), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viClose(rm2), VI_SUCCESS);
  EXPECT_EQ(touch(other), VI_SUCCESS);
  // A lock is the resource's: another resource is free.
  EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  // Read with viIn16 at offset 0 and not with touch(), whose register belongs to the ORVEX-2. The
  // lock on address 24 is held meanwhile.
  ViSession meter = openInstr(rm, "VXI0::0::INSTR");
  ViUInt16 id = 0;
  EXPECT_EQ(viIn16(meter, VI_A16_SPACE, 0, &id), VI_SUCCESS);
}

TEST_F(SimLocks, AnAccessWaitsForTheLockWithinItsTimeOut) {
  ViSession rm = openRm();
  ViSession owner = openInstr(rm, "VXI0::24::INSTR");
  ViSession waiter = openInstr(rm, "VXI0::24::INSTR");
  // Far longer than the 200 ms for which the lock is held, so a slow machine does not turn the
  // wait into a refusal.
  ASSERT_EQ(viSetAttribute(waiter, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
  ASSERT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  // The holder works a while with the module, then lets go; the waiter gets
  // its turn then instead of a refusal.
  std::promise<void> locked;
  // The lock was taken on the main thread and is released on this one, which works because it
  // belongs to the session and not to a thread.
  std::thread holder([&] {
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS);
  });
  // Makes sure the holder thread is running before the access starts. Its sleep begins only after
  // the signal, so the access normally meets a lock that is still held.
  locked.get_future().wait();
  EXPECT_EQ(touch(waiter), VI_SUCCESS);
  // Joined before the session called owner is used again, so that the unlock is surely over when
  // the next lock is taken.
  holder.join();
  // And a lock is waited for likewise.
  ASSERT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  std::thread again([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(viClose(owner), VI_SUCCESS);
  });
  // Here the wait comes from viLock's own timeout, and it is ended by the owner's session being
  // closed instead of unlocked.
  EXPECT_EQ(viLock(waiter, VI_EXCLUSIVE_LOCK, 5000, nullptr, nullptr), VI_SUCCESS);
  again.join();
}

// Sessions a and b share the lock through its key while c stays outside as the probe: touch(c)
// fails for as long as any share is left.
TEST_F(SimLocks, ASharedLockAdmitsTheSessionsThatPresentItsKey) {
  ViSession rm = openRm();
  ViSession a = openInstr(rm, "VXI0::24::INSTR");
  ViSession b = openInstr(rm, "VXI0::24::INSTR");
  ViSession c = openInstr(rm, "VXI0::24::INSTR");
  // With a timeout of 0 the refusals of c come at once.
  ASSERT_EQ(viSetAttribute(c, VI_ATTR_TMO_VALUE, 0), VI_SUCCESS);
  char key[VI_FIND_BUFLEN] = "", again[VI_FIND_BUFLEN] = "";
  // A key of the library's making when none is asked for.
  ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 0, nullptr, key), VI_SUCCESS);
  ASSERT_NE(key[0], '\0');
  // A nested shared lock hands back the same key, and a now holds two shares. Both have to be
  // released further down.
  EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 0, nullptr, again), VI_SUCCESS_NESTED_SHARED);
  EXPECT_STREQ(again, key);
  EXPECT_EQ(touch(c), VI_ERROR_RSRC_LOCKED);
  // A wrong key and no key are told apart: the first is a bad key, the second a request for a lock
  // of its own, which the existing one blocks.
  EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 0, "not the key", again), VI_ERROR_INV_ACCESS_KEY);
  EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 0, nullptr, again), VI_ERROR_RSRC_LOCKED);
  ASSERT_EQ(viLock(b, VI_SHARED_LOCK, 0, key, again), VI_SUCCESS);
  EXPECT_EQ(touch(b), VI_SUCCESS);
  // A sharer may take the lock whole; the other sharers then wait.
  EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  ASSERT_EQ(viSetAttribute(b, VI_ATTR_TMO_VALUE, 0), VI_SUCCESS);
  EXPECT_EQ(touch(b), VI_ERROR_RSRC_LOCKED);
  // At this point a holds two shares and one exclusive lock, so three unlocks follow: the first
  // two answer that a share remains, the third that none does.
  EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);  // the exclusive one goes first
  EXPECT_EQ(touch(b), VI_SUCCESS);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS);
  EXPECT_EQ(touch(c), VI_ERROR_RSRC_LOCKED);  // b still shares it
  EXPECT_EQ(viUnlock(b), VI_SUCCESS);
  EXPECT_EQ(touch(c), VI_SUCCESS);
  // The key went with the last sharer: a new lock may have any key.
  EXPECT_EQ(viLock(c, VI_SHARED_LOCK, 0, "bench", again), VI_SUCCESS);
  EXPECT_STREQ(again, "bench");

  // The session a holds nothing by now and c holds the "bench" lock, yet the answer is about the
  // unknown lock type and not about the resource being locked.
  EXPECT_EQ(viLock(a, 7, 0, nullptr, nullptr), VI_ERROR_INV_LOCK_TYPE);
  EXPECT_EQ(viLock(rm, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(viUnlock(0x7777), VI_ERROR_INV_OBJECT);
  // As many characters as the key buffers have room for, which leaves no place for the terminating
  // zero.
  const std::string tooLong(VI_FIND_BUFLEN, 'k');
  EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 0, tooLong.c_str(), again), VI_ERROR_INV_ACCESS_KEY);
}

}  // namespace
