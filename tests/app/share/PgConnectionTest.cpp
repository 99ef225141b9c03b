#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "share/PgConnection.hpp"
#include "support/PostgresCluster.hpp"

namespace brimlog {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PostgresCluster;
using ::testing::ThrowsMessage;

class PgConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = PostgresCluster::unavailable()) GTEST_SKIP() << *reason;
    cluster.emplace();
    db.emplace(cluster->url());
    db->exec("CREATE TABLE usage (name text, tokens bigint, cost float8)");
  }

  std::optional<PostgresCluster> cluster;
  std::optional<PgConnection> db;
};

TEST_F(PgConnectionTest, CopyInSendsEscapesNullsAndMoreThanOneChunk) {
  std::string data = "tab\\there\t1\t\\N\nback\\\\slash\t2\t1.5\n";
  for (int i = 0; i < 40000; ++i) data += "row " + std::to_string(i) + " of the bulk\t3\t0.5\n";
  db->copyIn("COPY usage (name, tokens, cost) FROM STDIN", data);
  const PgResult rows = db->query("SELECT name, cost, count(*) OVER () FROM usage ORDER BY tokens");
  EXPECT_EQ(rows.integer(0, 2), 40002);
  EXPECT_EQ(rows.text(0, 0), "tab\there");
  EXPECT_TRUE(rows.isNull(0, 1));
  EXPECT_EQ(rows.text(1, 0), "back\\slash");

  // Rows the server refuses fail the COPY and leave the connection usable.
  EXPECT_THAT([&] { db->copyIn("COPY usage FROM STDIN", "x\tnot a number\t1\n"); },
              ThrowsMessage<SharedLedgerError>(HasSubstr("invalid input syntax for type bigint")));
  EXPECT_EQ(db->query("SELECT count(*) FROM usage").integer(0, 0), 40002);
}

TEST_F(PgConnectionTest, FailuresNameTheDatabaseAndTheServersMessageButNoPassword) {
  EXPECT_THAT(
      [&] { db->exec("SELECT * FROM missing"); },
      ThrowsMessage<SharedLedgerError>(AllOf(
          HasSubstr(":***@127.0.0.1"), HasSubstr("SELECT * FROM missing"),
          HasSubstr("relation \"missing\" does not exist"), Not(HasSubstr(cluster->password())))));
  EXPECT_EQ(db->query("SELECT 1").integer(0, 0), 1);

  const std::string wrong =
      "postgresql://brimlog:not-the-secret@127.0.0.1:" + std::to_string(cluster->port()) +
      "/postgres";
  EXPECT_THAT([&] { PgConnection{wrong}; },
              ThrowsMessage<SharedLedgerError>(
                  AllOf(HasSubstr("connecting"), HasSubstr("password authentication failed"),
                        Not(HasSubstr("not-the-secret")), Not(HasSubstr(cluster->password())))));
}

TEST(PgConnectionRedacted, HidesEveryFormOfPassword) {
  const struct {
    const char* name;
    std::string target, shown;
  } rows[] = {
      {"uri", "postgresql://ana:s3cr%40t@db:5432/usage", "postgresql://ana:***@db:5432/usage"},
      {"short scheme", "postgres://ana:pw@db/usage", "postgres://ana:***@db/usage"},
      {"uri without password", "postgresql://ana@db/usage?sslmode=require",
       "postgresql://ana@db/usage?sslmode=require"},
      {"uri parameter", "postgresql://db/usage?sslmode=require&password=pw&user=ana",
       "postgresql://db/usage?sslmode=require&password=***&user=ana"},
      {"keyword", "host=db password=pw dbname=usage", "host=db password=*** dbname=usage"},
      {"quoted keyword", "host=db password = 'a b\\' c' user=ana",
       "host=db password = *** user=ana"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PgConnection::redacted(row.target), row.shown) << row.name;
  }
}

}  // namespace
}  // namespace brimlog
