// The command line: every option's good values, and every bad value refused with a message that
// names the option, never clamped, wrapped or rounded to something that breaks the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runner/options.h"

using eng::ParseRunOptions;
using eng::RunOptions;

namespace {

// Turns the parser's result into an optional, so that a test can read the options with an arrow.
// On a refusal it returns nothing and, if the caller passed a string, stores the message there; on
// success that string is left as it was.
std::optional<RunOptions> Parse(const std::vector<std::string>& args, std::string* error = nullptr) {
    eng::Result<RunOptions> r = ParseRunOptions(args);
    if (!r) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return std::move(r).value();
}

TEST(RunOptions, DefaultsWithoutArguments) {
    auto o = Parse({});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->headless);
    EXPECT_TRUE(o->scene.empty());
    // Below zero, a value the command line itself refuses, so the default cannot be confused with
    // a length the user gave.
    EXPECT_LT(o->seconds, 0);
    EXPECT_FLOAT_EQ(o->fixedStep, 0.02f);
    EXPECT_FLOAT_EQ(o->frameStep, 1.0f / 60);
    // Absence has a state of its own because 0 is a valid seed.
    EXPECT_FALSE(o->seed);
    // Like the seconds: a negative count cannot be typed, as the refusal of -5 below shows.
    EXPECT_EQ(o->frames, -1);
    EXPECT_EQ(o->width, 1280);
    EXPECT_EQ(o->height, 720);
}

// All options go into one command line, so this also shows that none takes its neighbour's value.
// The last argument has no dashes and belongs to no option.
TEST(RunOptions, EveryOptionTakesItsValue) {
    auto o = Parse({"--headless",
                    "--scene",
                    "TestStreet",
                    "--seconds",
                    "12.5",
                    "--fixed-step",
                    "0.01",
                    "--frame-step",
                    "0.0001",
                    "--input",
                    "in.txt",
                    "--dump-state",
                    "out.json",
                    "--load",
                    "Evening rush",
                    "--data-dir",
                    "d",
                    "--content-dir",
                    "c",
                    "--seed",
                    "18446744073709551615",
                    "--screenshot",
                    "s.png",
                    "--frames",
                    "2147483647",
                    "--size",
                    "640x480",
                    "--fullscreen",
                    "--quiet",
                    "pack.zip"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->scene, "TestStreet");
    EXPECT_DOUBLE_EQ(o->seconds, 12.5);
    EXPECT_FLOAT_EQ(o->fixedStep, 0.01f);
    // The smallest step used here; half of it is among the refused values below.
    EXPECT_FLOAT_EQ(o->frameStep, 0.0001f);
    EXPECT_GT(o->frameStep, 0.0f);
    EXPECT_EQ(o->inputScript, "in.txt");
    EXPECT_EQ(o->dumpState, "out.json");
    // A value with a space arrives as one argument and is kept whole.
    EXPECT_EQ(o->loadSave, "Evening rush");
    EXPECT_EQ(o->dataDir, "d");
    EXPECT_EQ(o->contentDir, "c");
    ASSERT_TRUE(o->seed);
    // The largest 64-bit value, 2^64 - 1. Reading it through a double would round it to 2^64, and
    // a signed 64-bit integer could not hold it.
    EXPECT_EQ(*o->seed, 18446744073709551615ull);
    EXPECT_EQ(o->screenshot, "s.png");
    // The largest 32-bit int; one more is refused below.
    EXPECT_EQ(o->frames, 2147483647);
    EXPECT_EQ(o->width, 640);
    EXPECT_EQ(o->height, 480);
    EXPECT_TRUE(o->fullscreen);
    EXPECT_TRUE(o->quiet);
    // An argument that is neither an option nor an option's value is collected as a file.
    EXPECT_EQ(o->files, std::vector<std::string>{"pack.zip"});
    for (const char* flag : {"--help", "-h"}) EXPECT_TRUE(Parse({flag})->help) << flag;
    EXPECT_TRUE(Parse({"--version"})->version);
    // An empty optional never equals a value, so this tells a given 0 from no seed at all.
    EXPECT_EQ(Parse({"--seed", "0"})->seed, 0ull);
}

// Every case is a complete command line with one fault, so the refusal must come from the value or
// the option shown.
TEST(RunOptions, BadValuesAreRefusedNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        // Mostly the option's name. For the step of 0.00005 it is the lower limit instead, so the
        // message has to tell the user what would be accepted.
        const char* messagePart;
    } cases[] = {
        {{"--fixed-step", "1e-300"}, "--fixed-step"},  // positive as a double, zero as a float
        {{"--frame-step", "1e-300"}, "--frame-step"},
        {{"--fixed-step", "0.00005"}, "0.0001"},
        {{"--frame-step", "0"}, "--frame-step"},
        {{"--fixed-step", "-0.02"}, "--fixed-step"},
        {{"--fixed-step", "1.5"}, "--fixed-step"},
        {{"--frame-step", "nan"}, "--frame-step"},
        {{"--frame-step", "inf"}, "--frame-step"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--seconds", "1e999"}, "--seconds"},
        {{"--seconds", "ten"}, "--seconds"},
        {{"--seed", "18446744073709551616"}, "--seed"},  // one past 64 bits: not wrapped to 0
        {{"--seed", "99999999999999999999999"}, "--seed"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "+1"}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--frames", "2147483648"}, "--frames"},  // one past int: not wrapped to a negative count
        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "1.5"}, "--frames"},
        {{"--size", "640"}, "--size"},
        {{"--size", "10x10"}, "--size"},
        {{"--size", "99999x480"}, "--size"},
        {{"--size", "640x480x2"}, "--size"},
        {{"--scene"}, "--scene"},  // no value
        {{"--input"}, "--input"},
        {{"--load"}, "--load"},
        {{"--seed"}, "--seed"},
        {{"--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        // The arguments are joined only to label a failure; the parser gets them as separate
        // strings.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        std::string error;
        // Expects an empty optional, and fills the error that the next check searches.
        EXPECT_FALSE(Parse(c.args, &error));
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// The list is kept by hand: a new option is checked against the help text only once it is added
// here as well.
TEST(RunOptions, TheHelpListsEveryOption) {
    const std::string help = eng::RunOptionsHelp();
    for (const char* option :
         {"--headless", "--scene", "--seconds", "--fixed-step", "--frame-step", "--input", "--dump-state",
          "--load", "--data-dir", "--content-dir", "--seed", "--screenshot", "--frames", "--size",
          "--fullscreen", "--quiet", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
