#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "limits/ClaudeLimitsProvider.hpp"
#include "limits/CurlHTTPClient.hpp"
#include "support/LimitsPrinting.hpp"
#include "support/StubCredentialSource.hpp"
#include "support/StubHTTPServer.hpp"

namespace brimlog {
namespace {

using testing::StubCredentialSource;
using testing::StubHTTPServer;

constexpr const char* kToken = "sk-ant-oat01-SECRET-token-7f3a";
const Date kNow = dateFromUnixSeconds(1'750'000'000);

// Claude Code's keychain document with the given "claudeAiOauth" members.
std::string credentialsWith(const std::string& members) {
  return R"({"claudeAiOauth":{)" + members + R"(},"mcpOAuth":{"x":1}})";
}

// A sign-in valid for another hour, on the "max" plan.
std::string validCredentials() {
  return credentialsWith(R"("accessToken":")" + std::string(kToken) +
                         R"(","refreshToken":"r","expiresAt":1750003600000,)"
                         R"("subscriptionType":"max","scopes":["user:inference"])");
}

class ClaudeLimitsProviderTest : public ::testing::Test {
 protected:
  ClaudeLimitsProvider provider(std::optional<std::string> url = std::nullopt) {
    return ClaudeLimitsProvider{credentials, std::make_shared<CurlHTTPClient>(),
                                url.value_or(server.url())};
  }

  // The answer to a successful request whose body is `body`.
  ProviderLimits okWith(const std::string& body) {
    server.respond(200, body);
    return provider().fetch(kNow);
  }

  StubHTTPServer server{"/api/oauth/usage"};
  std::shared_ptr<StubCredentialSource> credentials = [] {
    auto source = std::make_shared<StubCredentialSource>();
    source->secret = validCredentials();
    return source;
  }();
};

LimitWindow liveWindow(std::string id, std::string label, double used, double duration,
                       std::optional<Date> resetsAt) {
  return LimitWindow{std::move(id), std::move(label), used,
                     duration,      resetsAt,         LimitSource::live()};
}

TEST_F(ClaudeLimitsProviderTest, EveryOutcomeHasItsStatus) {
  struct Row {
    const char* name;
    std::optional<CredentialError::Kind> keychainError;
    bool keychainThrowsOther;
    std::string secret;
    int httpStatus;
    std::string body;
    ProviderStatus expected;
    std::optional<std::string> plan;
    size_t requests;
  };
  const std::string valid = validCredentials();
  const std::string token = kToken;
  const std::string window = R"({"five_hour":{"utilization":1}})";
  const std::vector<Row> rows = {
      {"keychain denied", CredentialError::Kind::denied, false, valid, 200, "{}",
       ProviderStatus::accessDenied, std::nullopt, 0},
      {"keychain item missing", CredentialError::Kind::notFound, false, valid, 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"keychain text malformed", CredentialError::Kind::malformed, false, valid, 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"keychain fails otherwise", std::nullopt, true, valid, 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"secret not JSON", std::nullopt, false, "max " + token, 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"secret a JSON array", std::nullopt, false, "[1]", 200, "{}", ProviderStatus::unavailable,
       std::nullopt, 0},
      {"no claudeAiOauth", std::nullopt, false, R"({"accessToken":")" + token + "\"}", 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"claudeAiOauth null", std::nullopt, false, R"({"claudeAiOauth":null})", 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"no access token", std::nullopt, false, credentialsWith(R"("subscriptionType":"max")"), 200,
       "{}", ProviderStatus::unavailable, std::nullopt, 0},
      {"empty access token", std::nullopt, false,
       credentialsWith(R"("accessToken":"","subscriptionType":"max")"), 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"expiry of the wrong type", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token + R"(","expiresAt":"soon")"), 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"plan of the wrong type", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token + R"(","subscriptionType":5)"), 200, "{}",
       ProviderStatus::unavailable, std::nullopt, 0},
      {"expired exactly now", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token +
                       R"(","expiresAt":1750000000000,"subscriptionType":"pro")"),
       200, "{}", ProviderStatus::signInNeeded, "Pro", 0},
      {"expired a millisecond ago", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token + R"(","expiresAt":1749999999999)"), 200, "{}",
       ProviderStatus::signInNeeded, std::nullopt, 0},
      {"valid a millisecond more", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token + R"(","expiresAt":1750000000001)"), 200,
       window, ProviderStatus::ok, std::nullopt, 1},
      {"no expiry, empty plan", std::nullopt, false,
       credentialsWith(R"("accessToken":")" + token + R"(","subscriptionType":"")"), 200, window,
       ProviderStatus::ok, std::nullopt, 1},
      {"200 decodable", std::nullopt, false, valid, 200, window, ProviderStatus::ok, "Max", 1},
      {"204 without a body", std::nullopt, false, valid, 204, "", ProviderStatus::unreachable,
       "Max", 1},
      {"200 not JSON", std::nullopt, false, valid, 200, "<html>busy</html>",
       ProviderStatus::unreachable, "Max", 1},
      {"200 an array", std::nullopt, false, valid, 200, "[]", ProviderStatus::unreachable, "Max",
       1},
      {"200 utilization as text", std::nullopt, false, valid, 200,
       R"({"five_hour":{"utilization":"42"}})", ProviderStatus::unreachable, "Max", 1},
      {"200 limits not a list", std::nullopt, false, valid, 200, R"({"limits":{}})",
       ProviderStatus::unreachable, "Max", 1},
      {"200 limit not an object", std::nullopt, false, valid, 200, R"({"limits":[3]})",
       ProviderStatus::unreachable, "Max", 1},
      {"200 unused kind of the wrong type", std::nullopt, false, valid, 200,
       R"({"limits":[{"kind":"other","percent":true}]})", ProviderStatus::unreachable, "Max", 1},
      {"200 fractional decimal places", std::nullopt, false, valid, 200,
       R"({"extra_usage":{"is_enabled":true,"used_credits":1,"decimal_places":2.5}})",
       ProviderStatus::unreachable, "Max", 1},
      {"200 is_enabled as text", std::nullopt, false, valid, 200,
       R"({"extra_usage":{"is_enabled":"yes"}})", ProviderStatus::unreachable, "Max", 1},
      {"401", std::nullopt, false, valid, 401, R"({"error":"expired"})",
       ProviderStatus::signInNeeded, "Max", 1},
      {"403", std::nullopt, false, valid, 403, "", ProviderStatus::signInNeeded, "Max", 1},
      {"429", std::nullopt, false, valid, 429, R"({"five_hour":{"utilization":1}})",
       ProviderStatus::rateLimited, "Max", 1},
      {"302 is not followed", std::nullopt, false, valid, 302, "", ProviderStatus::unreachable,
       "Max", 1},
      {"500", std::nullopt, false, valid, 500, "{}", ProviderStatus::unreachable, "Max", 1},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    credentials->keychainError = row.keychainError;
    credentials->throwOther = row.keychainThrowsOther;
    credentials->secret = row.secret;
    server.clearRequests();
    server.respond(row.httpStatus, row.body);

    const ProviderLimits limits = provider().fetch(kNow);
    EXPECT_EQ(limits.status, row.expected);
    EXPECT_EQ(limits.plan, row.plan);
    EXPECT_EQ(limits.fetchedAt, kNow);
    EXPECT_EQ(limits.windows.empty(), row.expected != ProviderStatus::ok);
    if (row.expected != ProviderStatus::ok) {
      EXPECT_EQ(limits.credits, std::nullopt);
    }
    EXPECT_EQ(server.requests().size(), row.requests);
  }
  ASSERT_FALSE(credentials->servicesAsked.empty());
  for (const std::string& service : credentials->servicesAsked) {
    EXPECT_EQ(service, "Claude Code-credentials");
  }
}

