/*
 * Checks that COM initialisation is counted separately for each thread, and that the first
 * successful call fixes the thread's apartment kind until the count returns to zero. Test bodies
 * run on a fresh std::thread that is joined at once, so they start with no apartment and leave the
 * gtest thread untouched.
 */
#include "platform/com/apartment.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(Apartment, CountsInitialisationsPerThread) {
  std::thread([] {
    EXPECT_EQ(ovp::CurrentApartmentKind(), ovp::ApartmentKind::kNone);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // CoInitialize asks for the single-threaded model already in force, so it answers S_FALSE.
    // That is still a success: it raises the count to 2 and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(ovp::ComInitCount(), 2);
    EXPECT_EQ(ovp::CurrentApartmentKind(), ovp::ApartmentKind::kSingleThreaded);
    CoUninitialize();
    EXPECT_EQ(ovp::ComInitCount(), 1);
    CoUninitialize();
    EXPECT_EQ(ovp::CurrentApartmentKind(), ovp::ApartmentKind::kNone);
    // Initialising again after the last uninitialise starts afresh.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Apartment, ChangingTheModelIsRefusedAndNotCounted) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(ovp::ComInitCount(), 1);
    // COINIT_DISABLE_OLE1DDE does not change the threading model, so this is a repeat rather than
    // a conflict. The count goes from 1 to 2, hence the two uninitialises below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ovp::ComInitCount(), 0);
  }).join();
}

TEST(Apartment, ThreadsAreIndependent) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::thread([] {
      EXPECT_EQ(ovp::ComInitCount(), 0);
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
      CoUninitialize();
    }).join();
    CoUninitialize();
  }).join();
}

TEST(Apartment, UnbalancedUninitialiseAndReservedArgument) {
  std::thread([] {
    CoUninitialize();
    // The surplus call must leave the count at 0, not -1.
    EXPECT_EQ(ovp::ComInitCount(), 0);
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(ovp::ComInitCount(), 0);
  }).join();
}

}  // namespace
