// Runs the real `brimlog` executable against homes and databases in a temporary folder.

#include <date/tz.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "display/SnapshotStore.hpp"
#include "model/LimitReading.hpp"
#include "platform/Json.hpp"
#include "state/SyncLock.hpp"
#include "store/UsageStore.hpp"
#include "support/ExpectedFile.hpp"
#include "support/RawDatabase.hpp"
#include "support/RunningProgram.hpp"
#include "support/StubHTTPServer.hpp"
#include "support/TempDir.hpp"

namespace brimlog {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::shellQuoted;

struct CommandRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// The columns `text` takes on a terminal: one for each character that starts a UTF-8 sequence.
size_t columnsOf(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

// The shell words that run brimlog with `arguments`.
std::string commandLine(const std::vector<std::string>& arguments) {
  std::string command = shellQuoted(BRIMLOG_BINARY);
  for (const std::string& argument : arguments) command.append(" ").append(shellQuoted(argument));
  return command;
}

class BrimlogCommandTest : public testing::TempDirTest {
 protected:
  fs::path home() const { return dir() / "home"; }
  fs::path db() const { return dir() / "data" / "usage.db"; }
  std::string shared() const { return (dir() / "shared").string(); }

  // Runs brimlog with the arguments (and environment assignments, "NAME=value"), standard error
  // folded into standard output.
  CommandRun brimlog(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {},
                     const std::optional<fs::path>& input = std::nullopt) {
    std::string command = "exec env";
    for (const std::string& assignment : environment)
      command.append(" ").append(shellQuoted(assignment));
    command.append(" ").append(commandLine(arguments)).append(" 2>&1");
    if (input) command.append(" <").append(shellQuoted(input->string()));
    testing::RunningProgram::Result result =
        testing::RunningProgram::run({"/bin/sh", "-c", command});
    return {result.exitStatus, result.output};
  }

  // The output of a run that must succeed.
  std::string succeeded(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        const std::optional<fs::path>& input = std::nullopt) {
    const CommandRun run = brimlog(arguments, environment, input);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }

  std::vector<std::string> withHome(std::vector<std::string> arguments,
                                    const char* now = "2026-11-20T12:00:00Z") {
    arguments.insert(arguments.end(), {"--home", home().string(), "--db", db().string(), "--now",
                                       now, "--tz", "Europe/Berlin", "--shared-dir", shared()});
    return arguments;
  }

  // A line of Claude Code's log: a reply of claude-sonnet-4-5 with `usage`'s counts.
  static std::string claudeReply(const std::string& id, const std::string& at,
                                 const std::string& usage, const std::string& session = "c1") {
    return R"({"type":"assistant","sessionId":")" + session + R"(","timestamp":")" + at +
           R"(","message":{"id":")" + id + R"(","model":"claude-sonnet-4-5","usage":{)" + usage +
           "}}}\n";
  }

  void writeSampleHome() {
    write("home/.claude/projects/p/s.jsonl",
          claudeReply("m1", "2026-11-19T23:30:00Z", R"("input_tokens":1000,"output_tokens":2000)"));
    write("home/.grok/sessions/g.json",
          R"({"sessionId":"g1","turns":[{"turnNumber":1,"endedAt":"2026-11-18T10:00:00Z",)"
          R"("modelUsage":{"grok-unlisted":{"inputTokens":500,"outputTokens":100,)"
          R"("costUsdTicks":25000000000}}}]})");
  }
};

// Tokens per local day of the real Claude Code transcripts in `zone`, counted here without any of
// the program's code: each reply (message id, else request id) once, with the largest counts any
// of its lines carried, on the day of its first line.
std::map<std::string, int64_t> claudeTokensPerDay(const fs::path& folder, const char* zone) {
  std::map<std::string, std::pair<std::string, std::map<std::string, int64_t>>> replies;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const Json json = Json::parse(line, nullptr, false);
      if (!json.is_object() || json.value("type", "") != "assistant") continue;
      const Json& message = json.value("message", Json::object());
      if (!message.contains("usage") || message.value("model", "") == "<synthetic>") continue;
      const std::string key = message.value("id", json.value("requestId", ""));
      const Json& usage = message["usage"];
      const Json& split = usage.value("cache_creation", Json());
      std::map<std::string, int64_t> counts = {
          {"write", split.is_object() ? split.value("ephemeral_5m_input_tokens", int64_t{0}) +
                                            split.value("ephemeral_1h_input_tokens", int64_t{0})
                                      : usage.value("cache_creation_input_tokens", int64_t{0})}};
      int64_t processed = counts["write"];
      for (const char* field : {"input_tokens", "cache_read_input_tokens", "output_tokens"}) {
        processed += counts[field] = usage.value(field, int64_t{0});
      }
      if (key.empty() || processed <= 0) continue;
      std::tm fields{};
      ::strptime(json.value("timestamp", "").c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
      const date::sys_seconds when{std::chrono::seconds{::timegm(&fields)}};
      auto& [day, kept] = replies[key];
      if (day.empty()) day = date::format("%F", date::zoned_time{zone, when});
      for (const auto& [field, count] : counts) kept[field] = std::max(kept[field], count);
    }
  }
  std::map<std::string, int64_t> perDay;
  for (const auto& [key, reply] : replies) {
    for (const auto& [field, count] : reply.second) perDay[reply.first] += count;
  }
  return perDay;
}

// Days are summed from the ledger in the zone a report asks for: databases synced in two zones
// report the same bytes in any third one, and those agree with a count of the logs in that zone.
TEST_F(BrimlogCommandTest, EveryZonesDaysAreExactWhateverZoneTheSyncRanIn) {
  BRIMLOG_REQUIRE_REAL_FIXTURES(fixtures);
  for (const auto& entry : fs::directory_iterator(fixtures / "claude")) {
    fs::create_directories(home() / ".claude/projects/p");
    fs::copy_file(entry.path(), home() / ".claude/projects/p" / entry.path().filename());
  }
  // Each run with `zone` as the system's time zone.
  const auto run = [&](const char* database, const char* zone, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(),
                     {"--db", (dir() / database).string(), "--home", home().string(), "--now",
                      "2026-11-20T12:00:00Z", "--shared-dir", shared()});
    return succeeded(arguments, {std::string("TZ=") + zone});
  };
  run("west.db", "America/Los_Angeles", {"sync", "--offline"});
  run("utc.db", "UTC", {"sync", "--offline"});
  for (const char* zone : {"Asia/Kolkata", "Asia/Kathmandu", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    const std::vector<std::string> daily = {"report", "daily", "--no-sync", "--json",
                                            "--days", "500",   "--tz",      zone};
    const std::string report = run("west.db", "UTC", daily);
    EXPECT_EQ(report, run("utc.db", "America/Los_Angeles", daily));
    std::map<std::string, int64_t> reported;
    const Json parsed = Json::parse(report);  // kept: a range over a temporary's member dangles
    for (const Json& day : parsed["perDay"])
      reported[day["day"].get<std::string>()] = day["tokens"].get<int64_t>();
    EXPECT_EQ(reported, claudeTokensPerDay(fixtures / "claude", zone));
  }
}

// Sync publishes the snapshot, and says when it cannot; then every view of the ledger in each
// form, with the filters and days they were asked for, in the zone given (the views' rules are
// UsageReportTest's), also from a folder that cannot be written.
TEST_F(BrimlogCommandTest, SyncsAndPublishesThenReportsEveryViewInTheGivenZone) {
  writeSampleHome();
  EXPECT_THAT(succeeded(withHome({"sync"})), HasSubstr("Read 2 new replies from 2 files in "));
  // The database's folder was made private.
  EXPECT_EQ(fs::status(db().parent_path()).permissions(), fs::perms::owner_all);

  // Every sync publishes the snapshot the widgets read; status --json prints the same record.
  const std::optional<Snapshot> published = SnapshotStore{fs::path(shared())}.read();
  ASSERT_TRUE(published);
  EXPECT_EQ(published->generatedAt, *parseISO8601("2026-11-20T12:00:00Z"));
  ASSERT_EQ(published->providers.size(), 2u);  // Claude and Grok have usage; no limits stored
  EXPECT_EQ(published->providers[0].id, ProviderID::claude);

  EXPECT_EQ(Snapshot::fromJson(Json::parse(succeeded(withHome({"status", "--offline", "--json"})))),
            *published);

  // A database of its own, without --shared-dir, keeps its snapshot beside it, not the user's.
  succeeded({"sync", "--offline", "--home", home().string(), "--db", db().string()},
            {"HOME=" + (dir() / "user").string(), "XDG_STATE_HOME="});
  EXPECT_TRUE(SnapshotStore{db().parent_path()}.read());
  EXPECT_FALSE(fs::exists(dir() / "user"));

  // A state folder that cannot be made: the pass still counts, the failure is told plainly.
  write("not-a-folder", "");
  std::vector<std::string> arguments = withHome({"sync", "--offline"});
  arguments.back() = (dir() / "not-a-folder" / "shared").string();
  CommandRun failed = brimlog(arguments);
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.output, HasSubstr("Read 0 new replies"));
  EXPECT_THAT(failed.output, HasSubstr("Cannot write the snapshot " +
                                       (dir() / "not-a-folder" / "shared").string()));
  EXPECT_THAT(failed.output, HasSubstr("Not a directory"));

