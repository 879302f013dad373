#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/Options.h"

namespace murvel::cloud {
namespace {

using Action = CommandLine::Action;
using ::testing::HasSubstr;

const Environment home{std::nullopt, "/home/ann"};

Options defaults() {
  Options options;
  options.dataDirectory = "/home/ann/.local/share/murvel-cloud";
  return options;
}

struct OptionsCase {
  std::vector<std::string> arguments;
  Environment environment;
  Action action;
  Options options;      // with `run`
  std::string problem;  // a part of it, with `refuse`
};

Options changed(void (*change)(Options&)) {
  Options options = defaults();
  change(options);
  return options;
}

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const auto& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments, c.environment);
  ASSERT_EQ(line.action, c.action) << line.problem;
  if (c.action == Action::run) {
    EXPECT_EQ(line.options, c.options);
  }
  if (c.action == Action::refuse) {
    EXPECT_THAT(line.problem, HasSubstr(c.problem));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionsTest,
    ::testing::Values(
        OptionsCase{{}, home, Action::run, defaults(), ""},
        OptionsCase{{},
                    Environment{"/data", "/home/ann"},
                    Action::run,
                    changed([](Options& o) { o.dataDirectory = "/data/murvel-cloud"; }),
                    ""},
        OptionsCase{{}, Environment{"relative", "/home/ann"}, Action::run, defaults(), ""},
        OptionsCase{{"--port", "0", "--bind=::1", "--data-dir", "/srv/m", "--decoders=3", "--queue",
                     "0", "--max-upload-mb", "5", "--keep-alive", "90", "--model-dir", "/models",
                     "--pieces", "2"},
                    home,
                    Action::run,
                    changed([](Options& o) {
                      o.port = 0;
                      o.bindAddress = "::1";
                      o.dataDirectory = "/srv/m";
                      o.decoders = 3;
                      o.waitingLimit = 0;
                      o.maxUploadBytes = 5 * 1024 * 1024;
                      o.keepAliveSeconds = 90;
                      o.modelDirectory = "/models";
                      o.pieces = 2;
                    }),
                    ""},
        OptionsCase{{"--issue-key", " Ann@B.C "},
                    home,
                    Action::run,
                    changed([](Options& o) { o.issueKeyFor = "ann@b.c"; }),
                    ""},
        OptionsCase{{"--port", "8787", "--help"}, home, Action::help, {}, ""},
        OptionsCase{{"--version"}, home, Action::version, {}, ""},
        OptionsCase{{"--port", "65536"}, home, Action::refuse, {}, "--port takes a whole number"},
        OptionsCase{{"--decoders=0"}, home, Action::refuse, {}, "from 1 to 16"},
        OptionsCase{{"--port"}, home, Action::refuse, {}, "--port needs a value"},
        OptionsCase{{"--port", "80x"}, home, Action::refuse, {}, "not \"80x\""},
        OptionsCase{{"--issue-key", "nobody"}, home, Action::refuse, {}, "email address"},
        OptionsCase{{"--verbose"}, home, Action::refuse, {}, "unknown option \"--verbose\""},
        OptionsCase{{}, Environment{}, Action::refuse, {}, "give --data-dir"},
        // A recogniser elsewhere: plain http only on this computer, and always with a model.
        OptionsCase{{"--recognizer", "http://[::1]:8000/v1/", "--recognizer-model", "base.en",
                     "--recognizer-timeout=5"},
                    home,
                    Action::run,
                    changed([](Options& o) {
                      o.recognizer.url = "http://[::1]:8000/v1";
                      o.recognizer.model = "base.en";
                      o.recognizer.timeoutSeconds = 5;
                    }),
                    ""},
        OptionsCase{{"--recognizer", "http://asr.example.org/v1", "--recognizer-model", "m"},
                    home,
                    Action::refuse,
                    {},
                    "needs https://"},
        OptionsCase{{"--recognizer", "https://u:key@asr.example.org/v1", "--recognizer-model", "m"},
                    home,
                    Action::refuse,
                    {},
                    "without a name or key"},
        OptionsCase{{"--recognizer", "https://asr.example.org/v1"},
                    home,
                    Action::refuse,
                    {},
                    "--recognizer-model"},
        OptionsCase{
            {"--recognizer-model", "m"}, home, Action::refuse, {}, "need --recognizer URL"}));

TEST(HelpText, NamesEveryOptionAndHowCleanupBehaves) {
  const std::string help = helpText();
  for (const char* option :
       {"--port", "--bind", "--data-dir", "--model-dir", "--decoders", "--queue", "--max-upload-mb",
        "--keep-alive", "--issue-key", "--version", "--help"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  EXPECT_THAT(help, HasSubstr("rule-based"));
  EXPECT_THAT(help, HasSubstr("unknown or missing mode is treated as off"));
}

}  // namespace
}  // namespace murvel::cloud
