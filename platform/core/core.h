// Time, threads, synchronisation objects and the last-error value, with Windows semantics.
//
// Handles: every object made here (event, mutex, thread) is reached through a HANDLE and kept
// alive until its last handle is closed with CloseHandle. A thread object stays alive while
// the thread runs even when its handle is closed.
//
// Time: GetTickCount, Sleep and every timeout of the runtime read one process-wide clock. It
// is the real monotonic clock unless a test switches the process to the virtual clock (see
// rv::clock below); then time moves only when the test advances it.
#pragma once

#include "platform/core/win_types.h"

// ---- last error -----------------------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD code);

// ---- time -----------------------------------------------------------------------------------
// Milliseconds since the clock's origin, wrapping to 0 after 2^32 ms.
DWORD GetTickCount();
void Sleep(DWORD ms);
// Returns 0 when the interval elapsed. Nothing queues APCs here, so an alertable sleep also
// runs to its end.
DWORD SleepEx(DWORD ms, BOOL alertable);

// ---- waits ----------------------------------------------------------------------------------
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

DWORD WaitForSingleObject(HANDLE h, DWORD ms);
DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
BOOL CloseHandle(HANDLE h);

// ---- events and mutexes ---------------------------------------------------------------------
// Names of events and mutexes are handled by the session layer when one is loaded
// (rv::kernel::SetNamedObjectProvider); without it names are process-wide.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutex(DWORD access, BOOL inherit, LPCSTR name);
BOOL ReleaseMutex(HANDLE h);
inline HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL m, BOOL i, LPCSTR n) { return CreateEvent(sa, m, i, n); }
inline HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL o, LPCSTR n) { return CreateMutex(sa, o, n); }
inline HANDLE OpenMutexA(DWORD a, BOOL i, LPCSTR n) { return OpenMutex(a, i, n); }

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

// ---- critical sections ----------------------------------------------------------------------
// Re-entrant for the owning thread; Leave once per Enter. Process-local.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// ---- threads --------------------------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x00000004;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
// Returns the previous suspend count, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
void ExitThread(DWORD exitCode);
DWORD GetCurrentThreadId();
// Pseudo-handles, valid only in the calling thread / process and never closed.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
// Priorities are asked of Linux; when it refuses (no privilege), the call still succeeds and
// the requested value is what Get* reports, as the program would see on a machine that granted it.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
DWORD GetPriorityClass(HANDLE process);

// ---- the process-wide clock -----------------------------------------------------------------
namespace rv::clock {
// Switches the process to the virtual clock, whose tick count starts at `startTick`. Waits
// already in progress keep their real deadlines; switch before starting threads.
void UseVirtualClock(DWORD startTick = 0);
// Back to the real clock (tests restore it in their tear-down).
void UseRealClock();
bool IsVirtual();
// Moves the virtual clock forward; every sleep and timed wait whose deadline is reached ends.
void Advance(DWORD ms);
// Sets the virtual tick count (forward only); for tests around the 2^32 wrap.
void SetVirtualTick(DWORD tick);
// With auto-advance on, a Sleep on the virtual clock moves the clock itself instead of waiting
// for someone to advance it: for single-threaded code under test that paces itself with Sleep.
void SetAutoAdvance(bool on);
// Full 64-bit milliseconds of the current clock (never wraps); the base of every deadline.
std::uint64_t NowMs();
}  // namespace rv::clock
