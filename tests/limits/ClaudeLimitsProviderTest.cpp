#include <gtest/gtest.h>

#include <tuple>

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
using Windows = std::vector<LimitWindow>;

const std::string kToken = "sk-ant-oat01-SECRET-token-7f3a";
const Date kNow = dateFromUnixSeconds(1'750'000'000);

// Claude Code's sign-in record holding the token and the given other "claudeAiOauth" members.
std::string signIn(const std::string& members = "") {
  return R"({"claudeAiOauth":{"accessToken":")" + kToken + "\"" + members + R"(},"mcpOAuth":{}})";
}

LimitWindow live(std::string id, std::string label, double used, double duration,
                 std::optional<Date> resetsAt = std::nullopt) {
  return LimitWindow{std::move(id), std::move(label), used,
                     duration,      resetsAt,         LimitSource::live()};
}

// A "limits" entry of kind "weekly_scoped" for the model of that display name.
std::string scoped(const std::string& percent, const std::string& model) {
  return R"({"kind":"weekly_scoped",)" + percent + R"("scope":{"model":{"display_name":")" + model +
         "\"}}}";
}

TEST(ClaudeUsageDecodingTest, WindowsComeFromTheFixedFieldsAndTheList) {
  const Date at15 = dateFromUnixSeconds(1749999600), week = dateFromUnixSeconds(1750377600);
  const std::string listed =
      R"("limits":[{"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"}])";
  const std::string opusAndSonnet =
      R"("seven_day_opus":{"utilization":60},"seven_day_sonnet":{"utilization":70},)";
  const std::tuple<const char*, std::string, Windows> rows[] = {
      {"every kind, in order",
       R"({"five_hour":{"utilization":42.5,"resets_at":"2025-06-15T15:00:00.250+00:00"},
           "seven_day":{"utilization":7,"resets_at":"2025-06-20T00:00:00Z"},
           "seven_day_opus":{"utilization":60,"resets_at":"2025-06-20T00:00:00+02:00"},
           "seven_day_sonnet":{"utilization":130,"resets_at":null},"unknown":[1],
           "limits":[{"kind":"weekly_scoped","percent":12,"resets_at":"2025-06-21T00:00:00Z",
                      "scope":{"model":{"display_name":"Haiku Max"}}},
                     {"kind":"something_new","percent":99}]})",
       {live("session", "Session", 0.425, 18000, dateFromUnixSeconds(1749999600.25)),
        live("weekly", "Weekly", 0.07, 604800, week),
        live("weekly.haiku-max", "Weekly · Haiku Max", 0.12, 604800,
             dateFromUnixSeconds(1750464000)),
        live("weekly.opus", "Weekly · Opus", 0.6, 604800, week - Seconds{7200}),
        live("weekly.sonnet", "Weekly · Sonnet", 1.0, 604800)}},
      {"nothing recognised, nulls as missing",
       R"({"five_hour":null,"limits":null,"extra_usage":null,"seven_day":{}})",
       {}},
      {"the first entry of each kind stands in for a missing field",
       R"({"limits":[{"kind":"weekly_all","percent":30,"resets_at":"2025-06-20T00:00:00Z"},
                     {"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"},
                     {"kind":"session","percent":10}]})",
       {live("session", "Session", 0.8, 18000, at15), live("weekly", "Weekly", 0.3, 604800, week)}},
      {"the field wins and borrows the entry's reset time",
       R"({"five_hour":{"utilization":5},)" + listed + "}",
       {live("session", "Session", 0.05, 18000, at15)}},
      {"a field without utilization is ignored whole",
       R"({"five_hour":{"resets_at":"2025-06-15T15:00:00Z"},"limits":[{"kind":"session","percent":80}]})",
       {live("session", "Session", 0.8, 18000)}},
      {"a reset text that is no date is no reset time, with no fallback",
       R"({"five_hour":{"utilization":5,"resets_at":"tomorrow"},)" + listed + "}",
       {live("session", "Session", 0.05, 18000)}},
      {"kinds that are only close are not recognised",
       R"({"limits":[{"kind":"Session","percent":80},{"kind":"weekly","percent":1}]})",
       {}},
      {"a listed Opus covers the fixed field, whatever the case; Sonnet is not covered",
       "{" + opusAndSonnet + R"("limits":[)" + scoped(R"("percent":40,)", "Opus 4.1") + "," +
           scoped(R"("percent":50,)", "OPUS 4.1") + "," + scoped(R"("percent":20,)", "") +
           R"(,{"kind":"weekly_scoped","percent":20,"scope":{"model":{}}},)"
           R"({"kind":"weekly_scoped","percent":20}]})",
       {live("weekly.opus-4.1", "Weekly · Opus 4.1", 0.4, 604800),
        live("weekly.sonnet", "Weekly · Sonnet", 0.7, 604800)}},
      {"an entry without a figure still claims its id, and hides the fixed field",
       "{" + opusAndSonnet + R"("limits":[)" + scoped("", "Sonnet 4.5") + "," +
           scoped(R"("percent":9,)", "sonnet 4.5") + "]}",
       {live("weekly.opus", "Weekly · Opus", 0.6, 604800)}},
      {"a fixed model field without utilization gives nothing",
       R"({"seven_day_opus":{"resets_at":"2025-06-20T00:00:00Z"}})",
       {}},
  };
  for (const auto& [name, body, windows] : rows) {
    EXPECT_EQ(ClaudeLimitsProvider::decodeUsage(body, kNow),
              (ProviderLimits{std::nullopt, windows, std::nullopt, ProviderStatus::ok, kNow}))
        << name;
  }
}

