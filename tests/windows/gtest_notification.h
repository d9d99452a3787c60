// GoogleTest's Notification for the win32 thread model of MinGW-w64, whose
// C++ library has no std::mutex or std::condition_variable. Included ahead of
// every GoogleTest source; GoogleTest then uses this one instead of its own.
#ifndef RABATY_TESTS_WINDOWS_GTEST_NOTIFICATION_H_
#define RABATY_TESTS_WINDOWS_GTEST_NOTIFICATION_H_

#ifdef __cplusplus
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif  // __cplusplus

#endif  // RABATY_TESTS_WINDOWS_GTEST_NOTIFICATION_H_
