// `brimlog daemon` as a real process on a temporary home: the watch, the refresh button
// (`brimlog-widgets refresh`), a clean stop, a restart, and one daemon per database.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "daemon/Daemon.hpp"
#include "display/SnapshotStore.hpp"
#include "state/RefreshState.hpp"
#include "support/RawDatabase.hpp"
#include "support/RunningProgram.hpp"
#include "support/StubHTTPServer.hpp"
#include "support/TempDir.hpp"

namespace brimlog {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// What an entry keeps between fetches; the delays themselves are RefreshPolicyTest's, and the
// back-off through a real fetcher is LimitsFetcherRunTest's.
TEST(FetchScheduleTest, ASuccessIsKeptAndAnAttemptInTheFutureHoldsNothingOff) {
  const Date start = *parseISO8601("2026-11-20T12:00:00Z");
  RefreshState::Entry entry;
  EXPECT_EQ(entry.nextFetch(start), start);  // never asked: due now
  entry.record(ProviderStatus::unreachable, start);
  entry.record(ProviderStatus::ok, start + Seconds{600});
  EXPECT_EQ(entry.lastFetch, start + Seconds{600});
  EXPECT_EQ(entry.nextFetch(start + Seconds{600}), start + Seconds{900});
  // A last attempt in the future (the clock was set back) does not hold the next fetch off.
  EXPECT_EQ(entry.nextFetch(start), start);
}

class DaemonTest : public testing::TempDirTest {
 protected:
  fs::path home() const { return dir() / "home"; }
  fs::path shared() const { return dir() / "shared"; }

  // The daemon on the temporary home, offline unless `environment` ("NAME=value ...") says
  // where the services and the session bus are, or `offline` says otherwise.
  // `name` names its database and state folder, for a second daemon beside the first.
  std::unique_ptr<testing::RunningProgram> start(const std::string& environment = "",
                                                 std::optional<bool> offline = std::nullopt,
                                                 const std::string& options = "",
                                                 const std::string& name = "db") {
    return std::make_unique<testing::RunningProgram>(std::vector<std::string>{
        "/bin/sh", "-c",
        fmt::format("exec env {} '{}' daemon {}{} --interval 3600 --home '{}' --db '{}' "
                    "--shared-dir '{}' 2>&1",
                    environment, BRIMLOG_BINARY,
                    offline.value_or(environment.empty()) ? "--offline " : "", options,
                    home().string(), (dir() / name / "usage.db").string(),
                    name == "db" ? shared().string() : (dir() / name / "shared").string())});
  }

  // A loopback port nothing listens on just now.
  static int freePort() {
    const std::string url = testing::closedPortURL("");
    return std::stoi(url.substr(url.rfind(':') + 1));
  }

  // What the widgets' refresh button does, from the command line.
  testing::RunningProgram::Result refresh() const {
    return testing::RunningProgram::run({"/bin/sh", "-c",
                                         fmt::format("exec '{}' refresh --shared-dir '{}' 2>&1",
                                                     BRIMLOG_WIDGETS_BINARY, shared().string())},
                                        std::chrono::seconds(30));
  }

  static testing::RunningProgram::Result stop(testing::RunningProgram& daemon) {
    ::kill(daemon.pid(), SIGTERM);
    return daemon.finish(std::chrono::seconds(30));
  }

  // Waits up to ten seconds for `done` to hold; whether it did.
  static bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The published snapshot once it satisfies `done`, or nothing if none does in time.
  std::optional<Snapshot> awaitSnapshot(const std::function<bool(const Snapshot&)>& done) {
    std::optional<Snapshot> last;
    return eventually([&] { return (last = SnapshotStore{shared()}.read()) && done(*last); })
               ? last
               : std::nullopt;
  }

  static int64_t tokens(const Snapshot& snapshot, ProviderID id) {
    const auto found = std::ranges::find(snapshot.providers, id, &Snapshot::Provider::id);
    return found == snapshot.providers.end() ? 0 : found->tokens30d;
  }

