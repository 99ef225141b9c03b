#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "limits/ClaudeConfigCredentialSource.hpp"
#include "limits/ClaudeLimitsProvider.hpp"
#include "limits/CurlHTTPClient.hpp"
#include "support/LimitsPrinting.hpp"
#include "support/StubCredentialSource.hpp"
#include "support/StubHTTPServer.hpp"
#include "support/TempDir.hpp"

namespace brimlog {
namespace {

using Kind = CredentialError::Kind;
using testing::StubHTTPServer;

const std::string kToken = "sk-ant-oat01-SECRET-token-7f3a";
const Date kNow = dateFromUnixSeconds(1'750'000'000);
const std::string kOneWindow = R"({"five_hour":{"utilization":1}})";

// Claude Code's sign-in record holding the token and the given other "claudeAiOauth" members.
std::string signIn(const std::string& members = "") {
  return R"({"claudeAiOauth":{"accessToken":")" + kToken + "\"" + members + R"(},"mcpOAuth":{}})";
}

LimitWindow live(std::string id, std::string label, double used, double duration,
                 std::optional<Date> resetsAt = std::nullopt) {
  return LimitWindow{std::move(id), std::move(label), used,
                     duration,      resetsAt,         LimitSource::live()};
}

std::vector<LimitWindow> windowsOf(const std::string& body) {
  const auto limits = ClaudeLimitsProvider::decodeUsage(body, kNow);
  EXPECT_TRUE(limits) << body;
  return limits ? limits->windows : std::vector<LimitWindow>{};
}

TEST(ClaudeUsageDecodingTest, WindowsComeInOrderFromTheFixedFieldsAndTheList) {
  EXPECT_EQ(
      windowsOf(R"({
    "five_hour": {"utilization": 42.5, "resets_at": "2025-06-15T15:00:00.250+00:00"},
    "seven_day": {"utilization": 7, "resets_at": "2025-06-20T00:00:00Z"},
    "seven_day_opus": {"utilization": 60, "resets_at": "2025-06-20T00:00:00+02:00"},
    "seven_day_sonnet": {"utilization": 130, "resets_at": null},
    "limits": [
      {"kind": "weekly_scoped", "percent": 12, "resets_at": "2025-06-21T00:00:00Z",
       "scope": {"model": {"display_name": "Haiku Max"}}},
      {"kind": "something_new", "percent": 99}
    ],
    "unknown": [1, 2, 3]})"),
      (std::vector<LimitWindow>{
          live("session", "Session", 0.425, 18000, dateFromUnixSeconds(1749999600.25)),
          live("weekly", "Weekly", 0.07, 604800, dateFromUnixSeconds(1750377600)),
          live("weekly.haiku-max", "Weekly · Haiku Max", 0.12, 604800,
               dateFromUnixSeconds(1750464000)),
          live("weekly.opus", "Weekly · Opus", 0.6, 604800, dateFromUnixSeconds(1750377600 - 7200)),
          live("weekly.sonnet", "Weekly · Sonnet", 1.0, 604800)}));

  // Nothing recognised is still a successful answer; nulls count as missing.
  EXPECT_EQ(ClaudeLimitsProvider::decodeUsage(
                R"({"five_hour":null,"limits":null,"extra_usage":null,"seven_day":{}})", kNow),
            (ProviderLimits{std::nullopt, {}, std::nullopt, ProviderStatus::ok, kNow}));
}

TEST(ClaudeUsageDecodingTest, OverallWindowsFallBackOnTheLimitsList) {
  const Date sessionReset = dateFromUnixSeconds(1749999600);
  const std::string listedSession =
      R"("limits":[{"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"}])";
  struct Row {
    const char* name;
    std::string body;
    std::vector<LimitWindow> windows;
  };
  const Row rows[] = {
      {"the first entry of each kind stands in for a missing field",
       R"({"limits":[{"kind":"weekly_all","percent":30,"resets_at":"2025-06-20T00:00:00Z"},
           {"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"},
           {"kind":"session","percent":10}]})",
       {live("session", "Session", 0.8, 18000, sessionReset),
        live("weekly", "Weekly", 0.3, 604800, dateFromUnixSeconds(1750377600))}},
      {"the field wins and borrows the entry's reset time",
       R"({"five_hour":{"utilization":5},)" + listedSession + "}",
       {live("session", "Session", 0.05, 18000, sessionReset)}},
      {"a field without utilization is ignored whole",
       R"({"five_hour":{"resets_at":"2025-06-15T15:00:00Z"},"limits":[{"kind":"session","percent":80}]})",
       {live("session", "Session", 0.8, 18000)}},
      {"a reset text that is no date is no reset time, with no fallback",
       R"({"five_hour":{"utilization":5,"resets_at":"tomorrow"},)" + listedSession + "}",
       {live("session", "Session", 0.05, 18000)}},
      {"kinds that are only close are not recognised",
       R"({"limits":[{"kind":"Session","percent":80},{"kind":"weekly","percent":1}]})",
       {}},
  };
  for (const Row& row : rows) EXPECT_EQ(windowsOf(row.body), row.windows) << row.name;
}