  // The next process reads no file again.
  EXPECT_EQ(Json::parse(brimlog(withHome({"sync", "--json"})).output)["ingest"]["filesRead"], 0);

  // Both tools' replies within the week; the summary's JSON form is ReportJsonTest's.
  EXPECT_EQ(Json::parse(
                succeeded(withHome({"report", "models", "--days", "7", "--json"})))["totalCostUSD"],
            2.533);

  // The days as comma-separated values, a column per tool; 23:30 UTC on the 19th is the 20th in
  // Berlin.
  EXPECT_EQ(succeeded(withHome({"report", "--no-sync", "--csv", "--since", "2026-11-18"})),
            "day,claudeUSD,grokUSD,sessions,tokens,costUSD\n"
            "2026-11-18,,2.5,1,600,2.5\n"
            "2026-11-20,0.033,,1,3000,0.033\n");

  // Grok's Wednesday and Claude's first minutes of Friday in Berlin are one week.
  EXPECT_EQ(succeeded(withHome({"report", "weekly", "--no-sync", "--csv"})),
            "week,sessions,tokens,costUSD,approximate\n"
            "2026-11-16,2,3600,2.533,true\n");

  // Two days up to the 19th hold Grok's alone; Claude's sessions leave Grok's out.
  EXPECT_TRUE(testing::matchesExpectedFile(
      "command-monthly.txt", succeeded(withHome({"report", "monthly", "--no-sync", "--until",
                                                 "2026-11-19", "--days", "2"}))));
  EXPECT_TRUE(testing::matchesExpectedFile(
      "command-sessions.json", succeeded(withHome({"report", "sessions", "--no-sync", "--json",
                                                   "--tool", "claude", "--days", "3"}))));
  EXPECT_EQ(Json::parse(succeeded(withHome(
                {"report", "projects", "--no-sync", "--json", "--project", "/work/a, b"})))["rows"],
            Json::array());