  static std::string claudeReply(const std::string& id, const std::string& time) {
    return R"({"type":"assistant","sessionId":"c1","timestamp":")" + time +
           R"(","message":{"id":")" + id +
           R"(","model":"claude-sonnet-4-5","usage":{"input_tokens":1000,"output_tokens":2000}}})"
           "\n";
  }

  static std::string today(int minute) {
    return formatISO8601(currentDate() - Seconds{3600 - minute * 60.0});
  }
};

TEST_F(DaemonTest, FollowsTheLogsAnswersRefreshCountsOnceAndTellsOfADamagedDatabase) {
  write("home/.claude/projects/p1/a.jsonl", claudeReply("m1", today(0)));
  // A shared ledger nobody answers for: the daemon keeps going, and tells it once.
  write("brimlog.conf", "[share]\nto = postgresql://ana:hush@127.0.0.1:1/team\n");
  std::unique_ptr<testing::RunningProgram> daemon = start();
  ASSERT_TRUE(daemon->started());
  ASSERT_TRUE(awaitSnapshot([](const Snapshot& s) {
    return tokens(s, ProviderID::claude) == 3000;
  })) << "no snapshot with the first reply";

  // A new project folder: the watch finds it long before the hourly pass (m3 may wait for its
  // successor).
  write("home/.claude/projects/p2/b.jsonl",
        claudeReply("m2", today(1)) + claudeReply("m3", today(2)));
  EXPECT_TRUE(awaitSnapshot([](const Snapshot& s) {
    return tokens(s, ProviderID::claude) >= 6000;
  })) << "the new project folder was not followed";

  // Gemini CLI, whose folders did not exist at the start: its first session makes the whole
  // folder chain at once, and nothing else is written; the watch finds the folder and reads what
  // is already in it.
  write("home/.gemini/tmp/p/chats/session-1.jsonl",
        R"({"sessionId":"g1","projectHash":"h","startTime":"2026-11-20T09:00:00Z"})"
        "\n"
        R"({"id":"r1","timestamp":")" +
            today(5) +
            R"(","type":"gemini","model":"gemini-2.5-pro","tokens":{"input":700,"output":300}})"
            "\n");
  const std::optional<Snapshot> gemini =
      awaitSnapshot([](const Snapshot& s) { return tokens(s, ProviderID::gemini) == 1000; });
  ASSERT_TRUE(gemini) << "Gemini CLI's new folder chain was not followed";

  // The widgets' refresh button: a pass and a new snapshot at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a later whole second
  const testing::RunningProgram::Result asked = refresh();
  EXPECT_EQ(asked.exitStatus, 0) << asked.output;
  EXPECT_THAT(asked.output, HasSubstr("Asked the Brimlog daemon to refresh"));
  const std::optional<Snapshot> refreshed =
      awaitSnapshot([&](const Snapshot& s) { return s.generatedAt > gemini->generatedAt; });
  ASSERT_TRUE(refreshed) << "no new snapshot after the refresh";

  // A second daemon on the same database gives way at once, naming the first.
  const testing::RunningProgram::Result second = start()->finish(std::chrono::seconds(30));
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_THAT(second.output,
              HasSubstr(fmt::format("another brimlog daemon (process {})", daemon->pid())));

  const testing::RunningProgram::Result stopped = stop(*daemon);
  EXPECT_EQ(stopped.exitStatus, 0) << stopped.output;
  EXPECT_THAT(stopped.output, HasSubstr("brimlog daemon: started"));
  EXPECT_THAT(stopped.output, HasSubstr("refresh asked for by the widgets"));
  const std::string cannotShare = "cannot share to postgresql://ana:***@127.0.0.1:1/team";
  const size_t first = stopped.output.find(cannotShare);
  EXPECT_NE(first, std::string::npos) << stopped.output;
  EXPECT_EQ(stopped.output.find(cannotShare, first + 1), std::string::npos) << stopped.output;
  EXPECT_THAT(stopped.output, ::testing::Not(HasSubstr("hush")));

  // A restart counts nothing again.
  const int64_t before = tokens(*refreshed, ProviderID::claude);
  fs::remove(shared() / "snapshot.json");
  daemon = start();
  const std::optional<Snapshot> again = awaitSnapshot([](const Snapshot&) { return true; });
  ASSERT_TRUE(again);
  EXPECT_EQ(tokens(*again, ProviderID::claude), before);
  EXPECT_EQ(tokens(*again, ProviderID::gemini), 1000);
  EXPECT_EQ(stop(*daemon).exitStatus, 0);

  // A database with one page zeroed answers most queries with rows missing rather than failing,
  // so nothing would look wrong but the totals. `brimlog check` and the daemon's start both say
  // so, with the way to rebuild.
  const fs::path db = dir() / "db/usage.db";
  auto brimlog = [&](const std::string& command) {
    return testing::RunningProgram::run(
        {"/bin/sh", "-c",
         fmt::format("exec '{}' {} --home '{}' --db '{}' 2>&1", BRIMLOG_BINARY, command,
                     home().string(), db.string())});
  };
  const testing::RunningProgram::Result sound = brimlog("check");
  EXPECT_EQ(sound.exitStatus, 0);
  EXPECT_THAT(sound.output, HasSubstr("is sound"));

  int64_t page = 0, pageSize = 0;
  {
    testing::RawDatabase raw{db};
    page = std::stoll(raw.rows("SELECT rootpage FROM sqlite_schema WHERE name = "
                               "'sqlite_autoindex_sessions_1'")
                          .at(0));
    pageSize = std::stoll(raw.rows("PRAGMA page_size").at(0));
  }
  std::fstream file{db, std::ios::in | std::ios::out | std::ios::binary};
  file.seekp((page - 1) * pageSize);
  file << std::string(static_cast<size_t>(pageSize), '\0');
  file.close();

  const testing::RunningProgram::Result checked = brimlog("check");
  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_THAT(checked.output, HasSubstr(fmt::format("brimlog: the database {} is damaged, so the "
                                                    "totals read from it may be wrong",
                                                    db.string())));
  EXPECT_THAT(checked.output, HasSubstr("move the file aside and run `brimlog sync`"));

  daemon = start();
  std::optional<std::string> line;
  while ((line = daemon->line()) && line->find("is damaged") == std::string::npos) {
  }
  ASSERT_TRUE(line) << "the daemon did not tell the damage";
  EXPECT_THAT(*line, HasSubstr("To rebuild it from the logs that still exist"));
  stop(*daemon);
}