TEST(ClaudeUsageDecodingTest, ModelWindowsAreDeDuplicatedByTheirId) {
  // The listed Opus covers the fixed Opus field, whatever the case; Sonnet is not covered.
  EXPECT_EQ(windowsOf(R"({"seven_day_opus": {"utilization": 60},
    "seven_day_sonnet": {"utilization": 70},
    "limits": [
      {"kind": "weekly_scoped", "percent": 40, "scope": {"model": {"display_name": "Opus 4.1"}}},
      {"kind": "weekly_scoped", "percent": 50, "scope": {"model": {"display_name": "OPUS 4.1"}}},
      {"kind": "weekly_scoped", "percent": 20, "scope": {"model": {"display_name": ""}}},
      {"kind": "weekly_scoped", "percent": 20, "scope": {"model": {}}},
      {"kind": "weekly_scoped", "percent": 20}]})"),
            (std::vector<LimitWindow>{live("weekly.opus-4.1", "Weekly · Opus 4.1", 0.4, 604800),
                                      live("weekly.sonnet", "Weekly · Sonnet", 0.7, 604800)}));

  // An entry without a figure still claims its id: the later duplicate is skipped, and a listed
  // Sonnet hides the fixed Sonnet field too. A fixed field without a utilization gives nothing.
  EXPECT_EQ(windowsOf(R"({"seven_day_opus": {"utilization": 60},
    "seven_day_sonnet": {"utilization": 70},
    "limits": [
      {"kind": "weekly_scoped", "scope": {"model": {"display_name": "Sonnet 4.5"}}},
      {"kind": "weekly_scoped", "percent": 9, "scope": {"model": {"display_name": "sonnet 4.5"}}}
    ]})"),
            (std::vector<LimitWindow>{live("weekly.opus", "Weekly · Opus", 0.6, 604800)}));
  EXPECT_EQ(windowsOf(R"({"seven_day_opus": {"resets_at": "2025-06-20T00:00:00Z"}})"),
            std::vector<LimitWindow>{});
}

TEST(ClaudeUsageDecodingTest, ExtraUsageBecomesCreditsInDollars) {
  const auto credits = [](std::optional<double> spent, std::optional<double> limit) {
    return std::optional<Credits>(Credits{"Extra usage", std::nullopt, spent, limit, false});
  };
  struct Row {
    std::string extra;
    std::optional<Credits> credits;
  };
  const Row rows[] = {
      {R"("is_enabled":true,"used_credits":1234,"monthly_limit":5000,"decimal_places":2)",
       credits(12.34, 50.0)},
      {R"("is_enabled":true,"used_credits":1234,"monthly_limit":5000)", credits(12.34, 50.0)},
      {R"("is_enabled":true,"used_credits":1234,"monthly_limit":5000,"decimal_places":3)",
       credits(1.234, 5.0)},
      {R"("is_enabled":true,"used_credits":250,"monthly_limit":null)", credits(2.5, std::nullopt)},
      {R"("is_enabled":true,"monthly_limit":0,"decimal_places":0)", credits(std::nullopt, 0.0)},
      {R"("used_credits":1234,"monthly_limit":5000)", std::nullopt},
      {R"("is_enabled":false,"used_credits":1234,"monthly_limit":5000)", std::nullopt},
      {R"("is_enabled":true,"decimal_places":2)", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto limits =
        ClaudeLimitsProvider::decodeUsage(R"({"extra_usage":{)" + row.extra + "}}", kNow);
    ASSERT_TRUE(limits) << row.extra;
    EXPECT_EQ(limits->credits, row.credits) << row.extra;
  }
}

TEST(ClaudeUsageDecodingTest, BodiesOfAnotherShapeDoNotDecodeAndNothingElseIsRead) {
  for (const char* body :
       {"", "<html>busy</html>", "[]", R"({"five_hour":{"utilization":"42"}})", R"({"limits":{}})",
        R"({"limits":[3]})", R"({"limits":[{"kind":"other","percent":true}]})",
        R"({"extra_usage":{"is_enabled":true,"decimal_places":2.5}})",
        R"({"extra_usage":{"is_enabled":"yes"}})"}) {
    EXPECT_EQ(ClaudeLimitsProvider::decodeUsage(body, kNow), std::nullopt) << body;
  }
  // A service echoing the token back must not carry it into the record: only known fields count.
  const auto echoed = ClaudeLimitsProvider::decodeUsage(
      R"({"five_hour":{"utilization":1,"note":")" + kToken +
          R"("},"limits":[{"kind":"weekly_scoped","percent":1,"token":")" + kToken +
          R"(","scope":{"model":{"display_name":"Opus"}}}]})",
      kNow);
  ASSERT_TRUE(echoed);
  expectNoSecret(*echoed, {kToken, "SECRET"});
}

class ClaudeLimitsProviderTest : public testing::TempDirTest {
 protected:
  StubHTTPServer server{"/api/oauth/usage"};
};