TEST_F(ClaudeLimitsProviderTest, AServerThatCannotBeReachedIsUnreachable) {
  const ProviderLimits limits = provider(testing::closedPortURL("/api/oauth/usage")).fetch(kNow);
  EXPECT_EQ(limits, (ProviderLimits{"Max", {}, std::nullopt, ProviderStatus::unreachable, kNow}));
}

TEST_F(ClaudeLimitsProviderTest, TheRequestCarriesTheTokenAndTheClient) {
  okWith("{}");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/oauth/usage");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(kToken));
  EXPECT_EQ(requests[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(requests[0].header("User-Agent"), "Brimlog/0.1.0");
}

TEST_F(ClaudeLimitsProviderTest, ASuccessfulAnswerListsItsWindowsInOrder) {
  const ProviderLimits limits = okWith(R"({
    "five_hour": {"utilization": 42.5, "resets_at": "2025-06-15T15:00:00.250+00:00"},
    "seven_day": {"utilization": 7, "resets_at": "2025-06-20T00:00:00Z"},
    "seven_day_opus": {"utilization": 60, "resets_at": "2025-06-20T00:00:00+02:00"},
    "seven_day_sonnet": {"utilization": 130, "resets_at": null},
    "limits": [
      {"kind": "weekly_scoped", "percent": 12, "resets_at": "2025-06-21T00:00:00Z",
       "scope": {"model": {"display_name": "Haiku Max"}}},
      {"kind": "something_new", "percent": 99}
    ],
    "unknown": [1, 2, 3]
  })");
  EXPECT_EQ(limits.status, ProviderStatus::ok);
  EXPECT_EQ(limits.plan, "Max");
  EXPECT_EQ(limits.credits, std::nullopt);
  const std::vector<LimitWindow> expected = {
      liveWindow("session", "Session", 0.425, 18000, dateFromUnixSeconds(1749999600.25)),
      liveWindow("weekly", "Weekly", 0.07, 604800, dateFromUnixSeconds(1750377600)),
      liveWindow("weekly.haiku-max", "Weekly · Haiku Max", 0.12, 604800,
                 dateFromUnixSeconds(1750464000)),
      liveWindow("weekly.opus", "Weekly · Opus", 0.6, 604800,
                 dateFromUnixSeconds(1750377600 - 7200)),
      liveWindow("weekly.sonnet", "Weekly · Sonnet", 1.0, 604800, std::nullopt),
  };
  EXPECT_EQ(limits.windows, expected);

  // Nothing recognised is still a successful answer; nulls count as missing.
  const ProviderLimits empty =
      okWith(R"({"five_hour":null,"limits":null,"extra_usage":null,"seven_day":{}})");
  EXPECT_EQ(empty, (ProviderLimits{"Max", {}, std::nullopt, ProviderStatus::ok, kNow}));
}

TEST_F(ClaudeLimitsProviderTest, OverallWindowsFallBackOnTheLimitsList) {
  // No fixed field: the first "session" and "weekly_all" entries stand in.
  auto limits = okWith(R"({"limits":[
      {"kind":"weekly_all","percent":30,"resets_at":"2025-06-20T00:00:00Z"},
      {"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"},
      {"kind":"session","percent":10}]})");
  ASSERT_EQ(limits.windows.size(), 2u);
  EXPECT_EQ(limits.windows[0],
            liveWindow("session", "Session", 0.8, 18000, dateFromUnixSeconds(1749999600)));
  EXPECT_EQ(limits.windows[1],
            liveWindow("weekly", "Weekly", 0.3, 604800, dateFromUnixSeconds(1750377600)));

  // The fixed value wins; without its own reset time it borrows the entry's.
  limits = okWith(R"({"five_hour":{"utilization":5},
      "limits":[{"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"}]})");
  ASSERT_EQ(limits.windows.size(), 1u);
  EXPECT_EQ(limits.windows[0],
            liveWindow("session", "Session", 0.05, 18000, dateFromUnixSeconds(1749999600)));

  // A fixed field without a utilization is ignored whole, its reset time included.
  limits = okWith(R"({"five_hour":{"resets_at":"2025-06-15T15:00:00Z"},
      "limits":[{"kind":"session","percent":80}]})");
  ASSERT_EQ(limits.windows.size(), 1u);
  EXPECT_EQ(limits.windows[0], liveWindow("session", "Session", 0.8, 18000, std::nullopt));

  // A reset text that is no date leaves the reset time unknown; no fallback for it.
  limits = okWith(R"({"five_hour":{"utilization":5,"resets_at":"tomorrow"},
      "limits":[{"kind":"session","percent":80,"resets_at":"2025-06-15T15:00:00Z"}]})");
  ASSERT_EQ(limits.windows.size(), 1u);
  EXPECT_EQ(limits.windows[0].resetsAt, std::nullopt);

  // Entries whose kind is only close are not recognised; nothing gives no window.
  limits = okWith(R"({"limits":[{"kind":"Session","percent":80},{"kind":"weekly","percent":1}]})");
  EXPECT_TRUE(limits.windows.empty());
}