// With a private session bus and a listener that prints each notification as a line.
class DaemonDesktopTest : public DaemonTest {
 protected:
  void SetUp() override {
    DaemonTest::SetUp();
    bus_ = std::make_unique<testing::RunningProgram>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    if (!bus_->started()) GTEST_SKIP() << "dbus-daemon not found: install the dbus package";
    address = bus_->line().value_or("");
    ASSERT_FALSE(address.empty());
    desktop = std::make_unique<testing::RunningProgram>(
        std::vector<std::string>{BRIMLOG_NOTIFICATION_LISTENER, address});
    ASSERT_EQ(desktop->line(), "ready");
  }

  std::string address;
  std::unique_ptr<testing::RunningProgram> desktop;

 private:
  std::unique_ptr<testing::RunningProgram> bus_;
};

// The service's answers rise 25 points an hour over simulated hours (the daemon's clock file
// moves, the refresh button asks again): each is kept in the history, the snapshot's forecast
// is the straight line's end, and the desktop hears once that the session runs out early: a
// restart that fetches the same answer again says nothing more.
TEST_F(DaemonDesktopTest, ForecastsARisingLimitFromItsHistoryAndTellsItOnceAcrossRestarts) {
  fs::create_directories(home() / ".claude/projects");
  write("home/.claude/.credentials.json",
        R"({"claudeAiOauth":{"accessToken":"t","expiresAt":4102444800000}})");
  const Date begun = dateFromUnixSeconds(std::floor(unixSeconds(currentDate())));
  const Date reset = begun + Seconds{4 * 3600.0};  // a five-hour session begun an hour ago
  testing::StubHTTPServer claude{"/api/oauth/usage"};
  const auto answer = [&](int hour) {
    write("clock", formatISO8601(begun + Seconds{hour * 3600.0}));
    claude.respond(200, fmt::format(R"({{"five_hour":{{"utilization":{},"resets_at":"{}"}}}})",
                                    10 + 25 * hour, formatISO8601(reset)));
  };
  answer(0);
  const std::string environment = fmt::format(
      "DBUS_SESSION_BUS_ADDRESS='{}' BRIMLOG_CLAUDE_USAGE_URL='{}' "
      "BRIMLOG_CLOCK_FILE='{}' CLAUDE_CONFIG_DIR= CODEX_HOME=",
      address, claude.url(), (dir() / "clock").string());
  std::unique_ptr<testing::RunningProgram> daemon = start(environment);
  ASSERT_TRUE(eventually([&] { return claude.requests().size() == 1; }));
  for (int hour = 1; hour <= 2; ++hour) {
    // The answer of the hour before has been stored before the clock moves on.
    ASSERT_TRUE(awaitSnapshot([&](const Snapshot& s) {
      return !s.providers.empty() && !s.providers[0].windows.empty() &&
             s.providers[0].windows[0].usedFraction > 0.1 + 0.25 * (hour - 1) - 0.01;
    }));
    answer(hour);
    ASSERT_EQ(refresh().exitStatus, 0);
    ASSERT_TRUE(eventually([&] { return claude.requests().size() == size_t(hour) + 1; }));
  }
  // 10% + 25% an hour reaches 100% at 3.6 hours, before the reset at 4.
  const std::optional<Snapshot> last = awaitSnapshot([&](const Snapshot& s) {
    return !s.providers.empty() && !s.providers[0].forecasts.empty() &&
           s.providers[0].forecasts[0].asOf == begun + Seconds{7200.0};
  });
  ASSERT_TRUE(last) << "no forecast of the last answer";
  const LimitForecast& forecast = last->providers[0].forecasts[0];
  ASSERT_TRUE(forecast.runsOutAt);
  EXPECT_NEAR((*forecast.runsOutAt - begun).count(), 3.6 * 3600, 60);
  EXPECT_NEAR(forecast.usedPerHour, 0.25, 1e-6);

  int early = 0;
  while (const auto line = desktop->line(std::chrono::milliseconds(1500))) {
    early += line->find("runs out early") != std::string::npos;
  }
  EXPECT_EQ(stop(*daemon).exitStatus, 0);
  EXPECT_EQ(early, 1);

  // Forget the fetch timing, so the restart asks again and gets the same answer.
  fs::remove(RefreshState::pathIn(shared()));
  daemon = start(environment);
  EXPECT_TRUE(eventually([&] { return claude.requests().size() == 4; }));
  EXPECT_EQ(desktop->line(std::chrono::milliseconds(1500)), std::nullopt);
  EXPECT_EQ(stop(*daemon).exitStatus, 0);
}

