#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/Options.h"

namespace murvel::cloud {
namespace {

using Action = CommandLine::Action;
using ::testing::HasSubstr;

const Environment home{std::nullopt, "/home/ann"};

// The defaults, with `change` made.
Options options(void (*change)(Options&) = [](Options&) {}) {
  Options options;
  options.dataDirectory = "/home/ann/.local/share/murvel-cloud";
  change(options);
  return options;
}

TEST(CommandLine, ServesWithWhatItWasGivenAndKeepsItsDataUnderHome) {
  struct Case {
    std::vector<std::string> arguments;
    Environment environment;
    Options options;
  };
  for (const Case& c :
       std::vector<Case>{{{}, home, options()},
                         {{}, {"/data", "/home/ann"}, options([](Options& o) {
                            o.dataDirectory = "/data/murvel-cloud";
                          })},
                         {{}, {"relative", "/home/ann"}, options()},
                         {{"--port", "0", "--bind=::1", "--data-dir", "/srv/m", "--decoders=3",
                           "--queue", "0", "--max-upload-mb", "5", "--keep-alive", "90",
                           "--model-dir", "/models", "--pieces", "2"},
                          home,
                          options([](Options& o) {
                            o.port = 0;
                            o.bindAddress = "::1";
                            o.dataDirectory = "/srv/m";
                            o.decoders = 3;
                            o.waitingLimit = 0;
                            o.maxUploadBytes = 5 * 1024 * 1024;
                            o.keepAliveSeconds = 90;
                            o.modelDirectory = "/models";
                            o.pieces = 2;
                          })},
                         {{"--issue-key", " Ann@B.C "}, home, options([](Options& o) {
                            o.issueKeyFor = "ann@b.c";
                          })},
                         // A recogniser elsewhere: plain http only on this computer.
                         {{"--recognizer", "http://[::1]:8000/v1/", "--recognizer-model", "base.en",
                           "--recognizer-timeout=5"},
                          home,
                          options([](Options& o) {
                            o.recognizer.url = "http://[::1]:8000/v1";
                            o.recognizer.model = "base.en";
                            o.recognizer.timeoutSeconds = 5;
                          })}}) {
    const CommandLine line = parseCommandLine(c.arguments, c.environment);
    EXPECT_EQ(line.action, Action::run) << line.problem;
    EXPECT_EQ(line.options, c.options) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(parseCommandLine({"--port", "8787", "--help"}, home).action, Action::help);
  EXPECT_EQ(parseCommandLine({"--version"}, home).action, Action::version);
}

TEST(CommandLine, RefusesWhatItCannotServeWithAndSaysWhy) {
  for (const auto& [arguments, problem] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--port", "65536"}, "--port takes a whole number"},
           {{"--decoders=0"}, "from 1 to 16"},
           {{"--port"}, "--port needs a value"},
           {{"--port", "80x"}, "not \"80x\""},
           {{"--issue-key", "nobody"}, "email address"},
           {{"--verbose"}, "unknown option \"--verbose\""},
           {{"--recognizer", "http://asr.example.org/v1", "--recognizer-model", "m"},
            "needs https://"},
           {{"--recognizer", "https://u:key@asr.example.org/v1", "--recognizer-model", "m"},
            "without a name or key"},
           {{"--recognizer", "https://asr.example.org/v1"}, "--recognizer-model"},
           {{"--recognizer-model", "m"}, "need --recognizer URL"}}) {
    const CommandLine line = parseCommandLine(arguments, home);
    EXPECT_EQ(line.action, Action::refuse) << problem;
    EXPECT_THAT(line.problem, HasSubstr(problem));
  }
  EXPECT_THAT(parseCommandLine({}, Environment{}).problem, HasSubstr("give --data-dir"));
}

}  // namespace
}  // namespace murvel::cloud