TEST(ClaudeUsageDecodingTest, ExtraUsageBecomesCreditsInDollars) {
  const auto credits = [](std::optional<double> spent, std::optional<double> limit) {
    return std::optional<Credits>(Credits{"Extra usage", std::nullopt, spent, limit, false});
  };
  const std::string used = R"("is_enabled":true,"used_credits":1234,"monthly_limit":5000)";
  const std::pair<std::string, std::optional<Credits>> rows[] = {
      {used + R"(,"decimal_places":2)", credits(12.34, 50.0)},
      {used, credits(12.34, 50.0)},
      {used + R"(,"decimal_places":3)", credits(1.234, 5.0)},
      {R"("is_enabled":true,"used_credits":250,"monthly_limit":null)", credits(2.5, std::nullopt)},
      {R"("is_enabled":true,"monthly_limit":0,"decimal_places":0)", credits(std::nullopt, 0.0)},
      {R"("used_credits":1234,"monthly_limit":5000)", std::nullopt},
      {R"("is_enabled":false,"used_credits":1234,"monthly_limit":5000)", std::nullopt},
      {R"("is_enabled":true,"decimal_places":2)", std::nullopt}};
  for (const auto& [extra, expected] : rows) {
    const auto limits =
        ClaudeLimitsProvider::decodeUsage(R"({"extra_usage":{)" + extra + "}}", kNow);
    ASSERT_TRUE(limits) << extra;
    EXPECT_EQ(limits->credits, expected) << extra;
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
      R"({"five_hour":{"utilization":1,"note":")" + kToken + R"("},"limits":[)" +
          scoped(R"("percent":1,"token":")" + kToken + "\",", "Opus") + "]}",
      kNow);
  ASSERT_TRUE(echoed);
  expectNoSecret(*echoed, {kToken, "SECRET"});
}

class ClaudeLimitsProviderTest : public testing::TempDirTest {
 protected:
  testing::StubHTTPServer server{"/api/oauth/usage"};
};

