// The connection object's lock as each build has it: on Windows a kernel mutex that its
// holder may take again and that copies share; on Linux a default mutex held by value,
// which its holder may not take again (not tested: it would deadlock) and which a copy
// does not inherit in the held state.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "../src/member.hpp"

namespace {

using Corvane::CCorvane;
using Corvane::MemberAccess;
using namespace std::chrono_literals;

constexpr auto kBlockedFor = 150ms;  // long enough to see a thread wait
constexpr auto kGrantedWithin = 10s; // generous: the suite also runs under emulation

// Takes the object's lock on a thread of its own and releases it at once. The thread is
// detached and shares ownership of the object, so a lock that is never granted fails the
// test instead of hanging it.
std::future<void> lockOnOtherThread(std::shared_ptr<CCorvane> object) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    std::thread([object, done] {
        MemberAccess access(*object);
        access.lock();
        access.unlock();
        done->set_value();
    }).detach();
    return result;
}

bool ready(std::future<void>& f, std::chrono::milliseconds wait) {
    return f.wait_for(wait) == std::future_status::ready;
}

TEST(ObjectLock, KeepsOtherThreadsOutWhileHeld) {
    auto robot = std::make_shared<CCorvane>(7);
    MemberAccess access(*robot);
    access.lock();
    auto other = lockOnOtherThread(robot);
    EXPECT_FALSE(ready(other, kBlockedFor));
    access.unlock();
    EXPECT_TRUE(ready(other, kGrantedWithin));
}

#ifdef _WIN32

TEST(ObjectLock, WindowsHolderTakesItAgainAndReleasesItAsOftenAsTaken) {
    auto robot = std::make_shared<CCorvane>(7);
    auto took_twice = std::make_shared<std::promise<void>>();
    auto release_once = std::make_shared<std::promise<void>>();
    auto released_once = std::make_shared<std::promise<void>>();
    auto release_again = std::make_shared<std::promise<void>>();
    std::future<void> took_twice_f = took_twice->get_future();
    std::future<void> released_once_f = released_once->get_future();
    std::shared_future<void> release_once_f = release_once->get_future().share();
    std::shared_future<void> release_again_f = release_again->get_future().share();

    // The kernel mutex belongs to the thread that took it, so one thread holds it throughout.
    std::thread([=] {
        MemberAccess access(*robot);
        access.lock();
        access.lock();
        took_twice->set_value();
        release_once_f.wait();
        access.unlock();
        released_once->set_value();
        release_again_f.wait();
        access.unlock();
    }).detach();

    ASSERT_TRUE(ready(took_twice_f, kGrantedWithin)) << "the holder could not take its lock again";
    release_once->set_value();
    ASSERT_TRUE(ready(released_once_f, kGrantedWithin));
    auto other = lockOnOtherThread(robot);
    EXPECT_FALSE(ready(other, kBlockedFor)) << "released once, the lock must still be held";
    release_again->set_value();
    EXPECT_TRUE(ready(other, kGrantedWithin));
}

TEST(ObjectLock, WindowsCopiesShareOneLock) {
    auto robot = std::make_shared<CCorvane>(7);
    auto copy = std::make_shared<CCorvane>(8);
    *copy = *robot;
    MemberAccess access(*robot);
    access.lock();
    auto other = lockOnOtherThread(copy);
    EXPECT_FALSE(ready(other, kBlockedFor));
    access.unlock();
    EXPECT_TRUE(ready(other, kGrantedWithin));
}

#else

TEST(ObjectLock, LinuxCopyOfAHeldObjectStartsOutFree) {
    auto robot = std::make_shared<CCorvane>(7);
    auto copy = std::make_shared<CCorvane>(8);
    MemberAccess access(*robot);
    access.lock();
    *copy = *robot;
    auto other = lockOnOtherThread(copy);
    EXPECT_TRUE(ready(other, kGrantedWithin));
    access.unlock();
}

#endif

}  // namespace