  // A reply at 23:10 in Berlin the day before starts the block that holds 00:40 of the one day
  // asked for: the block is shown from its real start.
  append("home/.claude/projects/p/s.jsonl",
         claudeReply("m2", "2026-11-19T22:10:00Z", R"("output_tokens":2000)"));
  ASSERT_EQ(brimlog(withHome({"sync", "--offline"})).status, 0);
  EXPECT_TRUE(testing::matchesExpectedFile(
      "command-blocks.txt",
      succeeded(withHome({"report", "blocks", "--no-sync", "--since", "2026-11-20"},
                         "2026-11-19T23:40:00Z"))));

  // Reading needs no write access: report --no-sync and limits open the database read-only, and
  // work where the database's folder cannot be written (as another user, when the tests run as
  // root, whom permissions do not stop).
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root with";
  fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(db().parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  auto readOnly = [&](std::vector<std::string> arguments) {
    const std::string command =
        (root ? "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ") +
        commandLine(withHome(std::move(arguments))) + " 2>&1";
    return testing::RunningProgram::run({"/bin/sh", "-c", command});
  };
  const testing::RunningProgram::Result report = readOnly({"report", "--no-sync"});
  const testing::RunningProgram::Result limits = readOnly({"limits"});
  fs::permissions(db().parent_path(), fs::perms::owner_all);
  EXPECT_EQ(report.exitStatus, 0) << report.output;
  EXPECT_THAT(report.output, HasSubstr("2026-11-20"));
  EXPECT_EQ(limits.exitStatus, 0) << limits.output;
}

// Help is whole: a command's own options and the shared ones, every line within 80 columns (how
// mistakes are told is ErrorStyleTest's).
TEST_F(BrimlogCommandTest, HelpListsEveryOptionWithinEightyColumns) {
  for (const char* command :
       {"", "sync", "status", "report", "limits", "daemon", "share", "line"}) {
    SCOPED_TRACE(command);
    const std::string text = succeeded(*command ? std::vector<std::string>{command, "--help"}
                                                : std::vector<std::string>{"--help"});
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(columnsOf(line), 80u) << line;
    // A command's own options, and the shared ones too.
    if (command == std::string_view("report")) {
      EXPECT_THAT(text, ::testing::AllOf(HasSubstr("--days"), HasSubstr("--home")));
    }
  }
}

// A status bar never gets an error: without a snapshot the line says so, with status 0, and
// opens no database; with one it is built from the snapshot alone. Claude Code's own limits,
// handed to the line on standard input, are shown at once, stored by the next sync, and stand for
// a fetch while fresh (that only new figures are handed over is ClaudeCodeReadingTest's).
TEST_F(BrimlogCommandTest, LineUsesTheSnapshotAloneAndClaudeCodesOwnLimitsStandForAFetch) {
  fs::create_directories(home() / ".claude/projects");
  write("home/.claude/.credentials.json",
        R"({"claudeAiOauth":{"accessToken":"t","expiresAt":4102444800000}})");
  fs::create_directories(db().parent_path());
  // 2026-11-20T15:00:00Z and 2026-11-24T09:00:00Z.
  write("input.json", R"({"model":{"display_name":"Opus"},"rate_limits":{)"
                      R"("five_hour":{"used_percentage":42.3,"resets_at":1795186800},)"
                      R"("seven_day":{"used_percentage":85.7,"resets_at":1795510800}}})");
  {
    const std::optional<SyncLock> running = SyncLock::tryAcquire(db());  // no background sync
    CommandRun none = brimlog(withHome({"line", "--format", "waybar"}));
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.output, R"({"class":"stale","text":"brimlog: no data yet, run brimlog sync"})"
                           "\n");
    EXPECT_FALSE(fs::exists(db()));

    SnapshotStore{shared()}.write(Snapshot::placeholder());
    CommandRun codex = brimlog({"line", "--provider", "codex", "--db", db().string(),
                                "--shared-dir", shared(), "--now", "2026-10-29T12:20:00Z"});
    EXPECT_EQ(codex.output, "Codex Weekly 99% left · 5d 21h · today ~$8.85\n");
    EXPECT_THAT(succeeded(withHome({"line", "--format", "claude-code"}), {"NO_COLOR=1"},
                          dir() / "input.json"),
                HasSubstr("Claude Weekly 14% left"));
  }

