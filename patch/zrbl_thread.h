// CZRBLThread: a worker thread that calls a step function once per loop
// turn until the step returns false or the owner stops it.
//
// Calling rules (all virtuals run on the worker thread, with the loop lock
// held):
//   OnThreadBegin   once, before the first step; result ignored.
//   OnThreadMessage for each posted message, before each step; result ignored.
//   ThreadLoop      one step; false ends the thread at once and then
//                   OnThreadEnd is NOT called.
//   OnThreadEnd     when the loop ends because Stop signalled it.
// Once the stop flag is set no new turn begins; a turn in progress finishes.
//
// Lifetime: Stop never returns while the worker thread can still touch the
// object, and neither does the destructor. If the thread has not ended when
// the wait time runs out, Stop writes a trace line and keeps waiting: a turn
// in progress always finishes, because the step function checks the stop
// flag (StopRequested) and every blocking call it makes has its own time
// limit. The owner's wait time is therefore a reporting threshold, not a
// point where the object is abandoned to a running thread.
//
// Derived classes: the base destructor runs after the derived part is gone,
// so a derived class whose virtuals use its own members MUST call Stop
// (e.g. Stop(kDefaultStopWaitMs)) first thing in its own destructor. The
// base destructor's Stop then finds no thread.
//
// Deadlock rule: Stop waits for the current loop turn. A step that blocks on
// the owner's thread (a synchronous window message) must be released before
// the owner calls Stop; the main-window service does that when the window is
// unregistered, so the front end unregisters its window before stopping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace gx {

class CZRBLThread {
 public:
  static constexpr unsigned kDefaultStopWaitMs = 3000;

  CZRBLThread() = default;
  // Stops the thread (waiting as Stop does). See the note on derived
  // classes above.
  virtual ~CZRBLThread();

  CZRBLThread(const CZRBLThread&) = delete;
  CZRBLThread& operator=(const CZRBLThread&) = delete;

  // Owner thread. Starts the worker; PAUSE_MS >= 0 sleeps that long after
  // each turn (with the loop lock held), a negative pause never sleeps.
  // False when a thread was already started or cannot be created.
  bool Start(std::int32_t pause_ms);

  // Any thread except the worker itself. Sets the stop flag, waits until a
  // turn in progress (including its pause) has finished, signals the loop to
  // end and waits until the thread has ended. WAIT_MS only decides when a
  // trace line reports a slow stop. Calling Stop on the worker thread (from
  // a virtual) only sets the flag and signals; it returns at once.
  void Stop(unsigned wait_ms);

  // Any thread. Queues a message for OnThreadMessage. False once a stop
  // has been requested (the message would never be delivered).
  bool PostThreadMessage(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3);

  // Any thread. True once Stop was called; never reset.
  bool StopRequested() const { return m_nStopFlag.load(std::memory_order_acquire) != 0; }
  // True while a started thread has not been joined by Stop.
  bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

 protected:
  virtual bool OnThreadBegin() { return true; }
  // ELAPSED: seconds since the previous turn, from single-precision absolute
  // times (see TimeNow), so its resolution drops as the machine's uptime
  // grows.
  virtual bool ThreadLoop(float /*elapsed*/) { return true; }
  virtual bool OnThreadMessage(std::uint32_t /*param1*/, std::uint32_t /*param2*/,
                               std::uint32_t /*param3*/) {
    return false;
  }
  virtual bool OnThreadEnd() { return true; }

 private:
  struct ThreadMessage {
    std::uint32_t param1, param2, param3;
  };

  void ThreadProc();
  // Auto-reset stop event: true (and cleared) when it was signalled.
  bool TakeStopSignal();
  void SignalStop();
  bool NextMessage(ThreadMessage* message);
  static float TimeNow();

  std::atomic<std::int32_t> m_nStopFlag{0};
  std::atomic<std::int32_t> m_nPauseMs{-1};
  float m_fPrevTime = 0.0f;  // worker thread only
  float m_fCurTime = 0.0f;   // worker thread only
  bool m_bBegun = false;     // worker thread only

  // Serialises Start and Stop calls with each other (taken before the loop
  // lock), so a second Stop waits for the first one's join.
  std::mutex m_csControl;
  std::thread m_hThread;  // guarded by m_csControl
  // Lets Stop recognise a call made by the worker itself without taking
  // m_csControl (which the owner may hold while it waits for the turn).
  std::atomic<std::thread::id> m_dwThreadId{};
  std::atomic<bool> m_bRunning{false};

  std::mutex m_csLoop;   // held for each whole loop turn, and by Stop
  std::mutex m_csQueue;  // guards m_queMessage; taken after m_csLoop
  std::deque<ThreadMessage> m_queMessage;

  std::mutex m_csEvent;  // guards the stop event and the end flag
  std::condition_variable m_cvStop;
  std::condition_variable m_cvEnded;
  bool m_bStopEvent = false;
  bool m_bEnded = false;
};

}  // namespace gx