TEST_F(ClaudeLimitsProviderTest, ModelWindowsAreDeDuplicatedByTheirId) {
  auto limits = okWith(R"({
    "seven_day_opus": {"utilization": 60},
    "seven_day_sonnet": {"utilization": 70},
    "limits": [
      {"kind": "weekly_scoped", "percent": 40, "scope": {"model": {"display_name": "Opus 4.1"}}},
      {"kind": "weekly_scoped", "percent": 50, "scope": {"model": {"display_name": "OPUS 4.1"}}},
      {"kind": "weekly_scoped", "percent": 20, "scope": {"model": {"display_name": ""}}},
      {"kind": "weekly_scoped", "percent": 20, "scope": {"model": {}}},
      {"kind": "weekly_scoped", "percent": 20}
    ]})");
  std::vector<std::string> ids;
  for (const auto& window : limits.windows) ids.push_back(window.id);
  // The listed Opus covers the fixed Opus field; Sonnet is not covered.
  EXPECT_EQ(ids, (std::vector<std::string>{"weekly.opus-4.1", "weekly.sonnet"}));
  EXPECT_EQ(limits.windows[0].label, "Weekly · Opus 4.1");
  EXPECT_DOUBLE_EQ(limits.windows[0].usedFraction, 0.4);

  // An entry without a figure still claims its id: the later duplicate is skipped, and a
  // listed Sonnet without a figure hides the fixed Sonnet field too.
  limits = okWith(R"({
    "seven_day_opus": {"utilization": 60},
    "seven_day_sonnet": {"utilization": 70},
    "limits": [
      {"kind": "weekly_scoped", "scope": {"model": {"display_name": "Sonnet 4.5"}}},
      {"kind": "weekly_scoped", "percent": 9, "scope": {"model": {"display_name": "sonnet 4.5"}}}
    ]})");
  ASSERT_EQ(limits.windows.size(), 1u);
  EXPECT_EQ(limits.windows[0],
            liveWindow("weekly.opus", "Weekly · Opus", 0.6, 604800, std::nullopt));

  // A fixed field without a utilization gives nothing.
  limits = okWith(R"({"seven_day_opus": {"resets_at": "2025-06-20T00:00:00Z"}})");
  EXPECT_TRUE(limits.windows.empty());
}