  testing::StubHTTPServer claude{"/api/oauth/usage"};
  succeeded(withHome({"sync"}), {"BRIMLOG_CLAUDE_USAGE_URL=" + claude.url(), "CLAUDE_CONFIG_DIR="});
  EXPECT_EQ(claude.requests().size(), 0u);
  // Both windows, 42.3% and 85.7% used, stored as Claude Code read them.
  EXPECT_TRUE(testing::matchesExpectedFile("command-line-limits.json",
                                           succeeded(withHome({"limits", "--json"}))));
}

// The history of limits from a real database: the readings of the days asked for, the finished
// windows with their peaks, in the three forms; the current window's forecast in `limits`.
TEST_F(BrimlogCommandTest, LimitsShowTheHistoryAndEachWindowsForecast) {
  fs::create_directories(db().parent_path());
  fs::create_directories(home());
  const auto at = [](const char* text) { return *parseISO8601(text); };
  const Date lastWeek = at("2026-11-18T12:00:00Z"), thisWeek = at("2026-11-25T12:00:00Z");
  {
    UsageStore store{db()};
    // This week's latest figure, 70% used, as a fetch stores it.
    ProviderLimits codex;
    codex.windows = {LimitWindow{"weekly", "Weekly", 0.7, 604800.0, thisWeek, LimitSource::live()}};
    codex.fetchedAt = at("2026-11-20T10:00:00Z");
    store.setLimits(codex, ProviderID::codex);
    // Last week's, which ran out; this week's so far; a session that reset yesterday.
    std::vector<LimitReading> readings;
    for (const auto& [readAt, used, reset] : {std::tuple{"2026-11-12T09:00:00Z", 0.2, lastWeek},
                                              {"2026-11-15T09:00:00Z", 0.6, lastWeek},
                                              {"2026-11-17T08:00:00Z", 1.0, lastWeek},
                                              {"2026-11-18T18:00:00Z", 0.1, thisWeek},
                                              {"2026-11-19T18:00:00Z", 0.4, thisWeek}}) {
      readings.push_back({ProviderID::codex, "weekly", at(readAt), used, reset, 604800.0,
                          LimitReading::Origin::log});
    }
    readings.push_back({ProviderID::claude, "session", at("2026-11-19T11:00:00Z"), 0.3,
                        at("2026-11-19T15:00:00Z"), 18000.0, LimitReading::Origin::log});
    EXPECT_EQ(store.addReadings(readings), 6);
  }

  // The readings of the days asked for and the finished windows with their peaks, in JSON and as
  // a table.
  EXPECT_TRUE(testing::matchesExpectedFile("limits-history.json",
                                           succeeded(withHome({"limits", "--history", "--json"}))));
  EXPECT_TRUE(testing::matchesExpectedFile("limits-history.txt",
                                           succeeded(withHome({"limits", "--history"}))));

  // Three days back from noon leave out the morning last week ran out; the filters narrow it.
  EXPECT_EQ(succeeded(withHome({"limits", "--history", "--days", "3", "--tool", "codex", "--window",
                                "weekly", "--csv"})),
            "readAt,tool,window,used,resetsAt,origin\n"
            "2026-11-18T18:00:00Z,codex,weekly,0.1,2026-11-25T12:00:00Z,log\n"
            "2026-11-19T18:00:00Z,codex,weekly,0.4,2026-11-25T12:00:00Z,log\n"
            "2026-11-20T10:00:00Z,codex,weekly,0.7,2026-11-25T12:00:00Z,service\n");

  // The current week, read faster than it lasts: it runs out before its reset, in both forms of
  // `limits`.
  EXPECT_TRUE(
      testing::matchesExpectedFile("limits.json", succeeded(withHome({"limits", "--json"}))));
  EXPECT_TRUE(testing::matchesExpectedFile("limits.txt", succeeded(withHome({"limits"}))));

  // Names the history does not know, and options without --history.
  const std::tuple<std::vector<std::string>, int, const char*> mistakes[] = {
      {{"limits", "--history", "--window", "weekly.gpt-9"}, 1, "no readings of that window"},
      {{"limits", "--history", "--window", "daily"}, 1, R"("daily" is not a limit window)"},
      {{"limits", "--history", "--tool", "gemini"}, 1, "is not a tool with limits"},
      {{"limits", "--tool", "codex"}, 2, "--tool is for the history"},
  };
  for (const auto& [arguments, status, message] : mistakes) {
    const CommandRun run = brimlog(withHome(arguments));
    EXPECT_EQ(run.status, status) << run.output;
    EXPECT_THAT(run.output, HasSubstr(message));
  }
}