// Limits that arrive through Codex's logs alert like fetched ones, offline too: past 80%, then
// past 95%.
TEST_F(DaemonDesktopTest, CodexLimitsReadFromItsLogsReachTheDesktop) {
  const std::string log = "home/.codex/sessions/2026/11/20/rollout-a.jsonl";
  const Date begun = currentDate() - Seconds{60.0};
  const auto limits = [&](int percent) {
    const Date now = begun + Seconds{static_cast<double>(percent)};
    return fmt::format(
        R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"token_count","info":null,)"
        R"("rate_limits":{{"secondary":{{"used_percent":{},"window_minutes":10080,)"
        R"("resets_at":{:.0f}}}}}}}}})"
        "\n",
        formatISO8601(now), percent, unixSeconds(now) + 3 * 86400);
  };
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    fs::remove_all(dir() / "db");
    fs::remove_all(shared());
    write(log, limits(40));
    std::unique_ptr<testing::RunningProgram> daemon =
        start(fmt::format("DBUS_SESSION_BUS_ADDRESS='{}' CODEX_HOME= CLAUDE_CONFIG_DIR= "
                          "BRIMLOG_CLAUDE_USAGE_URL=http://127.0.0.1:9 "
                          "BRIMLOG_CODEX_USAGE_URL=http://127.0.0.1:9",
                          address),
              offline);
    for (const int percent : {82, 96}) {
      std::ofstream{dir() / log, std::ios::app} << limits(percent);
      // The pace of these few seconds also tells of an early end; the levels are looked for.
      const std::string level = fmt::format("Codex: Weekly at {}", percent);
      std::optional<std::string> told;
      while ((told = desktop->line()) && told->rfind(level, 0) != 0) {
      }
      EXPECT_TRUE(told) << "no notification at " << percent << "%";
    }
    EXPECT_EQ(stop(*daemon).exitStatus, 0);
    while (desktop->line(std::chrono::milliseconds(300))) {
    }
  }
}

