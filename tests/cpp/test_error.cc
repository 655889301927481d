// The result-or-error type: failures pass between result types intact, and a read of
// an alternative the result does not hold stops instead of reading through null.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "error/error.hh"
#include "error/thread_failures.hh"

namespace quarmel::error {
namespace {

TEST(Result, ForwardFailureKeepsAnOrdinaryError) {
  Result<int> failed(unit_not_found("furlong"));
  Result<std::string> passed = std::move(failed).forward_failure<std::string>();
  ASSERT_TRUE(passed.is_error());
  EXPECT_EQ(passed.error().kind, Kind::UnitNotFound);
  EXPECT_EQ(passed.error().first, "furlong");
}

TEST(Result, ForwardFailureKeepsAnInternalFailure) {
  Result<int> failed(internal_failure("broken invariant"));
  Result<double> passed = std::move(failed).forward_failure<double>();
  ASSERT_TRUE(passed.is_internal());
  EXPECT_EQ(passed.internal().message, "broken invariant");
}

TEST(Result, ForwardFailureOfASuccessIsAnInternalFailure) {
  Result<int> ok(7);
  Result<double> passed = std::move(ok).forward_failure<double>();
  EXPECT_FALSE(passed.ok());
  EXPECT_FALSE(passed.is_error());
  ASSERT_TRUE(passed.is_internal());
  EXPECT_NE(passed.internal().message.find("success"), std::string::npos);
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureStops) {
  // The threadsafe death-test style runs each death check in a freshly started copy of the test
  // binary, so the checks still work when the process already has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Result<int> failed(unit_not_found("furlong"));
  // Reading the value of an ordinary error must end the process rather than return anything.
  EXPECT_DEATH((void)failed.value(), "");
  Result<std::string> internal(internal_failure("broken"));
  // The arrow operator on a result that holds an internal failure must stop the process too, not
  // only value().
  EXPECT_DEATH((void)internal->size(), "");
}

TEST(ResultDeathTest, ReadingTheErrorOfASuccessStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Result<int> ok(7);
  // On a success, both the ordinary error and the internal failure are absent, and reading either
  // one stops the process.
  EXPECT_DEATH((void)ok.error(), "");
  EXPECT_DEATH((void)ok.internal(), "");
}

TEST(ThreadFailures, ANewThreadPreparesItsExceptionStateOnce) {
  // A new std::thread starts unprepared, whatever earlier tests did on the main thread:
  // ready_for_failures is false until thread_can_fail has run, and true afterwards.
  std::thread([] {
    EXPECT_FALSE(ready_for_failures());
    EXPECT_TRUE(thread_can_fail());
    EXPECT_TRUE(ready_for_failures());
    // Prepared, the thread throws and catches as any other.
    bool caught = false;
    try {
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(caught);
  }).join();
}

}  // namespace
}  // namespace quarmel::error