// Two syncs at once: the second waits for the first's writes and counts what is still new.
TEST_F(BrimlogCommandTest, ConcurrentSyncsBothSucceedAndCountEachReplyOnce) {
  const int files = 40, replies = 50;
  for (int f = 0; f < files; ++f) {
    std::string lines;
    for (int r = 0; r < replies; ++r) {
      lines += claudeReply(fmt::format("m{}-{}", f, r), "2026-11-19T10:00:00Z",
                           R"("output_tokens":1)", fmt::format("s{}", f));
    }
    write(fmt::format("home/.claude/projects/p/s{}.jsonl", f), lines);
  }
  const std::string sync = commandLine(withHome({"sync", "--offline"}));
  const std::string command = fmt::format(
      "{0} >/dev/null 2>&1 & first=$!; {0} >/dev/null 2>&1; second=$?; wait $first && exit $second",
      sync);
  const testing::RunningProgram::Result both =
      testing::RunningProgram::run({"/bin/sh", "-c", command});
  EXPECT_EQ(both.exitStatus, 0) << both.output;
  EXPECT_THAT(testing::RawDatabase{db()}.rows("SELECT SUM(output) FROM usage"),
              ::testing::ElementsAre(std::to_string(files * replies)));
}

// Claude Code's folders come from CLAUDE_CONFIG_DIR and Codex's from CODEX_HOME, for the logs and
// the sign-ins alike (how the variables are read, and the folders without them, is
// ToolLocationsTest's). Sync fetches the limits as the timing allows, and nothing printed names
// a token.
TEST_F(BrimlogCommandTest, SyncReadsWhereTheVariablesSayAndFetchesLimitsAsTheTimingAllows) {
  const std::string claudeToken = "sk-ant-oat01-SECRET-claude-token";
  const std::string codexToken = "SECRET-codex-access-token";
  auto reply = [](const char* id) {
    return claudeReply(id, "2026-11-19T10:00:00Z", R"("input_tokens":10,"output_tokens":20)");
  };
  // A session of 20 input and 10 output tokens.
  const std::string codexLog = testing::readFile(testing::dataPath("app/codex-rollout.jsonl"));
  // Two Claude Code folders sharing one reply, and the copies in the home that are not read.
  write("a/projects/p/s.jsonl", reply("m1") + reply("shared"));
  write("b/projects/q/t.jsonl", reply("shared") + reply("m2"));
  write("b/.credentials.json", R"({"claudeAiOauth":{"accessToken":")" + claudeToken +
                                   R"(","expiresAt":4102444800000,"subscriptionType":"max"}})");
  write("home/.claude/projects/p/s.jsonl", reply("not-read"));
  write("codex/sessions/2026/11/19/r.jsonl", codexLog);
  write("codex/auth.json",
        R"({"tokens":{"access_token":")" + codexToken + R"(","account_id":"acc-1"}})");
  std::string unread = codexLog;
  write("home/.codex/sessions/r.jsonl", unread.replace(unread.find("s1"), 2, "s2"));
  testing::StubHTTPServer claude{"/api/oauth/usage"};
  claude.respond(200, R"({"five_hour":{"utilization":42,"resets_at":"2026-11-20T15:00:00Z"},)"
                      R"("seven_day":{"utilization":10,"resets_at":"2026-11-24T09:00:00Z"}})");
  testing::StubHTTPServer codex{"/backend-api/wham/usage"};
  codex.respond(200, R"({"plan_type":"plus","rate_limit":{"primary_window":{"used_percent":7,)"
                     R"("limit_window_seconds":18000,"reset_at":1795000000}}})");
  const std::vector<std::string> environment = {
      "BRIMLOG_CLAUDE_USAGE_URL=" + claude.url(), "BRIMLOG_CODEX_USAGE_URL=" + codex.url(),
      "CLAUDE_CONFIG_DIR=" + (dir() / "a").string() + "," + (dir() / "b").string(),
      "CODEX_HOME=" + (dir() / "codex").string()};
  std::string everything;  // all that was printed, which must name no token
  const auto printed = [&](const std::vector<std::string>& arguments) {
    const std::string output = succeeded(arguments, environment);
    everything += output;
    return output;
  };

  const Json sync = Json::parse(printed(withHome({"sync", "--json"})));
  EXPECT_EQ(sync["ingest"]["newEvents"]["claude"], 3);
  EXPECT_EQ(sync["ingest"]["newEvents"]["codex"], 1);
  ASSERT_EQ(claude.requests().size(), 1u);
  EXPECT_EQ(claude.requests()[0].header("Authorization"), "Bearer " + claudeToken);
  ASSERT_EQ(codex.requests().size(), 1u);
  EXPECT_EQ(codex.requests()[0].header("Authorization"), "Bearer " + codexToken);
  EXPECT_TRUE(
      testing::matchesExpectedFile("command-limits.json", printed(withHome({"limits", "--json"}))));

  // A minute later is too soon to ask again; --refresh asks anyway.
  std::vector<std::string> later = withHome({"sync"}, "2026-11-20T12:01:00Z");
  printed(later);
  EXPECT_EQ(claude.requests().size(), 1u);
  later.push_back("--refresh");
  EXPECT_THAT(printed(later), HasSubstr("Limits: Claude ok, Codex ok"));
  EXPECT_EQ(claude.requests().size(), 2u);
  EXPECT_EQ(codex.requests().size(), 1u);  // Codex reuses an answer for ten minutes

  EXPECT_TRUE(testing::matchesExpectedFile("command-limits.txt", printed(withHome({"limits"}))));

  EXPECT_THAT(everything, Not(HasSubstr(claudeToken)));
  EXPECT_THAT(everything, Not(HasSubstr(codexToken)));
}