// `--metrics`: a scrape over a real socket reads the ledger's counters after a pass, a second
// daemon cannot share the port, and a real Prometheus scraping the daemon reads them back.
TEST_F(DaemonTest, ServesMetricsThatPrometheusScrapes) {
  write("home/.claude/projects/p1/a.jsonl", claudeReply("m1", today(0)));
  const int port = freePort();
  const std::string metrics = fmt::format("--no-notify --metrics 127.0.0.1:{}", port);
  std::unique_ptr<testing::RunningProgram> daemon = start("", true, metrics);
  httplib::Client http{"127.0.0.1", port};
  std::string body, contentType;
  EXPECT_TRUE(eventually([&] {
    const httplib::Result scraped = http.Get("/metrics");
    if (!scraped) return false;
    body = scraped->body;
    contentType = scraped->get_header_value("Content-Type");
    return body.find(R"(brimlog_tokens_total{tool="claude",model="claude-sonnet-4-5",)"
                     R"(kind="output"} 2000)") != std::string::npos;
  })) << body;
  EXPECT_EQ(contentType, "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_THAT(body, HasSubstr("\nbrimlog_passes_total 1\n"));
  EXPECT_EQ(http.Get("/")->status, 404);

  const testing::RunningProgram::Result second = start("", true, metrics, "two")->finish();
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_THAT(
      second.output,
      HasSubstr(fmt::format("cannot serve metrics on 127.0.0.1:{}: Address already in use", port)));

  if (std::system("command -v prometheus >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "prometheus is not installed (Debian's prometheus package; "
                    "scripts/install-deps installs it)";
  }
  const int prometheusPort = freePort();
  write("prometheus.yml", fmt::format("global:\n  scrape_interval: 1s\nscrape_configs:\n"
                                      "  - job_name: brimlog\n    static_configs:\n"
                                      "      - targets: ['127.0.0.1:{}']\n",
                                      port));
  testing::RunningProgram prometheus{
      {"/bin/sh", "-c",
       fmt::format("exec prometheus --config.file='{}' --storage.tsdb.path='{}' "
                   "--web.listen-address=127.0.0.1:{} >/dev/null 2>&1",
                   (dir() / "prometheus.yml").string(), (dir() / "tsdb").string(),
                   prometheusPort)}};
  httplib::Client api{"127.0.0.1", prometheusPort};
  std::string answer = "no answer from prometheus";
  for (int tries = 0; tries < 150 && answer.find(R"(,"2000"])") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto got = api.Get("/api/v1/query?query=brimlog_tokens_total%7Bkind%3D%22output%22%7D");
    if (got) answer = got->body;
  }
  EXPECT_THAT(answer, HasSubstr(R"("model":"claude-sonnet-4-5")"));
  EXPECT_THAT(answer, HasSubstr(R"(,"2000"])"));
  EXPECT_EQ(stop(*daemon).exitStatus, 0);
}

}  // namespace
}  // namespace brimlog