TEST_F(ClaudeLimitsProviderTest, ExtraUsageBecomesCreditsInDollars) {
  const auto creditsFor = [this](const std::string& extra) {
    return okWith(R"({"extra_usage":)" + extra + "}").credits;
  };
  const Credits cents{"Extra usage", std::nullopt, 12.34, 50.0, false};
  EXPECT_EQ(
      creditsFor(
          R"({"is_enabled":true,"used_credits":1234,"monthly_limit":5000,"decimal_places":2})"),
      cents);
  EXPECT_EQ(creditsFor(R"({"is_enabled":true,"used_credits":1234,"monthly_limit":5000})"), cents);
  EXPECT_EQ(
      creditsFor(
          R"({"is_enabled":true,"used_credits":1234,"monthly_limit":5000,"decimal_places":3})"),
      (Credits{"Extra usage", std::nullopt, 1.234, 5.0, false}));
  EXPECT_EQ(creditsFor(R"({"is_enabled":true,"used_credits":250,"monthly_limit":null})"),
            (Credits{"Extra usage", std::nullopt, 2.5, std::nullopt, false}));
  EXPECT_EQ(creditsFor(R"({"is_enabled":true,"monthly_limit":0,"decimal_places":0})"),
            (Credits{"Extra usage", std::nullopt, std::nullopt, 0.0, false}));

  EXPECT_EQ(creditsFor(R"({"used_credits":1234,"monthly_limit":5000})"), std::nullopt);
  EXPECT_EQ(creditsFor(R"({"is_enabled":false,"used_credits":1234,"monthly_limit":5000})"),
            std::nullopt);
  EXPECT_EQ(creditsFor(R"({"is_enabled":true,"decimal_places":2})"), std::nullopt);
}

TEST_F(ClaudeLimitsProviderTest, ThePlanIsCapitalisedAndOtherwiseKept) {
  const auto planFor = [this](const std::string& subscription) {
    credentials->secret = credentialsWith(R"("accessToken":")" + std::string(kToken) +
                                          R"(","subscriptionType":)" + subscription);
    return okWith("{}").plan;
  };
  EXPECT_EQ(planFor(R"("max")"), "Max");
  EXPECT_EQ(planFor(R"("team_premium")"), "Team_premium");
  EXPECT_EQ(planFor(R"("Pro")"), "Pro");
  EXPECT_EQ(planFor(R"("énterprise")"), "Énterprise");
  EXPECT_EQ(planFor(R"("")"), std::nullopt);
  EXPECT_EQ(planFor("null"), std::nullopt);
}

TEST_F(ClaudeLimitsProviderTest, TheTokenNeverAppearsInWhatTheProviderProduces) {
  // The service echoing the token back must not carry it into the record either: only known
  // fields are read.
  const std::string echo = std::string(R"({"five_hour":{"utilization":1,"note":")") + kToken +
                           R"("},"limits":[{"kind":"weekly_scoped","percent":1,)"
                           R"("scope":{"model":{"display_name":"Opus"}},"token":")" +
                           kToken + R"("}]})";
  std::vector<ProviderLimits> results;
  for (int status : {200, 401, 429, 500}) {
    server.respond(status, echo);
    results.push_back(provider().fetch(kNow));
  }
  server.respond(200, std::string("not json ") + kToken);
  results.push_back(provider().fetch(kNow));
  results.push_back(provider(testing::closedPortURL("/x")).fetch(kNow));
  credentials->secret =
      std::string(R"({"claudeAiOauth":{"accessToken":")") + kToken + R"(","expiresAt":1})";
  results.push_back(provider().fetch(kNow));
  credentials->secret = std::string("not json ") + kToken;
  results.push_back(provider().fetch(kNow));

  for (const ProviderLimits& limits : results) expectNoSecret(limits, {kToken, "SECRET"});
}

}  // namespace
}  // namespace brimlog
