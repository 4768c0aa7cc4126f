// The one result type: a value or what went wrong, and the caller's faults caught where they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "engine/core/result.h"

namespace {

using eng::Result;

// Results of values that have no default and cannot be copied work too.
struct Plate {
    explicit Plate(int n) : number(n) {}
    int number;
};

Result<int> Half(int n) {
    if (n % 2 != 0) return Result<int>::Fail(std::to_string(n) + " is odd");
    return n / 2;
}

Result<int> Quarter(int n) {
    Result<int> h = Half(n);
    if (!h) return eng::FailWith<int>(h, "a quarter of " + std::to_string(n));
    return Half(h.value());
}

TEST(Result, HoldsTheValueOrTheReason) {
    struct Case {
        int n;
        bool ok;
        int value;
        const char* error;
    };
    const Case cases[] = {
        {8, true, 2, ""}, {6, false, 0, "3 is odd"}, {5, false, 0, "a quarter of 5: 5 is odd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Result<int> r = Quarter(c.n);
        EXPECT_EQ(r.ok(), c.ok);
        EXPECT_EQ(static_cast<bool>(r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.value(), c.value);
            EXPECT_EQ(*r, c.value);
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
        EXPECT_EQ(r.value_or(-1), c.ok ? c.value : -1);
    }
}

TEST(Result, MovesItsValueOut) {
    Result<std::unique_ptr<Plate>> r = std::make_unique<Plate>(7);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get()->number, 7);
    std::unique_ptr<Plate> p = std::move(r).value();
    EXPECT_EQ(p->number, 7);

    auto plate = Result<Plate>::Ok(Plate(3));
    EXPECT_EQ(plate->number, 3);
    // A string value and a string reason are told apart.
    EXPECT_EQ(Result<std::string>::Ok("fine").value(), "fine");
    EXPECT_EQ(Result<std::string>::Fail("bad").error(), "bad");
    EXPECT_FALSE(Result<std::string>::Fail("bad").ok());
}

TEST(Result, WithoutAValue) {
    const Result<> done = Result<>::Ok();
    const Result<> failed = Result<>::Fail("disk full");
    EXPECT_TRUE(done);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk full");
    EXPECT_EQ(eng::FailWith<int>(failed, "Settings.xml").error(), "Settings.xml: disk full");
}

// Reading the value of a failure is the caller's fault: stopped where assertions are on, and never a
// made-up value where they are off. The reason of a success is empty.
TEST(ResultDeathTest, TheValueOfAFailureIsAFault) {
    const Result<int> failed = Result<int>::Fail("no number");
    const Result<int> fine = 4;
#ifndef NDEBUG
    EXPECT_DEATH((void)failed.value(), "the value of a failed Result");
#else
    EXPECT_THROW((void)failed.value(), std::bad_variant_access);
#endif
    EXPECT_TRUE(fine.error().empty());
    EXPECT_TRUE(Result<>::Ok().error().empty());
}

}  // namespace