TEST_F(ClaudeLimitsProviderTest, EverySignInRecordHasItsOutcome) {
  const auto unavailable = ProviderStatus::unavailable, ok = ProviderStatus::ok,
             signInNeeded = ProviderStatus::signInNeeded;
  const std::optional<std::string> none;
  server.respond(200, R"({"five_hour":{"utilization":1}})");
  using testing::StubCredentialSource;
  const auto secret = &StubCredentialSource::answering;
  const auto failing = &StubCredentialSource::failing;
  const std::tuple<const char*, StubCredentialSource, ProviderStatus, std::optional<std::string>>
      rows[] = {
          // The keychain's own failures: only a refusal is told apart.
          {"keychain denied", failing(Kind::denied), ProviderStatus::accessDenied, none},
          {"keychain item missing", failing(Kind::notFound), unavailable, none},
          {"keychain text malformed", failing(Kind::malformed), unavailable, none},
          {"keychain fails otherwise", StubCredentialSource::throwing(), unavailable, none},
          {"not JSON", secret("max " + kToken), unavailable, none},
          {"a JSON array", secret("[1]"), unavailable, none},
          {"no claudeAiOauth", secret(R"({"accessToken":")" + kToken + "\"}"), unavailable, none},
          {"claudeAiOauth null", secret(R"({"claudeAiOauth":null})"), unavailable, none},
          {"no access token", secret(R"({"claudeAiOauth":{"subscriptionType":"max"}})"),
           unavailable, none},
          {"empty access token",
           secret(R"({"claudeAiOauth":{"accessToken":"","subscriptionType":"max"}})"), unavailable,
           none},
          {"expiry of the wrong type", secret(signIn(R"(,"expiresAt":"soon")")), unavailable, none},
          {"plan of the wrong type", secret(signIn(R"(,"subscriptionType":5)")), unavailable, none},
          {"expired exactly now",
           secret(signIn(R"(,"expiresAt":1750000000000,"subscriptionType":"pro")")), signInNeeded,
           "Pro"},
          {"expired a millisecond ago", secret(signIn(R"(,"expiresAt":1749999999999)")),
           signInNeeded, none},
          {"valid a millisecond more", secret(signIn(R"(,"expiresAt":1750000000001)")), ok, none},
          {"empty plan", secret(signIn(R"(,"subscriptionType":"")")), ok, none},
          {"null plan", secret(signIn(R"(,"subscriptionType":null)")), ok, none},
          {"plan", secret(signIn(R"(,"subscriptionType":"team_premium")")), ok, "Team_premium"}};
  for (const auto& [name, keychain, status, plan] : rows) {
    server.clearRequests();
    ClaudeLimitsProvider provider{std::make_shared<StubCredentialSource>(keychain),
                                  std::make_shared<CurlHTTPClient>(), server.url()};
    const ProviderLimits limits = provider.fetch(kNow);
    ProviderLimits expected{plan, {}, std::nullopt, status, kNow};
    if (status == ok) expected.windows = {live("session", "Session", 0.01, 18000)};
    EXPECT_EQ(limits, expected) << name;
    EXPECT_EQ(server.requests().size(), status == ok ? 1u : 0u) << name;
    expectNoSecret(limits, {kToken, "SECRET"});
  }
}

TEST_F(ClaudeLimitsProviderTest, AsksTheServiceWithTheSignInOnFileAndKeepsThePlan) {
  write("claude/.credentials.json",
        signIn(R"(,"expiresAt":1750003600000,"subscriptionType":"max")"));
  const auto provider = [&](const std::string& url) {
    return ClaudeLimitsProvider{
        std::make_shared<ClaudeConfigCredentialSource>(std::vector{dir() / "claude"}),
        std::make_shared<CurlHTTPClient>(), url};
  };
  const auto answer = [](ProviderStatus status, Windows windows = {}) {
    return ProviderLimits{"Max", std::move(windows), std::nullopt, status, kNow};
  };
  server.respond(200, R"({"five_hour":{"utilization":1}})");
  EXPECT_EQ(provider(server.url()).fetch(kNow),
            answer(ProviderStatus::ok, {live("session", "Session", 0.01, 18000)}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/oauth/usage");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kToken);
  EXPECT_EQ(requests[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(requests[0].header("User-Agent"), "Brimlog/0.1.0");

  // Failures keep the plan and never carry the token, even when the service echoes it.
  server.respond(429, signIn());
  EXPECT_EQ(provider(server.url()).fetch(kNow), answer(ProviderStatus::rateLimited));
  server.respond(200, "<html>" + kToken + "</html>");
  EXPECT_EQ(provider(server.url()).fetch(kNow), answer(ProviderStatus::unreachable));
  EXPECT_EQ(provider(testing::closedPortURL()).fetch(kNow), answer(ProviderStatus::unreachable));
}

}  // namespace
}  // namespace brimlog