// `brimlog` under a pseudo-terminal of its own, as a person runs it.
class Terminal {
 public:
  // Runs the shell words `command`.
  Terminal(const std::string& command, unsigned short columns) {
    const std::string line = "exec env NO_COLOR=1 " + command;
    winsize size{40, columns, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
      ::_exit(127);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads what the program draws until `done` holds for all of it (or 20 seconds pass, or the
  // program closes the terminal); returns what was read by this call.
  std::string readUntil(const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const size_t start = screen_.size();
    while (!done(screen_.substr(start)) && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO: the program has gone and the terminal is closed
      screen_.append(buffer, static_cast<size_t>(n));
    }
    return screen_.substr(start);
  }
  void resize(unsigned short columns) {
    winsize size{40, columns, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);  // the terminal tells the program with SIGWINCH
  }
  // The terminal's mode as the program set it (the master reads the terminal's own).
  tcflag_t localModes() const {
    termios mode{};
    ::tcgetattr(master_, &mode);
    return mode.c_lflag;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  int wait() {
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

// The columns of the dashboard's first line, which spreads across the terminal's width: from
// "Brimlog" to the end of "at API prices".
size_t headerColumns(const std::string& frame) {
  const size_t end = frame.find("at API prices") + std::string_view("at API prices").size();
  const size_t start = frame.rfind("Brimlog", end);
  return columnsOf(std::string_view(frame).substr(start, end - start));
}

// The dashboard stays on screen in the alternate buffer, each frame drawn over the last in place
// with the time of the last read under it, is redrawn at the new width after a resize, and `q`
// or Ctrl-C, with a command or without, give the terminal back as it was (screen, cursor, input
// mode) and end with status 0.
TEST_F(BrimlogCommandTest, WatchRedrawsInPlaceQuitsOnQAndRestoresTheTerminal) {
  writeSampleHome();
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"status", "--watch", "30", "--offline"}, "q"},
      {{"--watch", "30", "--offline"}, "\x03"},  // Ctrl-C: the terminal sends SIGINT
  };
  auto drawn = [](const std::string& screen) {
    return screen.find(" · q quits") != std::string::npos;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.front());
    Terminal terminal{commandLine(withHome(c.first)), 80};
    const tcflag_t before = terminal.localModes();

    const std::string first = terminal.readUntil(drawn);
    ASSERT_TRUE(drawn(first)) << first;
    EXPECT_THAT(first, ::testing::StartsWith("\x1b[?1049h\x1b[?25l"));  // alternate screen
    EXPECT_THAT(first, HasSubstr("\x1b[H"));               // each frame starts at the top left
    EXPECT_THAT(first, Not(HasSubstr("\x1b[2J")));         // and never blanks the whole screen
    EXPECT_THAT(first, HasSubstr("at API prices\x1b[K"));  // each line overwrites the old one
    EXPECT_THAT(first, ::testing::ContainsRegex(
                           "\nupdated [0-2][0-9]:[0-5][0-9]:[0-5][0-9] · q quits\x1b\\[K\x1b\\[J"));
    EXPECT_EQ(headerColumns(first), 80u);
    // Keys come one at a time, unseen.
    EXPECT_EQ(terminal.localModes() & (ICANON | ECHO), 0u);

    if (&c == &cases.front()) {
      terminal.resize(110);
      const std::string wider = terminal.readUntil(drawn);
      ASSERT_TRUE(drawn(wider)) << "no redraw after the resize";
      EXPECT_EQ(headerColumns(wider), 110u);
    }

    terminal.type(c.second);
    const std::string last = terminal.readUntil([](const std::string&) { return false; });
    EXPECT_THAT(last, ::testing::EndsWith("\x1b[?25h\x1b[?1049l"));
    const int status = terminal.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.localModes(), before);
  }
}

}  // namespace
}  // namespace brimlog