TEST_F(ClaudeLimitsProviderTest, EverySignInRecordHasItsOutcome) {
  struct Row {
    const char* name;
    std::string secret;
    ProviderStatus status;
    std::optional<std::string> plan;
    std::optional<Kind> keychainError = std::nullopt;
    bool keychainThrowsOther = false;
  };
  const auto unavailable = ProviderStatus::unavailable;
  const Row rows[] = {
      {"keychain denied", signIn(), ProviderStatus::accessDenied, std::nullopt, Kind::denied},
      {"keychain item missing", signIn(), unavailable, std::nullopt, Kind::notFound},
      {"keychain text malformed", signIn(), unavailable, std::nullopt, Kind::malformed},
      {"keychain fails otherwise", signIn(), unavailable, std::nullopt, std::nullopt, true},
      {"not JSON", "max " + kToken, unavailable, std::nullopt},
      {"a JSON array", "[1]", unavailable, std::nullopt},
      {"no claudeAiOauth", R"({"accessToken":")" + kToken + "\"}", unavailable, std::nullopt},
      {"claudeAiOauth null", R"({"claudeAiOauth":null})", unavailable, std::nullopt},
      {"no access token", R"({"claudeAiOauth":{"subscriptionType":"max"}})", unavailable,
       std::nullopt},
      {"empty access token", R"({"claudeAiOauth":{"accessToken":"","subscriptionType":"max"}})",
       unavailable, std::nullopt},
      {"expiry of the wrong type", signIn(R"(,"expiresAt":"soon")"), unavailable, std::nullopt},
      {"plan of the wrong type", signIn(R"(,"subscriptionType":5)"), unavailable, std::nullopt},
      {"expired exactly now", signIn(R"(,"expiresAt":1750000000000,"subscriptionType":"pro")"),
       ProviderStatus::signInNeeded, "Pro"},
      {"expired a millisecond ago", signIn(R"(,"expiresAt":1749999999999)"),
       ProviderStatus::signInNeeded, std::nullopt},
      {"valid a millisecond more", signIn(R"(,"expiresAt":1750000000001)"), ProviderStatus::ok,
       std::nullopt},
      {"empty plan", signIn(R"(,"subscriptionType":"")"), ProviderStatus::ok, std::nullopt},
      {"null plan", signIn(R"(,"subscriptionType":null)"), ProviderStatus::ok, std::nullopt},
      {"plan", signIn(R"(,"subscriptionType":"team_premium")"), ProviderStatus::ok, "Team_premium"},
  };
  server.respond(200, kOneWindow);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto credentials = std::make_shared<testing::StubCredentialSource>();
    credentials->secret = row.secret;
    credentials->keychainError = row.keychainError;
    credentials->throwOther = row.keychainThrowsOther;
    server.clearRequests();
    const ProviderLimits limits =
        ClaudeLimitsProvider{credentials, std::make_shared<CurlHTTPClient>(), server.url()}.fetch(
            kNow);
    ProviderLimits expected{row.plan, {}, std::nullopt, row.status, kNow};
    if (row.status == ProviderStatus::ok)
      expected.windows = {live("session", "Session", 0.01, 18000)};
    EXPECT_EQ(limits, expected);
    EXPECT_EQ(server.requests().size(), row.status == ProviderStatus::ok ? 1u : 0u);
    expectNoSecret(limits, {kToken, "SECRET"});
  }
}

TEST_F(ClaudeLimitsProviderTest, AsksTheServiceWithTheSignInOnFileAndKeepsThePlan) {
  write("claude/.credentials.json",
        signIn(R"(,"expiresAt":1750003600000,"subscriptionType":"max")"));
  ClaudeLimitsProvider provider{
      std::make_shared<ClaudeConfigCredentialSource>(std::vector{dir() / "claude"}),
      std::make_shared<CurlHTTPClient>(), server.url()};
  const auto answer = [](ProviderStatus status) {
    return ProviderLimits{"Max", {}, std::nullopt, status, kNow};
  };

  server.respond(200, kOneWindow);
  ProviderLimits ok = answer(ProviderStatus::ok);
  ok.windows = {live("session", "Session", 0.01, 18000)};
  EXPECT_EQ(provider.fetch(kNow), ok);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/oauth/usage");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kToken);
  EXPECT_EQ(requests[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(requests[0].header("User-Agent"), "Brimlog/0.1.0");

  // Failures keep the plan and never carry the token, even when the service echoes it.
  server.respond(429, signIn());
  EXPECT_EQ(provider.fetch(kNow), answer(ProviderStatus::rateLimited));
  server.respond(200, "<html>" + kToken + "</html>");
  EXPECT_EQ(provider.fetch(kNow), answer(ProviderStatus::unreachable));
  ClaudeLimitsProvider nobodyListening{
      std::make_shared<ClaudeConfigCredentialSource>(std::vector{dir() / "claude"}),
      std::make_shared<CurlHTTPClient>(), testing::closedPortURL()};
  EXPECT_EQ(nobodyListening.fetch(kNow), answer(ProviderStatus::unreachable));
}

}  // namespace
}  // namespace brimlog
