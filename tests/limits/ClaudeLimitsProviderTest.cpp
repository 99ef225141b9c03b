#include <gtest/gtest.h>

#include <stdexcept>

#include "limits/ClaudeConfigCredentialSource.hpp"
#include "limits/ClaudeLimitsProvider.hpp"
#include "limits/CurlHTTPClient.hpp"
#include "support/DecodingCase.hpp"
#include "support/LimitsPrinting.hpp"
#include "support/StubCredentialSource.hpp"
#include "support/StubHTTPServer.hpp"
#include "support/TempDir.hpp"

namespace brimlog {
namespace {

using Kind = CredentialError::Kind;
using testing::StubCredentialSource;

// The token of the sign-in records in tests/data/limits/claude-sign-in.json.
const std::string kToken = "sk-ant-oat01-SECRET-token-7f3a";
const Date kNow = dateFromUnixSeconds(1'750'000'000);
const LimitWindow kOnePercent{"session", "Session", 0.01, 18000, std::nullopt, LimitSource::live()};

// The bodies and what they decode to are in tests/data/limits/claude-usage.json.
TEST(ClaudeUsageDecodingTest, BodiesGiveTheirWindowsAndCreditsOrDoNotDecode) {
  for (const auto& [name, body, expected] : testing::decodingCases("claude-usage.json", kNow)) {
    EXPECT_EQ(ClaudeLimitsProvider::decodeUsage(body, kNow), expected) << name;
  }
}

using ClaudeLimitsProviderTest = testing::TempDirTest;

TEST_F(ClaudeLimitsProviderTest, EverySignInRecordHasItsOutcomeAndThePlanIsKept) {
  testing::StubHTTPServer server{"/api/oauth/usage"};
  server.respond(200, R"({"five_hour":{"utilization":1}})");
  const auto failing = [](auto error) {
    return StubCredentialSource(std::make_exception_ptr(error));
  };
  const auto unavailable = ProviderStatus::unavailable;
  struct Row {
    std::string name;
    StubCredentialSource keychain;
    ProviderStatus status;
    std::optional<std::string> plan = std::nullopt;
  };
  // The keychain's own failures: only a refusal is told apart.
  std::vector<Row> rows = {
      {"keychain denied", failing(CredentialError(Kind::denied, "")), ProviderStatus::accessDenied},
      {"keychain item missing", failing(CredentialError(Kind::notFound, "")), unavailable},
      {"keychain text malformed", failing(CredentialError(Kind::malformed, "")), unavailable},
      {"keychain fails otherwise", failing(std::runtime_error("")), unavailable}};
  // What the keychain holds, from tests/data/limits/claude-sign-in.json.
  for (const auto& row : testing::dataFile("limits/claude-sign-in.json")) {
    rows.push_back(
        {row["name"].get<std::string>(), StubCredentialSource(testing::sentText(row["record"])),
         testing::statusNamed(row["status"]),
         row.contains("plan") ? std::optional(row["plan"].get<std::string>()) : std::nullopt});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.clearRequests();
    ClaudeLimitsProvider provider{std::make_shared<StubCredentialSource>(row.keychain),
                                  std::make_shared<CurlHTTPClient>(), server.url()};
    ProviderLimits expected{row.plan, {}, std::nullopt, row.status, kNow};
    if (row.status == ProviderStatus::ok) expected.windows = {kOnePercent};
    // The expected record holds no token, so equality also shows that none leaked into it.
    EXPECT_EQ(provider.fetch(kNow), expected);
    EXPECT_EQ(server.requests().size(), row.status == ProviderStatus::ok ? 1u : 0u);
  }

  // The sign-in on file: the service is asked with it, and the plan is kept.
  server.clearRequests();
  const std::string record = R"({"claudeAiOauth":{"accessToken":")" + kToken +
                             R"(","expiresAt":1750003600000,"subscriptionType":"max"}})";
  write("claude/.credentials.json", record);
  const auto provider = [&](const std::string& url) {
    return ClaudeLimitsProvider{
        std::make_shared<ClaudeConfigCredentialSource>(std::vector{dir() / "claude"}),
        std::make_shared<CurlHTTPClient>(), url};
  };
  const auto answer = [](ProviderStatus status, std::vector<LimitWindow> windows = {}) {
    return ProviderLimits{"Max", std::move(windows), std::nullopt, status, kNow};
  };
  EXPECT_EQ(provider(server.url()).fetch(kNow), answer(ProviderStatus::ok, {kOnePercent}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");  // the path is the URL's, or the answer would be 404
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kToken);
  EXPECT_EQ(requests[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(requests[0].header("User-Agent"), "Brimlog/0.1.0");

  // Failures keep the plan and never carry the token, even when the service echoes it.
  server.respond(429, record);
  EXPECT_EQ(provider(server.url()).fetch(kNow), answer(ProviderStatus::rateLimited));
  server.respond(200, "<html>" + kToken + "</html>");
  EXPECT_EQ(provider(server.url()).fetch(kNow), answer(ProviderStatus::unreachable));
  EXPECT_EQ(provider(testing::closedPortURL()).fetch(kNow), answer(ProviderStatus::unreachable));
}

}  // namespace
}  // namespace brimlog
